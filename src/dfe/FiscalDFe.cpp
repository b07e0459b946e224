// SPDX-License-Identifier: Apache-2.0
// Base dos componentes DF-e: construção, tabela de serviços, gravação de XML, erros e log.
#include "dfe/FiscalDFe.h"

#include "dfe/GravacaoArquivo.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/Texto.h"

#include <filesystem>

namespace quenvar::dfe {

namespace fs = std::filesystem;

TFiscalDFe::TFiscalDFe() = default;
// Files still pending when the component dies are confirmed here. Any failure is swallowed because
// a destructor must not throw.
TFiscalDFe::~TFiscalDFe() {
    try {
        ConfirmarArquivos(FPendentes);
    } catch (const std::exception&) { // o destrutor não propaga
    }
}

// This must run from the final class's constructor, because CreateConfiguracoes, GetNameSpaceURI
// and TipoServicos are virtual and would not reach the derived overrides from the base
// constructor. The services table is created last, with the type chosen by the derived class.
void TFiscalDFe::Iniciar() {
    // A fachada existe antes da configuração: os setters da configuração repassam a ela.
    FSSL = std::make_unique<security::TDFeSSL>();
    FConfiguracoes = CreateConfiguracoes();
    auto& cert = FConfiguracoes->Certificados();
    auto& ws = FConfiguracoes->WebServices();
    auto& geral = FConfiguracoes->Geral();
    FSSL->URLPFX(cert.URLPFX());
    FSSL->ArquivoPFX(cert.ArquivoPFX());
    FSSL->DadosPFX(cert.DadosPFX());
    FSSL->NameSpaceURI = GetNameSpaceURI();
    FSSL->NumeroSerie(cert.NumeroSerie());
    FSSL->Senha(cert.Senha().Texto());
    FSSL->ProxyHost = ws.ProxyHost();
    FSSL->ProxyPort = ws.ProxyPort();
    FSSL->ProxyUser = ws.ProxyUser();
    FSSL->TimeOut = ws.TimeOut();
    FSSL->TimeOutPorThread = ws.TimeOutPorThread();
    FSSL->TimeOutTotal = ws.TimeOutTotal();
    FSSL->SSLCryptLib(geral.SSLCryptLib());
    FSSL->SSLHttpLib(geral.SSLHttpLib());
    FSSL->SSLXmlSignLib(geral.SSLXmlSignLib());
    // The log callback captures this. That holds up because FSSL is owned by this object and dies
    // with it.
    FSSL->OnLog = [this](const std::string& m) { FazerLog(m); };
    FServicos = std::make_unique<TServicosDFe>(TipoServicos());
}

void TFiscalDFe::PrepararServicos() {
    auto& ws = FConfiguracoes->WebServices();
    // ResourceName, IniServicos and Params are copied only while the INI is not yet loaded, so
    // later changes to them have no effect once it is loaded. PathSchemas and the name mapper are
    // refreshed on every call.
    if (!FServicos->IniParamsCarregado()) {
        FServicos->ResourceName = ws.ResourceName;
        FServicos->IniServicos = FConfiguracoes->Arquivos().IniServicos();
        FServicos->Params = ws.Params;
    }
    FServicos->PathSchemas = FConfiguracoes->Arquivos().PathSchemas();
    FServicos->NomeServicoToNomeSchema = [this](std::string_view s) { return NomeServicoToNomeSchema(s); };
}

void TFiscalDFe::LerParamsIni(bool ApenasSeNaoLido) {
    PrepararServicos();
    FServicos->LerParamsIni(ApenasSeNaoLido);
    // The loaded parameters are copied back so that the configuration shows the table actually in
    // use.
    FConfiguracoes->WebServices().Params = FServicos->Params;
}

void TFiscalDFe::AchaArquivoSchema(std::string_view NomeSchema, double& Versao, std::string& ArqSchema) {
    PrepararServicos();
    fs::path arq;
    FServicos->AchaArquivoSchema(NomeSchema, Versao, arq);
    ArqSchema = arq.string();
}

double TFiscalDFe::LerVersaoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                     std::string_view NomeServico, double VersaoBase) {
    // Passing true loads the table only on first use; later lookups reuse what is already in
    // memory.
    LerParamsIni(true);
    return FServicos->LerVersaoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase);
}

std::string TFiscalDFe::LerURLDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                       std::string_view NomeServico, double VersaoBase) {
    LerParamsIni(true);
    return FServicos->LerURLDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase);
}

void TFiscalDFe::LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                    std::string_view NomeServico, double& Versao, std::string& URL,
                                    std::string& Servico, std::string& SoapAction) {
    LerParamsIni(true);
    FServicos->LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, Servico, SoapAction);
}

// Os arquivos de um lote (uma chamada) ficam no disco juntos, no fim: ver GravacaoArquivo.cpp.
TFiscalDFe::TLoteGravacao::TLoteGravacao(TFiscalDFe& dono) : FDono(dono) {
    // Lots can nest, and FNivelLote counts the depth. Only the outermost lot, at level 1, confirms
    // the pending files.
    ++FDono.FNivelLote;
}

