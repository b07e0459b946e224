// SPDX-License-Identifier: Apache-2.0
// Repositório dos certificados A1: os PFX importados e os seus certificados públicos em PEM.
#pragma once

#include "security/DadosCertificado.h"
#include "security/OpenSSLComum.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::security {

/// Pasta <PastaAplicacao>/certificados/ com <SERIE>.pfx (como importado) e <SERIE>.pem (público),
/// para listar sem senha. Uso interno do provedor de certificados.
class TRepositorioA1 {
public:
    explicit TRepositorioA1(std::filesystem::path pasta) : FPasta(std::move(pasta)) {}

    struct Entrada {
        std::filesystem::path arquivoPFX;
        ossl::X509Ptr certificado;
    };

    /// Os certificados do repositório em ordem do nome do arquivo (a série).
    /// Um PEM ilegível interrompe a leitura com erro.
    std::vector<Entrada> Listar() const;

    /// O certificado da série (no formato de TDadosCertificado::NumeroSerie). Procura primeiro o arquivo
    /// com o nome da série, como a importação grava: com milhares de empresas, ler todos os PEM a cada
    /// carga custaria mais do que o pedido. Sem ele (arquivo renomeado ou de outra série), percorre a
    /// lista. Vazio se a série não estiver no repositório.
    std::optional<Entrada> Achar(const std::string& serie) const;

    /// Confere a senha e grava o PFX e o PEM sem deixar arquivo pela metade (substitui um
    /// certificado de mesma série). Lança EFiscalDFeException com a mensagem de PFX inválido,
    /// senha errada ou falha de gravação.
    TDadosCertificado Importar(std::string_view dadosPFX, std::string_view senha);

    const std::filesystem::path& Pasta() const { return FPasta; }

private:
    std::filesystem::path FPasta;
};

/// Grava um arquivo de uma vez: arquivo temporário na mesma pasta (modo 0600), fsync e rename.
void GravarArquivoAtomico(const std::filesystem::path& destino, std::string_view conteudo);
/// Lê um arquivo inteiro; lança EFiscalDFeException se não conseguir.
std::string LerArquivo(const std::filesystem::path& caminho);

} // namespace quenvar::security
