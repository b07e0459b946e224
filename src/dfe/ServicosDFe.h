// SPDX-License-Identifier: Apache-2.0
// Tabela de serviços DF-e: endereço e versão de cada serviço por modelo, UF e ambiente, com o
// redirecionamento "Usar" e a conferência da versão pelos esquemas instalados. Cada componente
// DF-e (NF-e, CT-e) possui a sua.
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/xml/IniMemoria.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Qual tabela: a da NF-e/NFC-e ou a do CT-e/CT-e OS/GTV-e.
enum TTipoServicos { tsNFe, tsCTe };

/// Consulta à tabela de serviços. Lança EFiscalDFeException nas falhas de consulta.
class TServicosDFe {
public:
    explicit TServicosDFe(TTipoServicos tipo);

    /// Nome do recurso embutido e do arquivo que o substitui ("FiscalNFeServicos", "FiscalCTeServicos").
    std::string ResourceName;
    /// Arquivo da tabela; vazio = pasta da aplicação + ResourceName + ".ini".
    std::filesystem::path IniServicos;
    /// Texto da tabela; vazio até a primeira carga (pode ser dado pronto).
    std::string Params;
    /// Pasta dos esquemas .xsd; vazio = pasta da aplicação + "Schemas".
    std::filesystem::path PathSchemas;
    /// Nome do esquema da mensagem de um serviço (padrão: o do tipo da tabela).
    std::function<std::string(std::string_view)> NomeServicoToNomeSchema;

    /// Carrega a tabela: o arquivo IniServicos se existir e tiver texto, senão a tabela embutida.
    /// Com ApenasSeNaoLido, nada faz se já carregada. Uma mudança depois da carga só vale num
    /// novo objeto.
    void LerParamsIni(bool ApenasSeNaoLido = false);
    bool IniParamsCarregado() const { return FIniParamsCarregado; }
    const TIniMemoria& IniParams() const { return FIniParams; }

    /// Endereço do serviço. Versao entra como a versão pedida e sai como a versão a anunciar;
    /// URL, Servico (namespace) e SoapAction são preenchidos. Lança EFiscalDFeException com as
    /// mensagens da tabela (sessão inexistente, URL não encontrada, redirecionamento circular) e
    /// quando a pasta de esquemas não tem nenhum .xsd.
    void LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                            std::string_view NomeServico, double& Versao, std::string& URL, std::string& Servico,
                            std::string& SoapAction);
    void LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                            std::string_view NomeServico, double& Versao, std::string& URL);
    /// A versão resolvida para uma versão pedida.
    double LerVersaoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                             std::string_view NomeServico, double VersaoBase);
    /// Só a URL.
    std::string LerURLDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                               std::string_view NomeServico, double VersaoBase);

    /// Procura o esquema NomeSchema_vX.XX.xsd (ou NomeSchema.xsd com Versao 0). Sem o arquivo
    /// exato, escolhe a maior versão que não passa de Versao (Versao vira ela, ou 0). ArqSchema
    /// recebe o caminho, ou vazio. Lança EFiscalDFeException quando a pasta não tem .xsd.
    void AchaArquivoSchema(std::string_view NomeSchema, double& Versao, std::filesystem::path& ArqSchema);
    /// Nomes dos .xsd da pasta de esquemas, em ordem (preenchida na primeira procura).
    const std::vector<std::string>& ListaDeSchemas() const { return FListaDeSchemas; }

    /// Versão com duas casas e ".": 1.01 → "1.01".
    static std::string VersaoSchemaDoubleToString(double versao);
    /// Texto de versão como número; 0 quando não é número.
    static double VersaoSchemaStringToDouble(std::string_view versao);

    static constexpr std::string_view SeparadorVersaoSchema = "_v";

private:
    std::filesystem::path PastaSchemas() const;
    void LerServicoChaveDeParams(std::string_view NomeSessao, std::string_view NomeServico, double& Versao,
                                 std::string& URL) const;

    TIniMemoria FIniParams;
    bool FIniParamsCarregado = false;
    std::vector<std::string> FListaDeSchemas;
    std::filesystem::path FPathSchemasLido;
};

/// UF da consulta de um serviço NF-e: "SVC-AN" para teSVCAN, "SVC-RS" para teSVCRS, senão a UF.
std::string GetUFFormaEmissaoNFe(TTipoEmissao FormaEmissao, std::string_view UF);

/// UF da consulta de um serviço CT-e: "SVC-SP", "SVC-AN", "SVC-RS" nas contingências; em
/// teDPEC, "SVC-RS" para as UFs 26, 35, 50 e 51, vazio para as que não têm contingência, senão
/// "SVC-SP"; nas outras formas, a UF.
std::string GetUFFormaEmissaoCTe(TTipoEmissao FormaEmissao, std::string_view UF, int UFCodigo);

/// Texto da tabela embutida no programa com esse nome de recurso; vazio quando não há.
std::string_view TabelaServicosEmbutida(std::string_view ResourceName);

} // namespace quenvar::dfe
