// SPDX-License-Identifier: Apache-2.0
// Base dos componentes DF-e: construção, tabela de serviços, gravação de XML, erros e log.
#include "dfe/FiscalDFe.h"

#include "dfe/xml/Texto.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvar::dfe {

namespace fs = std::filesystem;

TFiscalDFe::TFiscalDFe() = default;
TFiscalDFe::~TFiscalDFe() = default;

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
    FSSL->SSLCryptLib(geral.SSLCryptLib());
    FSSL->SSLHttpLib(geral.SSLHttpLib());
    FSSL->SSLXmlSignLib(geral.SSLXmlSignLib());
    FServicos = std::make_unique<TServicosDFe>(TipoServicos());
}

void TFiscalDFe::PrepararServicos() {
    auto& ws = FConfiguracoes->WebServices();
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

namespace {

/// Grava os bytes num temporário da mesma pasta e o renomeia por cima do destino: quem lê a pasta
/// nunca vê um arquivo pela metade, e uma falha (disco cheio) não apaga o arquivo anterior.
void GravarAtomico(const fs::path& destino, std::string_view bytes) {
    std::string modelo = (destino.parent_path() / ("." + destino.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(modelo.data());
    if (fd < 0)
        throw EFiscalDFeException("Não foi possível criar \"" + destino.string() + "\": " + std::strerror(errno));
    auto falhar = [&](const char* oque) {
        const int erro = errno;
        ::close(fd);
        ::unlink(modelo.c_str());
        throw EFiscalDFeException(std::string(oque) + " \"" + destino.string() + "\": " + std::strerror(erro));
    };
    size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            falhar("Falha ao gravar");
        }
        feito += static_cast<size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        falhar("Falha ao gravar");
    if (::close(fd) != 0) {
        const int erro = errno;
        ::unlink(modelo.c_str());
        throw EFiscalDFeException("Falha ao gravar \"" + destino.string() + "\": " + std::strerror(erro));
    }
    if (::rename(modelo.c_str(), destino.c_str()) != 0) {
        const int erro = errno;
        ::unlink(modelo.c_str());
        throw EFiscalDFeException("Falha ao gravar \"" + destino.string() + "\": " + std::strerror(erro));
    }
}

} // namespace

bool TFiscalDFe::Gravar(std::string_view NomeArquivo, std::string_view ConteudoXML, std::string_view aPath,
                        bool ConteudoEhUTF8) {
    try {
        const fs::path nome{std::string(NomeArquivo)};
        if (nome.filename().empty())
            throw EFiscalDFeException("Nome de arquivo não informado");
        std::string pasta = nome.parent_path().string();
        if (pasta.empty())
            pasta = std::string(aPath);
        if (pasta.empty())
            pasta = FConfiguracoes->Arquivos().PathSalvar();
        if (!pasta.empty() && pasta.back() != '/')
            pasta += '/';

        std::string conteudo(ConteudoXML);
        for (size_t p; (p = conteudo.find("<-><->")) != std::string::npos;)
            conteudo.erase(p, 6);
        if (conteudo.empty())
            return true; // nada a gravar: um arquivo existente fica como está

        if (!XmlEhUTF8(conteudo)) {
            // O texto já é UTF-8 (ou, se não declarado como tal, é convertido); uma declaração
            // antiga sai para não ficarem duas.
            conteudo = ConteudoEhUTF8 ? std::string(CUTF8DeclaracaoXML) + RemoverDeclaracaoXML(conteudo)
                                      : ConverteXMLtoUTF8(conteudo);
        }
        fs::create_directories(fs::path(pasta));
        GravarAtomico(fs::path(pasta) / nome.filename(), conteudo);
        return true;
    } catch (const std::exception& e) {
        GerarException("Erro ao salvar.", &e);
        return false;
    }
}

bool TFiscalDFe::FazerLog(const std::string& Msg) {
    bool tratado = false;
    if (!Msg.empty() && OnGerarLog)
        OnGerarLog(Msg, tratado);
    return tratado;
}

void TFiscalDFe::GerarException(const std::string& Msg, const std::exception* E) {
    std::string mensagem = Msg;
    if (E)
        mensagem += "\r\n" + std::string(E->what());
    if (!FazerLog("ERRO: " + mensagem))
        LancarExcecao(mensagem);
}

void TFiscalDFe::LancarExcecao(const std::string& Msg) const {
    throw EFiscalDFeException(Msg);
}

} // namespace quenvar::dfe
