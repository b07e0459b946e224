// SPDX-License-Identifier: Apache-2.0
// Envio do evento do CT-e: endpoint da UF da chave, eventoCTe assinado e validado, envelope
// próprio e o procEventoCTe.
#include "dfe/eventos/CTeEnvEvento.h"

#include "dfe/Excecoes.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/eventos/ArquivosSchema.h"
#include "dfe/eventos/LogEvento.h"
#include "dfe/eventos/MontagemEvento.h"
#include "dfe/xml/Estados.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

// Modelo da chave: 57 "CTe", 67 "CTeOS", 64 "GTVe"; outro, o do componente.
std::string ModeloDaChave(std::string_view chave, const std::string& padrao) {
    // Digits 20 and 21 of the key (after cUF, AAMM and the CNPJ) hold the model, so "...57..."
    // there gives "CTe"; a key with fewer than 22 digits or another model keeps `padrao`.
    const std::string d = OnlyNumber(chave);
    if (d.size() >= 22) {
        const std::string m = d.substr(20, 2);
        if (m == "57")
            return "CTe";
        if (m == "67")
            return "CTeOS";
        if (m == "64")
            return "GTVe";
    }
    return padrao;
}

} // namespace

// The return object exists from construction, so GerarMsgLog and TratarResposta never dereference
// an empty pointer.
TCTeEnvEvento::TCTeEnvEvento(TFiscalCTe& AOwner)
    : TCTeWebService(AOwner), FEventoRetorno(std::make_unique<TRetEventoCTe>()) {}

TCTeEnvEvento::~TCTeEnvEvento() = default;

TEventoCTe& TCTeEnvEvento::Evento() {
    return FiscalCTe().EventoCTe();
}

bool TCTeEnvEvento::Versao4() const {
    return FPConfiguracoesCTe().Geral().VersaoDF >= TVersaoCTe::ve400;
}

// The return object is replaced here so that values from an earlier response do not carry into the
// next send; TpAmb goes back to the configured environment until DefinirURL reads it from the
// event.
void TCTeEnvEvento::Clear() {
    TCTeWebService::Clear();
    FPStatus = stCTeEvento;
    FPLayout = LayCTeEvento;
    FPArqEnv = "ped-eve";
    FPArqResp = "eve";
    FPHeaderElement = "cteCabecMsg";
    FPBodyElement = "cteDadosMsg";
    cStat = 0;
    xMotivo.clear();
    CNPJ.clear();
    TpAmb = FPConfiguracoesCTe().WebServices().Ambiente;
    FEventoRetorno = std::make_unique<TRetEventoCTe>();
}

void TCTeEnvEvento::DefinirURL() {
    auto& cfg = FPConfiguracoesCTe();
    double versao = VersaoCTeToDouble(cfg.Geral().VersaoDF);
    std::string modelo = FiscalCTe().GetNomeModeloDFe();
    std::string uf;
    TTpEvento tipo = teNaoMapeado;
    // Only the first event of the batch sets CNPJ, IE, TpAmb, the model and the UF used to pick
    // the endpoint.
    if (!Evento().Evento.empty()) {
        const TInfEventoCTe& ev = Evento().Evento.front().InfEvento;
        CNPJ = ev.CNPJ;
        IE = ev.detEvento.IE;
        TpAmb = ev.tpAmb;
        modelo = ModeloDaChave(ev.chCTe, modelo);
        const std::string chave = OnlyNumber(ev.chCTe);
        // The first two key digits are the cUF code; an empty key leaves the UF empty.
        uf = chave.size() >= 2 ? CUFtoUF(std::stoi(chave.substr(0, 2))) : std::string();
        tipo = ev.tpEvento;
    }
    // In SVC contingency the SVC name replaces the UF taken from the key.
    if (cfg.Geral().FormaEmissao == teSVCRS)
        uf = "SVC-RS";
    else if (cfg.Geral().FormaEmissao == teSVCSP)
        uf = "SVC-SP";
    // The listed types use the LayCTeEvento service; any other type, including teNaoMapeado when
    // the batch is empty, uses LayCTeEventoAN.
    switch (tipo) {
    case teCCe:
    case teCancelamento:
    case teMultiModal:
    case tePrestDesacordo:
    case teGTV:
    case teComprEntrega:
    case teCancComprEntrega:
        FPLayout = LayCTeEvento;
        break;
    default:
        FPLayout = LayCTeEventoAN;
    }
    FPURL.clear();
    std::string servico, acao;
    FiscalCTe().LerServicoDeParams(modelo, uf, TpAmb, LayOutToServico(FPLayout), versao, FPURL, servico, acao);
    FPVersaoServico = TServicosDFe::VersaoSchemaDoubleToString(versao);
}

