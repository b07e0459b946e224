// SPDX-License-Identifier: Apache-2.0
// Envio de eventos da NF-e e do CT-e: endpoint, cópia do lote, mensagem assinada e validada,
// associação das respostas aos eventos e os documentos de evento processado.
#include "dfe/eventos/EnvEvento.h"

#include "dfe/Excecoes.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/eventos/ArquivosSchema.h"
#include "dfe/eventos/LogEvento.h"
#include "dfe/eventos/MontagemEvento.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/xml/Estados.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

// Selects the item statuses counted as a registered event. In TratarResposta this decides whether
// an NF-e item gets its processed-event document; a CT-e item gets one whatever its status.
bool Registrado(int cStat) {
    return cStat == 135 || cStat == 136 || cStat == 155;
}

// These overloads give templated code one name for the access key, chNFe or chCTe. The non-const
// pair lets DefinirDadosMsg assign the key into the private copy.
const std::string& ChaveDe(const TInfEvento& e) {
    return e.chNFe;
}
std::string& ChaveDe(TInfEvento& e) {
    return e.chNFe;
}
const std::string& ChaveDe(const TInfEventoCTe& e) {
    return e.chCTe;
}
std::string& ChaveDe(TInfEventoCTe& e) {
    return e.chCTe;
}

// Both members exist on the response item. The compile-time flag picks the one compared against
// the sent events' keys in TratarResposta.
template <bool CTe> const std::string& ChaveDoResultado(const TRetInfEvento& r) {
    return CTe ? r.chCTe : r.chNFe;
}

// Modelo da chave (posições 21-22). NF-e: 55 "NFe", 65 "NFCe"; CT-e: 57 "CTe", 67 "CTeOS",
// 64 "GTVe"; outro, o do componente.
template <bool CTe> std::string ModeloDaChave(std::string_view chave, const std::string& padrao) {
    // Non-digits are stripped first, so a formatted key still works. Fewer than 22 digits leaves
    // no model to read, and the component's model name is returned.
    const std::string d = OnlyNumber(chave);
    if (d.size() < 22)
        return padrao;
    // Zero-based offset 20 covers positions 21-22. For example, a key whose digits there are "57"
    // gives "CTe" on the CT-e side. On the NF-e side the same key falls through to padrao.
    const std::string m = d.substr(20, 2);
    if constexpr (CTe) {
        if (m == "57")
            return "CTe";
        if (m == "67")
            return "CTeOS";
        if (m == "64")
            return "GTVe";
    } else {
        if (m == "55")
            return "NFe";
        if (m == "65")
            return "NFCe";
    }
    return padrao;
}

// The unnamed second parameter is only a tag that selects the overload for TSchema. This lets
// DefinirDadosMsg call SchemaDoTipo(tipo, TSchema{}) for both document kinds.
TSchemaEventoNFe SchemaDoTipo(TTpEvento tipo, TSchemaEventoNFe) {
    return SchemaEventoNFeDoTipo(tipo);
}
TSchemaCTe SchemaDoTipo(TTpEvento tipo, TSchemaCTe) {
    return SchemaCTeDoTipo(tipo);
}

} // namespace

// The response object is created up front, so EventoRetorno() can be dereferenced before any send.
template <class TBase>
TEnvEvento<TBase>::TEnvEvento(TOwner& AOwner) : TBase(AOwner), FEventoRetorno(std::make_unique<TRetorno>()) {}

template <class TBase> TEnvEvento<TBase>::~TEnvEvento() = default;

// Returns the owner's lote itself, not a copy. The Ids and results written into it later are seen
// through the component.
template <class TBase> typename TEnvEvento<TBase>::TLote& TEnvEvento<TBase>::Evento() {
    if constexpr (EhCTe)
        return Owner().EventoCTe();
    else
        return Owner().EventoNFe();
}

