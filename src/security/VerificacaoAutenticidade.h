// SPDX-License-Identifier: Apache-2.0
// Conferência da autenticidade de um documento fiscal recebido (NF-e/NFC-e, CT-e, CT-e OS, GTV-e
// com o protocolo de autorização): assinatura do emitente, cadeia do certificado até as raízes
// ICP-Brasil da pasta certs/ e validade na emissão, certificado do próprio emitente, e o protocolo
// amarrado ao documento (digVal e chave).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar::security {

enum class TSituacaoAssinatura {
    saNaoVerificada, ///< ainda não conferida, ou a conferência não pôde concluir (motivo diz por quê)
    saValida,
    saInvalida,
    saNaoVerificavel, ///< resumo (resNFe, resCTe...): só o XML completo traz a assinatura
};

/// Letra guardada no banco: "V", "I", "N", "R" (resumo); e a volta (letra desconhecida ou vazia:
/// não verificada).
char LetraSituacao(TSituacaoAssinatura s);
TSituacaoAssinatura SituacaoDaLetra(std::string_view letra);
/// "válida", "inválida", "não verificada", "não verificável".
std::string TextoSituacao(TSituacaoAssinatura s);

struct TResultadoAutenticidade {
    TSituacaoAssinatura Situacao = TSituacaoAssinatura::saNaoVerificada;
    std::string Motivo;      ///< vazio quando válida
    std::string Chave;       ///< chave de acesso do documento, quando lida
    std::string CNPJTitular; ///< CNPJ ou CPF do certificado que assinou, quando lido
};

/// O verificador guarda o resultado da cadeia de cada certificado (a cadeia não muda de um
/// documento para outro do mesmo emitente) e relê a pasta de certificados quando ela muda.
/// Pode ser usado por várias threads ao mesmo tempo.
class TVerificadorAutenticidade {
public:
    /// `pastaCertificados`: a pasta certs/ da aplicação (raízes e intermediárias ICP-Brasil).
    explicit TVerificadorAutenticidade(std::filesystem::path pastaCertificados);
    ~TVerificadorAutenticidade();
    TVerificadorAutenticidade(const TVerificadorAutenticidade&) = delete;
    TVerificadorAutenticidade& operator=(const TVerificadorAutenticidade&) = delete;

    /// Confere o XML como recebido. Nunca lança: falhas viram inválida ou não verificada com o motivo.
    TResultadoAutenticidade Verificar(const std::string& xml) const;
    /// Lê o arquivo e confere; arquivo ausente ou ilegível: não verificada com o motivo.
    TResultadoAutenticidade VerificarArquivo(const std::filesystem::path& arquivo) const;

private:
    struct TDados;
    std::unique_ptr<TDados> F;
};

/// Instante de "AAAA-MM-DDThh:mm:ss±hh:mm" (ou só "AAAA-MM-DD", tomado ao meio-dia de Brasília);
/// vazio se o texto não for uma data.
std::optional<std::chrono::system_clock::time_point> InstanteEmissao(std::string_view texto);

} // namespace quenvar::security