void TCTeEnvEvento::DefinirServicoEAction() {
    // Os serviços 4.00 publicam o namespace "CTeRecepcaoEventoV4".
    FPServico = GetUrlWsd() + (Versao4() ? "CTeRecepcaoEventoV4" : "CteRecepcaoEvento");
    FPSoapAction = FPServico + "/cteRecepcaoEvento";
}

// The message is built from a private copy holding only the fields copied below, with tpAmb taken
// from TpAmb as DefinirURL set it; xOBS is copied only for tePrestDesacordo, and the schema is
// that of the last event whose type has one.
void TCTeEnvEvento::DefinirDadosMsg() {
    TEventoCTe& lote = Evento();
    auto privado = std::make_unique<TEventoCTe>();
    privado->idLote = idLote;
    TSchemaCTe schema = schErroCTe;
    for (const auto& item : lote.Evento) {
        const TInfEventoCTe& de = item.InfEvento;
        TInfEventoCTeCollectionItem novo;
        TInfEventoCTe& para = novo.InfEvento;
        para.tpAmb = TpAmb;
        para.CNPJ = de.CNPJ;
        para.cOrgao(de.cOrgao());
        para.chCTe = de.chCTe;
        para.dhEvento = de.dhEvento;
        para.tpEvento = de.tpEvento;
        para.nSeqEvento = de.nSeqEvento;
        para.versaoEvento = de.versaoEvento;
        if (de.tpEvento == tePrestDesacordo)
            para.detEvento.xOBS = de.detEvento.xOBS;
        if (const TSchemaCTe s = SchemaCTeDoTipo(de.tpEvento); s != schErroCTe)
            schema = s;
        privado->Evento.push_back(std::move(novo));
    }
    privado->Versao = FPVersaoServico;
    AjustarOpcoes(privado->Gerador.Opcoes);
    privado->GerarXML();

    std::string assinado;
    // Each eventoCTe is signed on its own; AssinarXML leaves its result in FPDadosMsg, which is
    // saved after each pass and put back after the loop.
    for (const std::string& pedaco : CortarEventos(privado->XML, "</eventoCTe>")) {
        AssinarXML(pedaco, "eventoCTe", "infEvento", "Falha ao assinar o Envio de Evento ");
        assinado = FPDadosMsg;
    }
    FPDadosMsg = assinado;

    // Two checks must both pass: the whole message against the layout schema, then the event
    // detail against the schema of its type; the first error stops the second check and is thrown
    // with the validator's text.
    const std::string detalhe = DetalheEventoCTe(FPDadosMsg, SchemaCTeToStr(schema));
    std::string erro;
    bool valido = FiscalCTe().SSL().Validar(
        FPDadosMsg, GerarNomeArqSchema(FiscalCTe(), LayOutToSchema(FPLayout), FPVersaoServico), erro);
    if (valido)
        valido = FiscalCTe().SSL().Validar(
            detalhe, GerarNomeArqSchema(FiscalCTe(), SchemaCTeToStr(schema), FPVersaoServico), erro);
    if (!valido)
        throw EFiscalCTeException("Falha na validação dos dados do Evento: " + erro);

    // The ids produced by GerarXML are copied back to the caller's batch by position, and
    // TratarResposta later builds file names from them.
    for (size_t i = 0; i < lote.Evento.size() && i < privado->Evento.size(); ++i)
        lote.Evento[i].InfEvento.id = privado->Evento[i].InfEvento.id;
}

void TCTeEnvEvento::DefinirEnvelopeSoap() {
    // A autorizadora de MT só aceita o prefixo "soap" (ainda ligado ao namespace do SOAP 1.2).
    const std::string p = FPConfiguracoesCTe().WebServices().UFCodigo() == 51 ? "soap" : "soap12";
    std::string t(CUTF8DeclaracaoXML);
    t += "<" + p +
         ":Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:" +
         p + "=\"http://www.w3.org/2003/05/soap-envelope\">";
    // The cteCabecMsg header is sent only before version 4.00.
    if (!Versao4()) {
        t += "<" + p + ":Header>";
        t += "<cteCabecMsg xmlns=\"" + FPServico + "\">";
        t += GerarUFSoap() + GerarVersaoDadosSoap();
        t += "</cteCabecMsg>";
        t += "</" + p + ":Header>";
    }
    t += "<" + p + ":Body>";
    t += "<cteDadosMsg xmlns=\"" + FPServico + "\">" + FPDadosMsg + "</cteDadosMsg>";
    t += "</" + p + ":Body>";
    t += "</" + p + ":Envelope>";
    FPEnvelopeSoap = std::move(t);
}