template <class TBase> double TEnvEvento<TBase>::VersaoDF() const {
    if constexpr (EhCTe)
        return VersaoCTeToDouble(Owner().Configuracoes().Geral().VersaoDF);
    else
        return VersaoDFToDouble(Owner().Configuracoes().Geral().VersaoDF);
}

// NF-e always answers false here. For CT-e, layout 4.00 or later changes the service name and
// drops the SOAP header.
template <class TBase> bool TEnvEvento<TBase>::Versao4() const {
    if constexpr (EhCTe)
        return Owner().Configuracoes().Geral().VersaoDF >= TVersaoCTe::ve400;
    else
        return false;
}

// NF-e leaves the header element unset. A fresh response object replaces the previous one, so
// results of an earlier send cannot be read after Clear.
template <class TBase> void TEnvEvento<TBase>::Clear() {
    TBase::Clear();
    if constexpr (EhCTe) {
        this->FPStatus = stCTeEvento;
        this->FPLayout = LayCTeEvento;
        this->FPHeaderElement = "cteCabecMsg";
        this->FPBodyElement = "cteDadosMsg";
    } else {
        this->FPStatus = stNFeEvento;
        this->FPLayout = LayNFeEvento;
        this->FPBodyElement = "nfeDadosMsg";
    }
    this->FPArqEnv = "ped-eve";
    this->FPArqResp = "eve";
    cStat = 0;
    xMotivo.clear();
    CNPJ.clear();
    // Starts from the configured environment. DefinirURL then replaces it with the first event's
    // tpAmb when the lote has events.
    TpAmb = Owner().Configuracoes().WebServices().Ambiente;
    FEventoRetorno = std::make_unique<TRetorno>();
}

// Only the first event is read. Its key gives the model and, from its first two digits through
// CUFtoUF, the UF. Its type chooses the layout, and the contingency forms then replace the UF.
template <class TBase> void TEnvEvento<TBase>::DefinirURL() {
    auto& cfg = Owner().Configuracoes();
    std::string modelo = Owner().GetNomeModeloDFe();
    std::string uf;
    TTpEvento primeiro = teNaoMapeado;
    // With an empty lote, the component's model, an empty UF and teNaoMapeado remain. That leads
    // to LayCTeEventoAN for CT-e, and to LayNFeEventoAN with uf "AN" for NF-e.
    if (!Evento().Evento.empty()) {
        const auto& ev = Evento().Evento.front().InfEvento;
        CNPJ = ev.CNPJ;
        TpAmb = ev.tpAmb;
        IE = ev.detEvento.IE;
        modelo = ModeloDaChave<EhCTe>(ChaveDe(ev), modelo);
        const std::string chave = OnlyNumber(ChaveDe(ev));
        uf = chave.size() >= 2 ? CUFtoUF(std::stoi(chave.substr(0, 2))) : std::string();
        primeiro = ev.tpEvento;
    }
    const TTipoEmissao forma = cfg.Geral().FormaEmissao;
    if constexpr (EhCTe) {
        if (forma == teSVCRS)
            uf = "SVC-RS";
        else if (forma == teSVCSP)
            uf = "SVC-SP";
        // The listed types keep the regional layout. Any other type, teNaoMapeado included, goes
        // to the national layout.
        switch (primeiro) {
        case teCCe:
        case teCancelamento:
        case teMultiModal:
        case tePrestDesacordo:
        case teGTV:
        case teComprEntrega:
        case teCancComprEntrega:
            this->FPLayout = LayCTeEvento;
            break;
        default:
            this->FPLayout = LayCTeEventoAN;
        }
    } else {
        if (forma == teSVCAN)
            uf = "SVC-AN";
        else if (forma == teSVCRS)
            uf = "SVC-RS";
        this->FPLayout = LayNFeEvento;
        // EPEC with NFC-e configured under UF code 35 has its own layout. Otherwise only CC-e,
        // cancellation, the prorrogation requests and their cancellations, and cancellation by
        // substitution stay regional. Every other type goes national with uf "AN".
        if (primeiro == teEPECNFe && cfg.WebServices().UFCodigo() == 35 && cfg.Geral().ModeloDF() == moNFCe) {
            this->FPLayout = LayNFCeEPEC;
        } else if (primeiro != teCCe && primeiro != teCancelamento && primeiro != tePedProrrog1 &&
                   primeiro != tePedProrrog2 && primeiro != teCanPedProrrog1 && primeiro != teCanPedProrrog2 &&
                   primeiro != teCancSubst) {
            this->FPLayout = LayNFeEventoAN;
            uf = "AN";
        }
    }
    // A tabela do CT-e não traz namespace nem ação; os da NF-e, quando há, valem.
    double versao = VersaoDF();
    // Cleared before the lookup, so a URL from an earlier call is not reused. FPVersaoServico is
    // written from versao after the lookup. It later becomes the lote's version attribute and
    // names the schema files.
    this->FPURL.clear();
    Owner().LerServicoDeParams(modelo, uf, TpAmb, LayOutToServico(this->FPLayout), versao, this->FPURL, this->FPServico,
                               this->FPSoapAction);
    this->FPVersaoServico = TServicosDFe::VersaoSchemaDoubleToString(versao);
}

