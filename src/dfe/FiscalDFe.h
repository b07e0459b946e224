// SPDX-License-Identifier: Apache-2.0
// TFiscalDFe: base dos componentes da NF-e e do CT-e. Possui a configuração, a fachada de
// segurança e a tabela de serviços; grava arquivos e relata erros e registros de log.
#pragma once

#include "dfe/GravacaoArquivo.h"
#include "dfe/ServicosDFe.h"
#include "dfe/TiposDFe.h"
#include "dfe/configuracoes/Configuracoes.h"
#include "security/DFeSSL.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Destino opcional do log: recebe a mensagem e pode marcá-la como tratada (aí um erro não é lançado).
using TGerarLogEvent = std::function<void(const std::string& Mensagem, bool& Tratado)>;

class TFiscalDFe {
public:
    virtual ~TFiscalDFe();
    TFiscalDFe(const TFiscalDFe&) = delete;
    TFiscalDFe& operator=(const TFiscalDFe&) = delete;

    TConfiguracoes& Configuracoes() { return *FConfiguracoes; }
    const TConfiguracoes& Configuracoes() const { return *FConfiguracoes; }
    security::TDFeSSL& SSL() { return *FSSL; }
    /// A tabela de serviços (o INI em memória, carregado no primeiro uso).
    TServicosDFe& Servicos() { return *FServicos; }
    bool IniParamsCarregado() const { return FServicos->IniParamsCarregado(); }
    /// Nomes dos .xsd da pasta de esquemas usada na última procura.
    const std::vector<std::string>& ListaDeSchemas() const { return FServicos->ListaDeSchemas(); }
    std::string PathSchemas() const { return FServicos->PathSchemas.string(); }
    static constexpr std::string_view SeparadorVersaoSchema = "_v";

    /// Log (mensagem, tratado). O programa o liga ao arquivo de log; sem ele nada é registrado.
    TGerarLogEvent OnGerarLog;

    /// Carrega a tabela de serviços (arquivo Arquivos.IniServicos ou a embutida).
    virtual void LerParamsIni(bool ApenasSeNaoLido = false);
    virtual std::string NomeServicoToNomeSchema(std::string_view NomeServico) const = 0;
    virtual void AchaArquivoSchema(std::string_view NomeSchema, double& Versao, std::string& ArqSchema);
    virtual std::string GetNomeModeloDFe() const { return {}; }
    virtual std::string GetNameSpaceURI() const { return {}; }
    virtual double LerVersaoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                     std::string_view NomeServico, double VersaoBase);
    virtual std::string LerURLDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                       std::string_view NomeServico, double VersaoBase);
    /// Endereço, versão, namespace e ação de um serviço (Versao entra pedida, sai resolvida).
    void LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                            std::string_view NomeServico, double& Versao, std::string& URL, std::string& Servico,
                            std::string& SoapAction);

    /// Grava um XML (UTF-8 com declaração) sem deixar arquivo pela metade. Sem pasta no nome, vai
    /// para aPath ou, vazio, Arquivos.PathSalvar. Falha: GerarException("Erro ao salvar.", causa).
    /// Dentro de um TLoteGravacao o arquivo aparece no fim do lote. Com NaoSobrescrever, um nome
    /// já usado ganha "-2", "-3"... antes da extensão (as mensagens das trocas nunca se substituem).
    bool Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view aPath = {},
                bool ConteudoEhUTF8 = true, bool NaoSobrescrever = false);

    /// Enquanto existir, as gravações do componente ficam em temporários e são confirmadas juntas
    /// no fim do lote: os arquivos aparecem com os nomes finais então, atômicos e duráveis, com um
    /// fsync por pasta em vez de um por arquivo. Confirmar() relata a falha; sem ele, o destrutor
    /// confirma calado (a chamada já está falhando por outro motivo).
    class TLoteGravacao {
    public:
        explicit TLoteGravacao(TFiscalDFe& dono);
        ~TLoteGravacao();
        TLoteGravacao(const TLoteGravacao&) = delete;
        TLoteGravacao& operator=(const TLoteGravacao&) = delete;
        void Confirmar();

    private:
        TFiscalDFe& FDono;
    };

    /// Registra "ERRO: " + mensagem e lança a exceção do componente, salvo se o log a tratar.
    /// A mensagem é Msg e, com E, "\r\n" e a mensagem de E.
    void GerarException(const std::string& Msg, const std::exception* E = nullptr);
    /// Passa uma mensagem não vazia ao log; devolve se ele a tratou.
    bool FazerLog(const std::string& Msg);

protected:
    TFiscalDFe();
    /// Chamado pelo construtor da classe final: cria a configuração (CreateConfiguracoes), a
    /// fachada e a tabela de serviços, e repassa à fachada os valores da configuração.
    void Iniciar();
    virtual std::unique_ptr<TConfiguracoes> CreateConfiguracoes() = 0;
    virtual TTipoServicos TipoServicos() const = 0;
    /// Lança a exceção do tipo do documento.
    [[noreturn]] virtual void LancarExcecao(const std::string& Msg) const;
    /// Prepara a tabela de serviços com a configuração atual (arquivo, texto e pasta de esquemas).
    void PrepararServicos();

private:
    std::unique_ptr<TConfiguracoes> FConfiguracoes;
    std::unique_ptr<security::TDFeSSL> FSSL;
    std::unique_ptr<TServicosDFe> FServicos;
    int FNivelLote = 0;
    std::vector<TArquivoPendente> FPendentes;
    static constexpr size_t MaximoPendentes = 256;
};

} // namespace quenvar::dfe