void TFiscalDFe::TLoteGravacao::Confirmar() {
    if (FDono.FNivelLote != 1)
        return; // o lote de fora confirma
    try {
        ConfirmarArquivos(FDono.FPendentes);
    } catch (const std::exception& e) {
        FDono.GerarException("Erro ao salvar.", &e);
    }
}

// Once Confirmar has run, FPendentes is already empty because ConfirmarArquivos swaps it out, so
// this confirmation does nothing. The level is decremented even after a failure.
TFiscalDFe::TLoteGravacao::~TLoteGravacao() {
    if (FDono.FNivelLote == 1) {
        try {
            ConfirmarArquivos(FDono.FPendentes);
        } catch (const std::exception&) { // a falha que interrompeu o lote já está sendo relatada
        }
    }
    --FDono.FNivelLote;
}

bool TFiscalDFe::Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view aPath,
                        bool ConteudoEhUTF8, bool NaoSobrescrever) {
    try {
        const fs::path nome{std::string(NomeArquivo)};
        // A name ending in a separator, such as "pasta/", has an empty filename. It is rejected,
        // and the catch below reports it.
        if (nome.filename().empty())
            throw EFiscalDFeException("Nome de arquivo não informado");
        std::string pasta = nome.parent_path().string();
        // The folder is chosen in order: the folder in the name, then aPath, then PathSalvar. For
        // example, "a/b.xml" goes to "a/", while "b.xml" with an empty aPath goes to PathSalvar.
        if (pasta.empty())
            pasta = std::string(aPath);
        if (pasta.empty())
            pasta = FConfiguracoes->Arquivos().PathSalvar();
        if (!pasta.empty() && pasta.back() != '/')
            pasta += '/';

        // Só copia o texto quando precisa mudá-lo: um documento da distribuição pode ter dezenas de MB.
        std::string copia;
        std::string_view conteudo = ConteudoXML;
        if (conteudo.find("<-><->") != std::string_view::npos) {
            copia = std::string(conteudo);
            // Every occurrence of the six-character marker "<-><->" is removed, including ones
            // that form again after an earlier erase.
            for (size_t p; (p = copia.find("<-><->")) != std::string::npos;)
                copia.erase(p, 6);
            conteudo = copia;
        }
        if (conteudo.empty())
            return true; // nada a gravar: um arquivo existente fica como está

        if (!XmlEhUTF8(conteudo)) {
            // O texto já é UTF-8 (ou, se não declarado como tal, é convertido); uma declaração
            // antiga sai para não ficarem duas.
            std::string convertido = ConteudoEhUTF8
                                         ? std::string(CUTF8DeclaracaoXML) + SemDeclaracaoInicial(std::string(conteudo))
                                         : ConverteXMLtoUTF8(conteudo);
            copia = std::move(convertido);
            conteudo = copia;
        }
        IgnorarSIGXFSZ();
        const fs::path destinoPasta(pasta);
        fs::create_directories(destinoPasta);
        LimparTemporariosAbandonados(destinoPasta);
        // The name's folder part is dropped here, and only the filename is joined to the chosen
        // folder. The temporary stays open in FPendentes until confirmation. Once 256 files are
        // waiting, they are confirmed early, even inside a lot.
        FPendentes.push_back(EscreverTemporario(destinoPasta / nome.filename(), conteudo));
        FPendentes.back().naoSobrescrever = NaoSobrescrever;
        // Fora de um lote, confirmado na hora; num lote, no fim dele (com um limite de arquivos
        // abertos à espera).
        if (FNivelLote == 0 || FPendentes.size() >= MaximoPendentes)
            ConfirmarArquivos(FPendentes);
        return true;
    } catch (const EFiscalDFeException& e) {
        GerarException("Erro ao salvar.", &e);
        // This is reached only when the log marked the error as handled. Otherwise GerarException
        // throws and false is never returned.
        return false;
    } catch (const std::exception& e) {
        // Other exceptions are rebuilt as EFiscalDFeException with MensagemErro's text, so both
        // kinds of failure report the same way.
        const EFiscalDFeException traduzida(MensagemErro(e));
        GerarException("Erro ao salvar.", &traduzida);
        return false;
    }
}

bool TFiscalDFe::FazerLog(const std::string& Msg) {
    // With an empty message or no OnGerarLog, the result is false, which means "not handled".
    bool tratado = false;
    if (!Msg.empty() && OnGerarLog)
        OnGerarLog(Msg, tratado);
    return tratado;
}

void TFiscalDFe::GerarException(const std::string& Msg, const std::exception* E) {
    std::string mensagem = Msg;
    if (E)
        mensagem += "\r\n" + std::string(E->what());
    // When the log handles the message, GerarException returns normally and the caller carries on.
    // Callers must therefore not assume it always throws.
    if (!FazerLog("ERRO: " + mensagem))
        LancarExcecao(mensagem);
}

void TFiscalDFe::LancarExcecao(const std::string& Msg) const {
    // The base version throws the generic exception. Derived components override it to throw their
    // own document type.
    throw EFiscalDFeException(Msg);
}

} // namespace quenvar::dfe
