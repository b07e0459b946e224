// SPDX-License-Identifier: Apache-2.0
// Envio do lote de eventos da NF-e: endpoint, mensagem assinada e validada, resposta e os
// documentos de evento processado.
#include "dfe/eventos/NFeEnvEvento.h"

#include "dfe/Excecoes.h"
#include "dfe/eventos/ArquivosSchema.h"
#include "dfe/eventos/LogEvento.h"
#include "dfe/eventos/MontagemEvento.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/xml/Estados.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

bool Registrado(int cStat) {
    // The three statuses for which TratarResposta builds and stores a processed-event document.
    return cStat == 135 || cStat == 136 || cStat == 155;
}

// Modelo da chave (posições 21-22): "NFe" para 55, "NFCe" para 65; outro, o do componente.
std::string ModeloDaChave(std::string_view chave, const std::string& padrao) {
    // Works on the key's digits only; fewer than 22 digits falls back to the default model.
    const std::string d = OnlyNumber(chave);
    if (d.size() >= 22) {
        // Zero-based 20, length 2 is the 21st and 22nd digit. For example, "65" there gives
        // "NFCe".
        const std::string m = d.substr(20, 2);
        if (m == "55")
            return "NFe";
        if (m == "65")
            return "NFCe";
    }
    return padrao;
}

} // namespace

TNFeEnvEvento::TNFeEnvEvento(TFiscalNFe& AOwner)
    : TNFeWebService(AOwner), FEventoRetorno(std::make_unique<TRetEventoNFe>()) {}

TNFeEnvEvento::~TNFeEnvEvento() = default;

TEventoNFe& TNFeEnvEvento::Evento() {
    // The lot lives in the owning TFiscalNFe; this class reads it and writes Ids and results back
    // into it.
    return FiscalNFe().EventoNFe();
}