// CT-e always overwrites service and action. NF-e before 4.00 uses the old service name, with the
// action equal to it. From 4.00 on, NF-e fills only what the parameter lookup left empty.
template <class TBase> void TEnvEvento<TBase>::DefinirServicoEAction() {
    if constexpr (EhCTe) {
        // Os serviços 4.00 publicam o namespace "CTeRecepcaoEventoV4".
        this->FPServico = this->GetUrlWsd() + (Versao4() ? "CTeRecepcaoEventoV4" : "CteRecepcaoEvento");
        this->FPSoapAction = this->FPServico + "/cteRecepcaoEvento";
    } else {
        if (Owner().Configuracoes().Geral().VersaoDF < TVersaoDF::ve400) {
            this->FPServico = this->GetUrlWsd() + "RecepcaoEvento";
            this->FPSoapAction = this->FPServico;
            return;
        }
        if (this->FPServico.empty())
            this->FPServico = this->GetUrlWsd() + "NFeRecepcaoEvento4";
        if (this->FPSoapAction.empty())
            this->FPSoapAction = this->FPServico + "/nfeRecepcaoEvento";
    }
}

// The XML is generated from a private copy, not from the component's lote. Only the listed fields
// are copied, this call's TpAmb replaces each event's, and detail text survives only for desacordo
// (CT-e) or operation-not-performed (NF-e).
template <class TBase> void TEnvEvento<TBase>::DefinirDadosMsg() {
    TLote& lote = Evento();
    auto privado = std::make_unique<TLote>();
    privado->idLote = idLote;
    TSchema schema{}; // schErro / schErroCTe
    for (const auto& item : lote.Evento) {
        const auto& de = item.InfEvento;
        typename decltype(privado->Evento)::value_type novo;
        auto& para = novo.InfEvento;
        para.tpAmb = TpAmb;
        para.CNPJ = de.CNPJ;
        para.cOrgao(de.cOrgao());
        ChaveDe(para) = ChaveDe(de);
        para.dhEvento = de.dhEvento;
        para.tpEvento = de.tpEvento;
        para.nSeqEvento = de.nSeqEvento;
        para.versaoEvento = de.versaoEvento;
        if constexpr (EhCTe) {
            if (de.tpEvento == tePrestDesacordo)
                para.detEvento.xOBS = de.detEvento.xOBS;
        } else {
            if (de.tpEvento == teManifDestOperNaoRealizada)
                para.detEvento.xJust = de.detEvento.xJust;
        }
        // The schema ends up as that of the last event whose type maps to one. A value-initialised
        // TSchema means no event mapped.
        if (const TSchema s = SchemaDoTipo(de.tpEvento, TSchema{}); s != TSchema{})
            schema = s;
        privado->Evento.push_back(std::move(novo));
    }
    // Needs FPVersaoServico, so it relies on DefinirURL having run first.
    privado->Versao = this->FPVersaoServico;
    this->AjustarOpcoes(privado->Gerador.Opcoes);
    privado->GerarXML();
    AssinarEValidar(*privado, schema);

    // Copies the generated Ids back by position, since the copy has one entry per lote event in
    // the same order. TratarResposta names the saved files from these Ids.
    for (size_t i = 0; i < lote.Evento.size() && i < privado->Evento.size(); ++i)
        lote.Evento[i].InfEvento.id = privado->Evento[i].InfEvento.id;
}

