// SPDX-License-Identifier: Apache-2.0
// A chamada da Distribuição DF-e: endereço nacional, pedido distDFeInt, as duas leituras da
// resposta e a gravação dos documentos recebidos.
#include "dfe/distribuicao/DistribuicaoDFe.h"

#include "dfe/cte/FiscalCTe.h"
#include "dfe/distribuicao/DistDFeInt.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/xml/Texto.h"

#include <cstdio>

namespace quenvar::dfe {

namespace {

/// Nível de pasta dos tipos de evento que o sistema manifesta (só usado com AdicionarLiteral).
std::string DescricaoPastaEvento(std::string_view codigo) {
    // Maps the manifestation and disagreement event codes to a folder level. Any other code gives
    // an empty string, which GerarPathDistribuicao still passes to GetPathDownloadEvento.
    if (codigo == "210200")
        return "ManifDestConfirmacao";
    if (codigo == "210210")
        return "ManifDestCiencia";
    if (codigo == "210220")
        return "ManifDestDesconhecimento";
    if (codigo == "210240")
        return "ManifDestOperNaoRealizada";
    if (codigo == "610110")
        return "PrestDesacordo";
    return {};
}

// Adds a separator only when needed. Juntar("a", "b") and Juntar("a/", "b") both give "a/b", and
// an empty folder leaves the name alone.
std::string Juntar(const std::string& pasta, const std::string& nome) {
    if (pasta.empty() || pasta.back() == '/')
        return pasta + nome;
    return pasta + "/" + nome;
}

std::string DataHoraTexto(const TDataHora& d) {
    // A date and a time that are both zero mean the response had no dhResp, so the log shows an
    // empty value instead of zero digits.
    if (d.DataZero() && d.HoraZero())
        return {};
    char b[32];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d:%02d", d.Dia, d.Mes, d.Ano, d.Hora, d.Minuto, d.Segundo);
    return b;
}

/// Nome de arquivo feito só dos dígitos do texto (a chave ou o Id vêm da resposta: nenhum texto do
/// serviço, como "../" ou "/", pode levar a gravação para fora da pasta). Sem dígitos, sem nome.
std::string SoDigitos(const std::string& texto, const char* sufixo) {
    const std::string digitos = OnlyNumber(texto);
    return digitos.empty() ? std::string() : digitos + sufixo;
}

// Only the listed schemas get a name. Every other schema, such as the CT-e summaries, gets an
// empty name, and TratarResposta then neither lists nor saves that document.
std::string NomeArquivoDocumento(const TdocZipCollectionItem& item, bool cte) {
    const auto& ev = item.resEvento;
    if (!cte) {
        switch (item.schema) {
        case schresNFe:
            return SoDigitos(item.resDFe.chDFe, "-resNFe.xml");
        case schresEvento:
            // The name is the event type, the key and the sequence padded to two digits, so
            // sequence 3 becomes "03". SoDigitos then drops any non-digit, such as the minus sign
            // of -99999.
            return SoDigitos(ev.tpEvento + ev.chDFe + (ev.nSeqEvento < 10 ? "0" : "") + std::to_string(ev.nSeqEvento),
                             "-resEventoNFe.xml");
        case schprocNFe:
            return SoDigitos(item.resDFe.chDFe, "-nfe.xml");
        case schprocEventoNFe:
            return SoDigitos(item.procEvento.Id, "-procEventoNFe.xml");
        default:
            return {};
        }
    }
    switch (item.schema) {
    case schprocCTe:
    case schprocCTeOS:
    case schprocGTVe:
        return SoDigitos(item.resDFe.chDFe, "-cte.xml");
    case schprocEventoCTe:
        return SoDigitos(item.procEvento.Id, "-procEventoCTe.xml");
    default:
        return {};
    }
}

} // namespace

template <class TBase>
TDistribuicaoDFe<TBase>::TDistribuicaoDFe(TOwner& AOwner)
    : TBase(AOwner), FretDistDFeInt(std::make_unique<TRetDistDFeInt>(TpDFe())) {}

template <class TBase> TDistribuicaoDFe<TBase>::~TDistribuicaoDFe() = default;

template <class TBase> void TDistribuicaoDFe<TBase>::Clear() {
    TBase::Clear();
    if constexpr (TBase::EhCTe) {
        this->FPStatus = stCTeDistDFeInt;
        this->FPLayout = LayCTeDistDFeInt;
        this->FPBodyElement = "cteDistDFeInteresse";
    } else {
        this->FPStatus = stDistDFeInt;
        this->FPLayout = LayDistDFeInt;
        this->FPBodyElement = "nfeDistDFeInteresse";
    }
    this->FPArqEnv = "con-dist-dfe";
    this->FPArqResp = "dist-dfe";
    this->FPHeaderElement.clear();
    // A fresh response object is made on each Clear, so documents, rejections and the content
    // cache of a previous call do not carry into the next one.
    FretDistDFeInt = std::make_unique<TRetDistDFeInt>(TpDFe());
    FlistaArqs.clear();
    FNomesArqItens.clear();
    FNomeArq.clear();
}

template <class TBase> void TDistribuicaoDFe<TBase>::DefinirURL() {
    auto& owner = static_cast<TOwner&>(this->FPDFeOwner);
    auto& cfg = owner.Configuracoes();
    std::string modelo;
    double versao = 0;
    if constexpr (TBase::EhCTe) {
        modelo = owner.GetNomeModeloDFe();
        versao = VersaoCTeToDouble(cfg.Geral().VersaoDF);
    } else {
        // For NF-e the model comes from the request key: the digits at 0-based positions 20 and
        // 21, "55" or "65", pick NFe or NFCe. A shorter key or any other pair falls back to the
        // owner's model.
        const std::string chave = OnlyNumber(chDFe);
        const std::string mod = chave.size() >= 22 ? chave.substr(20, 2) : std::string();
        modelo = mod == "55" ? "NFe" : mod == "65" ? "NFCe" : owner.GetNomeModeloDFe();
        versao = VersaoDFToDouble(cfg.Geral().VersaoDF);
    }
    // O namespace e a ação da tabela não servem: esta chamada define os seus (DefinirServicoEAction).
    std::string servico, acao;
    // Looks up the national "AN" entry for this layout. Only the URL is kept from it.
    owner.LerServicoDeParams(modelo, "AN", cfg.WebServices().Ambiente, LayOutToServico(this->FPLayout), versao,
                             this->FPURL, servico, acao);
    this->FPVersaoServico = TServicosDFe::VersaoSchemaDoubleToString(versao);
}

template <class TBase> void TDistribuicaoDFe<TBase>::DefinirServicoEAction() {
    if constexpr (TBase::EhCTe) {
        this->FPServico = this->GetUrlWsd() + "CTeDistribuicaoDFe";
        this->FPSoapAction = this->FPServico + "/cteDistDFeInteresse";
    } else {
        this->FPServico = this->GetUrlWsd() + "NFeDistribuicaoDFe";
        this->FPSoapAction = this->FPServico + "/nfeDistDFeInteresse";
    }
}

template <class TBase> void TDistribuicaoDFe<TBase>::DefinirDadosMsg() {
    auto& owner = static_cast<TOwner&>(this->FPDFeOwner);
    // GerarXML's alert result is not checked here, so an invalid NSU or key still produces a
    // message with the generated text.
    TDistDFeInt d;
    d.Versao = this->FPVersaoServico;
    d.NameSpace = "xmlns=\"" + owner.GetNameSpaceURI() + "\"";
    d.tagGrupoMsg = TBase::EhCTe ? "cteDadosMsg" : "nfeDadosMsg";
    d.tagconsChDFe = TBase::EhCTe ? "consChCTe" : "consChNFe";
    d.tagchDFe = TBase::EhCTe ? "chCTe" : "chNFe";
    d.GerarcUFAutor = true;
    d.tpAmb = owner.Configuracoes().WebServices().Ambiente;
    d.cUFAutor = cUFAutor;
    d.CNPJCPF = CNPJCPF;
    // A NF-e apara os três critérios; o CT-e só a chave.
    d.ultNSU = TBase::EhCTe ? ultNSU : std::string(Aparar(ultNSU));
    d.NSU = TBase::EhCTe ? NSU : std::string(Aparar(NSU));
    d.Chave = std::string(Aparar(chDFe));
    this->AjustarOpcoes(d.Gerador.Opcoes);
    d.GerarXML();
    this->FPDadosMsg = d.Gerador.ArquivoFormatoXML;
}

template <class TBase> std::string TDistribuicaoDFe<TBase>::IdentificacaoArquivo() {
    // O critério do pedido: a chave, o NSU pedido ou o último NSU (o mesmo instante de duas
    // empresas ou de dois pedidos seguidos não dá o mesmo nome).
    if (const auto chave = OnlyNumber(chDFe); !chave.empty())
        return chave;
    // For example, NSU "00123" gives "nsu00123". With no key and no NSU, an empty ultNSU and
    // CNPJCPF "1.2-3" give "ult0-123".
    if (const auto nsu = OnlyNumber(NSU); !nsu.empty())
        return "nsu" + nsu;
    const auto ult = OnlyNumber(ultNSU);
    return "ult" + (ult.empty() ? std::string("0") : ult) +
           (CNPJCPF.empty() ? std::string() : "-" + OnlyNumber(CNPJCPF));
}

template <class TBase> std::string TDistribuicaoDFe<TBase>::GerarPathDistribuicao(const TdocZipCollectionItem& item) {
    auto& owner = static_cast<TOwner&>(this->FPDFeOwner);
    auto& arq = owner.Configuracoes().Arquivos();
    bool pelaEmissao = false;
    if constexpr (TBase::EhCTe)
        pelaEmissao = arq.EmissaoPathCTe;
    else
        pelaEmissao = arq.EmissaoPathNFe;
    TDataHora data; // zero = agora
    // Fallback order for the date: the document's dhEmi, then (NF-e only) the event summary's
    // dhEvento, then the processed event's dhEvento. If all are zero, the zero date stays.
    if (pelaEmissao) {
        data = item.resDFe.dhEmi;
        if (data.DataZero() && !TBase::EhCTe)
            data = item.resEvento.dhEvento;
        if (data.DataZero())
            data = item.procEvento.dhEvento;
    }
    const auto& r = item.resDFe;
    switch (item.schema) {
    case schresEvento:
        if (!TBase::EhCTe)
            return arq.GetPathDownloadEvento(DescricaoPastaEvento(item.resEvento.tpEvento), r.xNome,
                                             item.resEvento.CNPJCPF, r.IE, data);
        // A CT-e event summary leaves the switch and is filed like a document, under the generic
        // download path.
        break;
    case schprocEventoNFe:
    case schprocEventoCTe:
        return arq.GetPathDownloadEvento(DescricaoPastaEvento(item.procEvento.tpEvento), r.xNome, item.procEvento.CNPJ,
                                         r.IE, data);
    default:
        break;
    }
    return arq.GetPathDownload(r.xNome, r.CNPJCPF, r.IE, data);
}

template <class TBase> bool TDistribuicaoDFe<TBase>::TratarResposta() {
    auto& owner = static_cast<TOwner&>(this->FPDFeOwner);
    // The size check runs before any extraction, so an oversized response throws before its text
    // is copied.
    ConferirTamanhoResposta(this->FPRetornoWS.size());
    // CT-e takes only cteDistDFeInteresseResult and trims it. NF-e accepts either of two result
    // element names.
    if constexpr (TBase::EhCTe)
        this->FPRetWS = std::string(Aparar(SeparaDados(this->FPRetornoWS, "cteDistDFeInteresseResult")));
    else
        this->FPRetWS = SeparaDadosArray({"nfeDistDFeInteresseResult", "nfeResultMsg"}, this->FPRetornoWS);
    this->VerificarSemResposta();

    auto& arq = owner.Configuracoes().Arquivos();
    // Only NF-e honours SalvarEvento. CT-e documents are saved whenever Salvar is on, since the
    // event test below only matches NF-e schemas.
    bool salvarEventos = true;
    if constexpr (!TBase::EhCTe)
        salvarEventos = arq.SalvarEvento;
    // Os documentos são gravados a partir da primeira leitura.
    auto gravar = [&](TRetDistDFeInt& primeira) {
        // There is one slot per docZip of the first reading, filled only for documents that got a
        // name, so indices line up with docZip for callers of NomesArqItens.
        FNomesArqItens.assign(primeira.docZip.size(), {});
        for (size_t i = 0; i < primeira.docZip.size(); ++i) {
            auto& item = primeira.docZip[i];
            if (item.XML.empty())
                continue;
            const std::string nome = NomeArquivoDocumento(item, TBase::EhCTe);
            if (!nome.empty())
                FlistaArqs.push_back(nome);
            const std::string pasta = GerarPathDistribuicao(item);
            item.NomeArq = Juntar(pasta, nome);
            // FNomeArq is overwritten on every document with XML, even with a folder-only path
            // when the name is empty, so it ends as the last such document.
            FNomeArq = item.NomeArq;
            if (!nome.empty())
                FNomesArqItens[i] = item.NomeArq;
            const bool evento = item.schema == schresEvento || item.schema == schprocEventoNFe;
            if (arq.Salvar && !nome.empty() && (!evento || salvarEventos))
                owner.Gravar(nome, item.XML, pasta);
        }
        // Um docZip recusado fica como veio em "rejeitados", com o NSU no nome, para não se perder:
        // o NSU da empresa segue adiante dele.
        for (const auto& r : primeira.Rejeitados) {
            owner.FazerLog("Documento do NSU " + r.NSU + " recusado: " + r.Motivo);
            // The NSU comes from the response attribute, so it is reduced to digits before it
            // becomes a file name. An NSU without digits falls back to a fixed name.
            const std::string nome = SoDigitos(r.NSU, "-rejeitado.xml");
            if (arq.Salvar)
                owner.Gravar(nome.empty() ? "sem-nsu-rejeitado.xml" : nome, r.Conteudo,
                             arq.PathSalvar() + "rejeitados");
        }
    };
    // The lambda runs between the two readings, on the first one. Afterwards FretDistDFeInt points
    // to the second reading.
    const bool achou = LerRespostaDistribuicao(FretDistDFeInt, this->FPRetWS, gravar);

    this->FPMsg = FretDistDFeInt->xMotivo;
    // xMotivo wins when present. The fixed text is used only when retDistDFeInt was missing and
    // nothing was read.
    if (!achou && this->FPMsg.empty())
        this->FPMsg = "Resposta da distribuição sem o elemento retDistDFeInt.";
    // Success depends only on cStat 137 or 138. Any other status, including 0 when cStat was
    // absent, returns false with xMotivo in FPMsg.
    return FretDistDFeInt->cStat == 137 || FretDistDFeInt->cStat == 138;
}

template <class TBase> std::string TDistribuicaoDFe<TBase>::GerarMsgLog() {
    const auto& r = *FretDistDFeInt;
    // The environment is printed as 2 for homologation and 1 for anything else, the same codes
    // DistDFeInt writes for tpAmb.
    return "Versão Layout: " + r.versao + " \r\nAmbiente: " + (r.tpAmb == taHomologacao ? "2" : "1") +
           " \r\nVersão Aplicativo: " + r.verAplic + " \r\nStatus Código: " + std::to_string(r.cStat) +
           " \r\nStatus Descrição: " + r.xMotivo + " \r\nResposta: " + DataHoraTexto(r.dhResp) +
           " \r\nÚltimo NSU: " + r.ultNSU + " \r\nMáximo NSU: " + r.maxNSU + " \r\n";
}

template <class TBase> std::string TDistribuicaoDFe<TBase>::GerarMsgErro(const std::exception&) {
    // The exception is not used, so every failure of this call gets the same fixed text.
    return "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";
}

// These are the two bases the header declares extern, and they are the only instantiations
// compiled here.
template class TDistribuicaoDFe<TNFeWebService>;
template class TDistribuicaoDFe<TCTeWebService>;

} // namespace quenvar::dfe