bool TCTeEnvEvento::TratarResposta() {
    FPRetWS = SeparaDados(FPRetornoWS, "cteRecepcaoEventoResult");
    const std::string resposta = ParseText(FPRetWS);
    FEventoRetorno->LerXml(resposta);
    cStat = FEventoRetorno->cStat;
    xMotivo = FEventoRetorno->xMotivo;
    FPMsg = xMotivo;
    TpAmb = FEventoRetorno->tpAmb;
    // Sem o grupo de retorno não há cStat (0 não é código da SEFAZ): falhar com o motivo vazio
    // deixaria o usuário sem saber o que houve.
    if (cStat == 0)
        throw EFiscalDFeException("A SEFAZ não devolveu o resultado do evento");
    // Only cStat 134 to 136 go on to the per-event results; any other nonzero code returns false
    // with FPMsg already set.
    if (cStat < 134 || cStat > 136)
        return false;

    auto& cfg = FPConfiguracoesCTe();
    TEventoCTe& lote = Evento();
    auto& itens = FEventoRetorno->retEvento;
    for (size_t i = 0; i < lote.Evento.size(); ++i) {
        TInfEventoCTeCollectionItem& ev = lote.Evento[i];
        size_t j = 0;
        // Each sent event is matched to the first response item with the same chCTe; an event with
        // no match keeps its previous RetInfEvento.
        while (j < itens.size() && itens[j].RetInfEvento.chCTe != ev.InfEvento.chCTe)
            ++j;
        if (j == itens.size())
            continue;
        TRetInfEvento& item = itens[j].RetInfEvento;
        ev.RetInfEvento.tpAmb = item.tpAmb;
        ev.RetInfEvento.nProt = item.nProt;
        ev.RetInfEvento.dhRegEvento = item.dhRegEvento;
        ev.RetInfEvento.cStat = item.cStat;
        ev.RetInfEvento.xMotivo = item.xMotivo;
        ev.RetInfEvento.chCTe = item.chCTe;

        // The version for the procEventoCTe is looked up with the configured UF and environment,
        // not the ones DefinirURL took from the key.
        const double v = FiscalCTe().LerVersaoDeParams(FiscalCTe().GetNomeModeloDFe(), cfg.WebServices().UF(),
                                                       cfg.WebServices().Ambiente, LayOutToServico(LayCTeEvento),
                                                       VersaoCTeToDouble(cfg.Geral().VersaoDF));
        // Positions are 1-based: the event's place in the signed message and the item's place in
        // the response pick the pieces that are joined.
        const std::string proc = MontarProcEventoCTe(TServicosDFe::VersaoSchemaDoubleToString(v), FPDadosMsg,
                                                     static_cast<int>(i) + 1, resposta, static_cast<int>(j) + 1);
        if (cfg.Arquivos().Salvar) {
            const std::string nome = OnlyNumber(ev.InfEvento.id) + "-procEventoCTe.xml";
            // The folder is named after the type of the first event in the batch for every event.
            std::string pasta = cfg.Arquivos().GetPathEvento(TpEventoToDescStr(lote.Evento[0].InfEvento.tpEvento),
                                                             ev.InfEvento.CNPJ, ev.InfEvento.detEvento.IE, {});
            FiscalCTe().Gravar(nome, proc, pasta);
            // The separator is added only after writing, so that NomeArquivo holds the full path
            // of the written file.
            if (!pasta.empty() && pasta.back() != '/')
                pasta += '/';
            item.NomeArquivo = pasta + nome;
            ev.RetInfEvento.NomeArquivo = item.NomeArquivo;
        }
        // The XML is stored on both records even when saving to disk is off.
        item.XML = ParseText(proc);
        ev.RetInfEvento.XML = item.XML;
    }
    return true;
}

std::string TCTeEnvEvento::GerarMsgLog() {
    const auto& r = *FEventoRetorno;
    return MsgLogEvento(r.versao, r.tpAmb, r.verAplic, r.cStat, r.xMotivo, r.retEvento);
}

std::string TCTeEnvEvento::GerarPrefixoArquivo() {
    // The files of one send share the batch id as their prefix.
    return std::to_string(idLote);
}

} // namespace quenvar::dfe