template <class TBase> void TEnvEvento<TBase>::AssinarEValidar(TLote& privado, TSchema schema) {
    auto& ssl = Owner().SSL();
    const std::string& versao = this->FPVersaoServico;
    // O esquema da mensagem só é procurado depois de assinar: a falha de assinatura aparece antes
    // da falta de esquema.
    const auto arqMensagem = [this, &versao] {
        return GerarNomeArqSchema(Owner(), LayOutToSchema(this->FPLayout), versao);
    };
    std::string erro;
    if constexpr (EhCTe) {
        // Um eventoCTe é a mensagem inteira.
        std::string assinado;
        // TEventoCTe::GerarXML writes only the first event, so one piece is expected. Each
        // AssinarXML result replaces FPDadosMsg, and the last one is kept.
        for (const std::string& pedaco : CortarEventos(privado.XML, "</eventoCTe>")) {
            this->AssinarXML(pedaco, "eventoCTe", "infEvento", "Falha ao assinar o Envio de Evento ");
            assinado = this->FPDadosMsg;
        }
        this->FPDadosMsg = assinado;

        // Validation runs in two stages: the whole message against the layout schema, then the
        // extracted detail against the event-type schema. The second stage runs only if the first
        // passed, so erro reports the first failure.
        const std::string detalhe = DetalheEventoCTe(this->FPDadosMsg, SchemaCTeToStr(schema));
        bool valido = ssl.Validar(this->FPDadosMsg, arqMensagem(), erro);
        if (valido)
            valido = ssl.Validar(detalhe, GerarNomeArqSchema(Owner(), SchemaCTeToStr(schema), versao), erro);
        if (!valido)
            throw EFiscalCTeException("Falha na validação dos dados do Evento: " + erro);
    } else {
        // Cada evento do envEvento é assinado à parte e volta para dentro do lote.
        const std::string gerado = privado.XML();
        // The header is everything before the first event: the declaration, the envEvento opening
        // and idLote. The events are cut out and signed separately, then the header is put back.
        const size_t inicioEventos = gerado.find("<evento ");
        const std::string cabecalho = gerado.substr(0, inicioEventos);
        // Takes the envEvento content from the first event onward, dropping idLote. It is rebuilt
        // each time from the generated, unsigned text.
        const auto eventosDoLote = [&gerado] {
            std::string eventos = SeparaDados(gerado, "envEvento");
            if (const size_t p = eventos.find("<evento "); p != std::string::npos)
                eventos.erase(0, p);
            return eventos;
        };

        std::string assinados;
        for (const std::string& pedaco : CortarEventos(eventosDoLote(), "</evento>")) {
            this->AssinarXML(pedaco, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
            assinados += this->FPDadosMsg;
        }
        // The signed output may begin with an XML declaration. The header is spliced right after
        // the first "?>", so the declaration stays on top. The closing tag is appended because the
        // header was cut before the events.
        if (const size_t p = assinados.find("?>"); p != std::string::npos)
            this->FPDadosMsg = assinados.substr(0, p + 2) + cabecalho + assinados.substr(p + 2) + "</envEvento>";
        else
            this->FPDadosMsg = cabecalho + assinados + "</envEvento>";

        const bool valido = ssl.Validar(this->FPDadosMsg, arqMensagem(), erro);
        // Also throws when no event type mapped to a schema, even if the message validated. A
        // default text is used when the validator gave no error.
        if (!valido || schema == schErro) {
            if (erro.empty())
                erro = "Schema do Evento não foi definido";
            throw EFiscalNFeException("Falha na validação da Mensagem do Evento: " + erro);
        }

        const std::string arqDetalhe = GerarNomeArqSchema(Owner(), SchemaEventoToStr(schema), versao);
        // Each event's detail is checked on its own, taken from the generated text rather than the
        // signed one. erro is cleared so a previous message does not leak in.
        for (const std::string& pedaco : CortarEventos(eventosDoLote(), "</evento>")) {
            erro.clear();
            if (!ssl.Validar(DetalheEventoNFe(pedaco, versao), arqDetalhe, erro))
                throw EFiscalNFeException("Falha na validação dos dados do Evento: " + erro);
        }
    }
}

template <class TBase> void TEnvEvento<TBase>::DefinirEnvelopeSoap() {
    if constexpr (!EhCTe) {
        TBase::DefinirEnvelopeSoap();
    } else {
        // A autorizadora de MT só aceita o prefixo "soap" (ainda ligado ao namespace do SOAP 1.2).
        const std::string p = Owner().Configuracoes().WebServices().UFCodigo() == 51 ? "soap" : "soap12";
        std::string t(CUTF8DeclaracaoXML);
        t += "<" + p +
             ":Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:" +
             p + "=\"http://www.w3.org/2003/05/soap-envelope\">";
        // From 4.00 on there is no header; version and UF travel inside the message.
        if (!Versao4()) {
            t += "<" + p + ":Header>";
            t += "<cteCabecMsg xmlns=\"" + this->FPServico + "\">";
            t += this->GerarUFSoap() + this->GerarVersaoDadosSoap();
            t += "</cteCabecMsg>";
            t += "</" + p + ":Header>";
        }
        t += "<" + p + ":Body>";
        t += "<cteDadosMsg xmlns=\"" + this->FPServico + "\">" + this->FPDadosMsg + "</cteDadosMsg>";
        t += "</" + p + ":Body>";
        t += "</" + p + ":Envelope>";
        this->FPEnvelopeSoap = std::move(t);
    }
}

template <class TBase> bool TEnvEvento<TBase>::TratarResposta() {
    if constexpr (EhCTe) {
        // Sem VerificarSemResposta: uma resposta vazia só não traz status, e isso já é recusa.
        this->FPRetWS = SeparaDados(this->FPRetornoWS, "cteRecepcaoEventoResult");
    } else {
        this->FPRetWS = SeparaDadosArray({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"},
                                         this->FPRetornoWS);
        this->VerificarSemResposta();
    }
    // This parsed text feeds both the response reader and, further down, MontarProcEvento. Each
    // processed document is built from the sent FPDadosMsg plus this response.
    const std::string resposta = ParseText(this->FPRetWS);
    FEventoRetorno->LerXml(resposta);
    cStat = FEventoRetorno->cStat;
    xMotivo = FEventoRetorno->xMotivo;
    // EnviarEventoDoLote throws with Msg() when this returns false, so the motive is what the user
    // sees.
    this->FPMsg = xMotivo;
    TpAmb = FEventoRetorno->tpAmb;
    // Sem o grupo de retorno não há cStat (0 não é código da SEFAZ): falhar com o motivo vazio
    // deixaria o usuário sem saber o que houve.
    if (cStat == 0)
        throw EFiscalDFeException("A SEFAZ não devolveu o resultado do evento");
    // This decides acceptance of the lote as a whole. Each item's own cStat is copied into its
    // event below.
    const bool aceito = EhCTe ? cStat >= 134 && cStat <= 136 : cStat == 128;
    if (!aceito)
        return false;

    auto& cfg = Owner().Configuracoes();
    TLote& lote = Evento();
    auto& itens = FEventoRetorno->retEvento;
    // Responses are matched by key, not by position: each event takes the first item with its key.
    // Events without a matching item keep their old RetInfEvento, and events sharing a key all get
    // the same first item.
    for (size_t i = 0; i < lote.Evento.size(); ++i) {
        auto& ev = lote.Evento[i];
        size_t j = 0;
        while (j < itens.size() && ChaveDoResultado<EhCTe>(itens[j].RetInfEvento) != ChaveDe(ev.InfEvento))
            ++j;
        if (j == itens.size())
            continue;
        TRetInfEvento& item = itens[j].RetInfEvento;
        ev.RetInfEvento.tpAmb = item.tpAmb;
        ev.RetInfEvento.nProt = item.nProt;
        ev.RetInfEvento.dhRegEvento = item.dhRegEvento;
        ev.RetInfEvento.cStat = item.cStat;
        ev.RetInfEvento.xMotivo = item.xMotivo;
        if constexpr (EhCTe)
            ev.RetInfEvento.chCTe = item.chCTe;

        // O CT-e monta o evento processado qualquer que seja o cStat do item; a NF-e, só registrado.
        std::string documento;
        if (EhCTe || Registrado(item.cStat)) {
            // The document version comes from the parameters for the event layout, looked up with
            // the configured UF and environment, not the ones DefinirURL derived.
            const auto layoutEvento = EhCTe ? LayOutToServico(LayCTeEvento) : LayOutToServico(LayNFeEvento);
            const double v = Owner().LerVersaoDeParams(Owner().GetNomeModeloDFe(), cfg.WebServices().UF(),
                                                       cfg.WebServices().Ambiente, layoutEvento, VersaoDF());
            const std::string versao = TServicosDFe::VersaoSchemaDoubleToString(v);
            // One-based positions of the event in the sent message and of the item in the
            // response, as MontarProcEvento expects.
            const int ii = static_cast<int>(i) + 1, jj = static_cast<int>(j) + 1;
            const std::string proc = EhCTe ? MontarProcEventoCTe(versao, this->FPDadosMsg, ii, resposta, jj)
                                           : MontarProcEventoNFe(versao, this->FPDadosMsg, ii, resposta, jj);
            if (cfg.Arquivos().Salvar) {
                const std::string nome =
                    OnlyNumber(ev.InfEvento.id) + (EhCTe ? "-procEventoCTe.xml" : "-procEventoNFe.xml");
                // The folder is chosen by the first event's type for every event. The slash is
                // added only for the path recorded in NomeArquivo, after Gravar has already
                // received pasta.
                std::string pasta = cfg.Arquivos().GetPathEvento(TpEventoToDescStr(lote.Evento[0].InfEvento.tpEvento),
                                                                 ev.InfEvento.CNPJ, ev.InfEvento.detEvento.IE, {});
                Owner().Gravar(nome, proc, pasta);
                if (!pasta.empty() && pasta.back() != '/')
                    pasta += '/';
                item.NomeArquivo = pasta + nome;
                ev.RetInfEvento.NomeArquivo = item.NomeArquivo;
            }
            documento = ParseText(proc);
            if (!EhCTe && !documento.empty())
                documento = ConverteXMLtoUTF8(documento);
        }
        // For a non-registered NF-e item, documento stays empty, which clears any XML left from an
        // earlier send.
        item.XML = documento;
        ev.RetInfEvento.XML = documento;
    }
    return true;
}

// The log line is built from the whole response, including every retEvento item.
template <class TBase> std::string TEnvEvento<TBase>::GerarMsgLog() {
    const auto& r = *FEventoRetorno;
    return MsgLogEvento(r.versao, r.tpAmb, r.verAplic, r.cStat, r.xMotivo, r.retEvento);
}

// idLote prefixes the "ped-eve" and "eve" files of this call.
template <class TBase> std::string TEnvEvento<TBase>::GerarPrefixoArquivo() {
    return std::to_string(idLote);
}

template class TEnvEvento<TNFeWebService>;
template class TEnvEvento<TCTeWebService>;

} // namespace quenvar::dfe