void TNFeEnvEvento::Clear() {
    TNFeWebService::Clear();
    // After the base reset, status, layout, file name parts and SOAP body element are set to the
    // event values.
    FPStatus = stNFeEvento;
    FPLayout = LayNFeEvento;
    FPArqEnv = "ped-eve";
    FPArqResp = "eve";
    FPBodyElement = "nfeDadosMsg";
    cStat = 0;
    xMotivo.clear();
    CNPJ.clear();
    // The environment starts as the configured one, and DefinirURL replaces it with the first
    // event's tpAmb.
    TpAmb = FPConfiguracoesNFe().WebServices().Ambiente;
    FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

void TNFeEnvEvento::DefinirURL() {
    auto& cfg = FPConfiguracoesNFe();
    FPLayout = LayNFeEvento;
    double versao = VersaoDFToDouble(cfg.Geral().VersaoDF);
    std::string modelo = FiscalNFe().GetNomeModeloDFe();
    std::string uf;
    TTpEvento primeiro = teNaoMapeado;
    // Only the first event decides CNPJ, environment, IE, model and UF; later events do not affect
    // the URL.
    if (!Evento().Evento.empty()) {
        const TInfEvento& ev = Evento().Evento.front().InfEvento;
        CNPJ = ev.CNPJ;
        TpAmb = ev.tpAmb;
        IE = ev.detEvento.IE;
        modelo = ModeloDaChave(ev.chNFe, modelo);
        const std::string chave = OnlyNumber(ev.chNFe);
        // The UF comes from the key's first two digits; a key shorter than two digits leaves it
        // empty.
        uf = chave.size() >= 2 ? CUFtoUF(std::stoi(chave.substr(0, 2))) : std::string();
        primeiro = ev.tpEvento;
    }
    // SVC contingency emission replaces the key's UF, but the "AN" branch below still overrides
    // it.
    if (cfg.Geral().FormaEmissao == teSVCAN)
        uf = "SVC-AN";
    else if (cfg.Geral().FormaEmissao == teSVCRS)
        uf = "SVC-RS";

    // The first type picks the layout. NFC-e EPEC in code 35 gets its own layout, and the listed
    // types keep LayNFeEvento with the UF. All others, including an empty lot (teNaoMapeado), go
    // to "AN".
    if (primeiro == teEPECNFe && cfg.WebServices().UFCodigo() == 35 && cfg.Geral().ModeloDF() == moNFCe) {
        FPLayout = LayNFCeEPEC;
    } else if (primeiro != teCCe && primeiro != teCancelamento && primeiro != tePedProrrog1 &&
               primeiro != tePedProrrog2 && primeiro != teCanPedProrrog1 && primeiro != teCanPedProrrog2 &&
               primeiro != teCancSubst) {
        FPLayout = LayNFeEventoAN;
        uf = "AN";
    }
    FPURL.clear();
    // Fills FPURL, FPServico and FPSoapAction from the parameters; FPVersaoServico is derived
    // afterwards from versao.
    FiscalNFe().LerServicoDeParams(modelo, uf, TpAmb, LayOutToServico(FPLayout), versao, FPURL, FPServico,
                                   FPSoapAction);
    FPVersaoServico = TServicosDFe::VersaoSchemaDoubleToString(versao);
}

void TNFeEnvEvento::DefinirServicoEAction() {
    // Before 4.00, service and action are both forced to the same name, overwriting any values
    // from the parameters. From 4.00 on they are filled only when the parameters left them empty.
    if (FPConfiguracoesNFe().Geral().VersaoDF < TVersaoDF::ve400) {
        FPServico = GetUrlWsd() + "RecepcaoEvento";
        FPSoapAction = FPServico;
        return;
    }
    if (FPServico.empty())
        FPServico = GetUrlWsd() + "NFeRecepcaoEvento4";
    if (FPSoapAction.empty())
        FPSoapAction = FPServico + "/nfeRecepcaoEvento";
}

void TNFeEnvEvento::DefinirDadosMsg() {
    TEventoNFe& lote = Evento();
    // The message is built from a private copy, so the user's lot is left as it is. Only the
    // fields copied below reach the XML; IE, xOBS and the other detail fields never do.
    auto privado = std::make_unique<TEventoNFe>();
    privado->idLote = idLote;
    TSchemaEventoNFe schema = schErro;
    for (const auto& item : lote.Evento) {
        const TInfEvento& de = item.InfEvento;
        TInfEventoCollectionItem novo;
        TInfEvento& para = novo.InfEvento;
        // Every copied event gets the environment chosen in DefinirURL, not its own tpAmb.
        para.tpAmb = TpAmb;
        para.CNPJ = de.CNPJ;
        // Copies the resolved organ, stored or from the key, so the copy keeps that value fixed.
        para.cOrgao(de.cOrgao());
        para.chNFe = de.chNFe;
        para.dhEvento = de.dhEvento;
        para.tpEvento = de.tpEvento;
        para.nSeqEvento = de.nSeqEvento;
        para.versaoEvento = de.versaoEvento;
        if (de.tpEvento == teManifDestOperNaoRealizada)
            para.detEvento.xJust = de.detEvento.xJust;
        // The last event with a known schema decides it. If no event has one, schema stays schErro
        // and the check below throws.
        if (const TSchemaEventoNFe s = SchemaEventoNFeDoTipo(de.tpEvento); s != schErro)
            schema = s;
        privado->Evento.push_back(std::move(novo));
    }
    privado->Versao = FPVersaoServico;
    AjustarOpcoes(privado->Gerador.Opcoes);
    // The alert result is ignored; the schema validation below is the check that can stop the
    // send.
    privado->GerarXML();
    const std::string gerado = privado->XML();

    // Everything before the first "<evento " is kept as the header, that is the envEvento opening
    // and idLote. The closing tag is added back after signing.
    const size_t inicioEventos = gerado.find("<evento ");
    const std::string cabecalho = gerado.substr(0, inicioEventos);
    // The inner text of envEvento, cut to start at the first evento, is then split into one piece
    // per evento.
    std::string eventos = SeparaDados(gerado, "envEvento");
    if (const size_t p = eventos.find("<evento "); p != std::string::npos)
        eventos.erase(0, p);

    std::string assinados;
    for (const std::string& pedaco : CortarEventos(eventos, "</evento>")) {
        // AssinarXML leaves its result in FPDadosMsg, so each signed piece is appended right after
        // the call.
        AssinarXML(pedaco, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
        assinados += FPDadosMsg;
    }
    // When the signed text holds a "?>", the header goes right after it so the declaration stays
    // first. For example, "<?xml ...?><evento>" becomes "<?xml ...?><envEvento
    // ...><idLote>..</idLote><evento>".
    if (const size_t p = assinados.find("?>"); p != std::string::npos)
        FPDadosMsg = assinados.substr(0, p + 2) + cabecalho + assinados.substr(p + 2) + "</envEvento>";
    else
        FPDadosMsg = cabecalho + assinados + "</envEvento>";

    std::string erro;
    const bool valido = FiscalNFe().SSL().Validar(
        FPDadosMsg, GerarNomeArqSchema(FiscalNFe(), LayOutToSchema(FPLayout), FPVersaoServico), erro);
    // A missing detail schema counts as failure even when the lot is valid; the message then says
    // the schema was not defined.
    if (!valido || schema == schErro) {
        if (erro.empty())
            erro = "Schema do Evento não foi definido";
        throw EFiscalNFeException("Falha na validação da Mensagem do Evento: " + erro);
    }

    // The detail check works again on the unsigned generated text, split the same way.
    std::string copia = SeparaDados(gerado, "envEvento");
    if (const size_t p = copia.find("<evento "); p != std::string::npos)
        copia.erase(0, p);
    // A single detail schema file, from the chosen schema, is used for every event of the lot.
    const std::string arqDetalhe = GerarNomeArqSchema(FiscalNFe(), SchemaEventoToStr(schema), FPVersaoServico);
    for (const std::string& pedaco : CortarEventos(copia, "</evento>")) {
        erro.clear();
        if (!FiscalNFe().SSL().Validar(DetalheEventoNFe(pedaco, FPVersaoServico), arqDetalhe, erro))
            throw EFiscalNFeException("Falha na validação dos dados do Evento: " + erro);
    }

    // Only the generated Ids are written back to the user's lot, matched by position.
    for (size_t i = 0; i < lote.Evento.size() && i < privado->Evento.size(); ++i)
        lote.Evento[i].InfEvento.id = privado->Evento[i].InfEvento.id;
}

bool TNFeEnvEvento::TratarResposta() {
    // The result element is accepted under any of the three names.
    FPRetWS = SeparaDadosArray({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"}, FPRetornoWS);
    VerificarSemResposta();
    const std::string resposta = ParseText(FPRetWS);
    FEventoRetorno->LerXml(resposta);
    // Status, reason and environment are stored before the checks, so they stay visible even when
    // the method throws or returns false.
    cStat = FEventoRetorno->cStat;
    xMotivo = FEventoRetorno->xMotivo;
    FPMsg = xMotivo;
    TpAmb = FEventoRetorno->tpAmb;
    // Sem o grupo de retorno não há cStat (0 não é código da SEFAZ): falhar com o motivo vazio
    // deixaria o usuário sem saber o que houve.
    if (cStat == 0)
        throw EFiscalDFeException("A SEFAZ não devolveu o resultado do evento");
    // Any other lot status returns false without touching the events, so each item keeps its
    // previous RetInfEvento.
    if (cStat != 128)
        return false;

    auto& cfg = FPConfiguracoesNFe();
    TEventoNFe& lote = Evento();
    auto& itens = FEventoRetorno->retEvento;
    // Each event is matched to the first response item with the same chNFe. Events without a match
    // keep their old result, and events sharing a key all match that same first item.
    for (size_t i = 0; i < lote.Evento.size(); ++i) {
        TInfEventoCollectionItem& ev = lote.Evento[i];
        size_t j = 0;
        while (j < itens.size() && itens[j].RetInfEvento.chNFe != ev.InfEvento.chNFe)
            ++j;
        if (j == itens.size())
            continue;
        TRetInfEvento& item = itens[j].RetInfEvento;
        ev.RetInfEvento.tpAmb = item.tpAmb;
        ev.RetInfEvento.nProt = item.nProt;
        ev.RetInfEvento.dhRegEvento = item.dhRegEvento;
        ev.RetInfEvento.cStat = item.cStat;
        ev.RetInfEvento.xMotivo = item.xMotivo;

        std::string documento;
        // Only registered statuses build a processed document; for the rest, XML is set to empty,
        // clearing any earlier one.
        if (Registrado(item.cStat)) {
            // The version is reread from the parameters using the configured UF and environment
            // and the plain event layout, not the values chosen in DefinirURL.
            const double v = FiscalNFe().LerVersaoDeParams(FiscalNFe().GetNomeModeloDFe(), cfg.WebServices().UF(),
                                                           cfg.WebServices().Ambiente, LayOutToServico(LayNFeEvento),
                                                           VersaoDFToDouble(cfg.Geral().VersaoDF));
            // Signed event i+1 is paired with response item j+1, since ElementoInteiro counts from
            // 1.
            const std::string proc = MontarProcEventoNFe(TServicosDFe::VersaoSchemaDoubleToString(v), FPDadosMsg,
                                                         static_cast<int>(i) + 1, resposta, static_cast<int>(j) + 1);
            if (cfg.Arquivos().Salvar) {
                const std::string nome = OnlyNumber(ev.InfEvento.id) + "-procEventoNFe.xml";
                // The folder uses the first event's type description, but the CNPJ and IE of the
                // current event.
                std::string pasta = cfg.Arquivos().GetPathEvento(TpEventoToDescStr(lote.Evento[0].InfEvento.tpEvento),
                                                                 ev.InfEvento.CNPJ, ev.InfEvento.detEvento.IE, {});
                FiscalNFe().Gravar(nome, proc, pasta);
                // The trailing '/' is added only to build NomeArquivo; Gravar has already received
                // the folder as it was returned.
                if (!pasta.empty() && pasta.back() != '/')
                    pasta += '/';
                item.NomeArquivo = pasta + nome;
                ev.RetInfEvento.NomeArquivo = item.NomeArquivo;
            }
            documento = ParseText(proc);
            // Conversion to UTF-8 runs only on a nonempty result.
            if (!documento.empty())
                documento = ConverteXMLtoUTF8(documento);
        }
        // The response item and the user's event both receive the same text.
        item.XML = documento;
        ev.RetInfEvento.XML = documento;
    }
    return true;
}

std::string TNFeEnvEvento::GerarMsgLog() {
    const auto& r = *FEventoRetorno;
    // Uses the response's own version and environment, with "Recebimento" taken from the first
    // response item.
    return MsgLogEvento(r.versao, r.tpAmb, r.verAplic, r.cStat, r.xMotivo, r.retEvento);
}

std::string TNFeEnvEvento::GerarPrefixoArquivo() {
    // Files are prefixed with this object's idLote, the same value DefinirDadosMsg puts in the
    // message.
    return std::to_string(idLote);
}

} // namespace quenvar::dfe
