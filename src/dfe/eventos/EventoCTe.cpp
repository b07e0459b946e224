// SPDX-License-Identifier: Apache-2.0
// Geração do eventoCTe com o grupo evPrestDesacordo.
#include "dfe/eventos/EventoCTe.h"

#include "dfe/eventos/FusoHorario.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

// The generator output is cleared first, so repeated calls do not append. A version starting "2."
// gives ve200 and "4." gives ve400; anything else, even empty, gives ve300.
bool TEventoCTe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    if (Versao.starts_with("2."))
        VersaoDF = TVersaoCTe::ve200;
    else if (Versao.starts_with("4."))
        VersaoDF = TVersaoCTe::ve400;
    else
        VersaoDF = TVersaoCTe::ve300;
    // An empty lote yields an empty XML and success; no alert is raised here.
    if (Evento.empty()) {
        XML.clear();
        return true;
    }
    // Only the first event is written. The Id uses a three-digit sequence in 4.00 and two digits
    // otherwise, which is why the minimum Id length is 55 versus 54.
    TInfEventoCTe& ev = Evento.front().InfEvento;
    const bool v4 = VersaoDF == TVersaoCTe::ve400;
    ev.id = GerarIdEvento(ev.tpEvento, ev.chCTe, ev.nSeqEvento, v4 ? 3 : 2);

    Gerador.wGrupo("eventoCTe xmlns=\"" + std::string(CNameSpaceCTe) + "\" versao=\"" + Versao + "\"");
    if (ev.id.size() < (v4 ? 55u : 54u))
        Gerador.wAlerta("EP04", "Id", "ID de Evento inválido", "ID do Evento");
    Gerador.wGrupo("infEvento Id=\"" + ev.id + "\"");
    Gerador.wCampo(tcInt, "EP05", "cOrgao", 1, 2, 1, ev.cOrgao());
    Gerador.wCampo(tcStr, "EP06", "tpAmb", 1, 1, 1, TpAmbToStr(ev.tpAmb));
    // The CNPJ field may hold a CPF: 14 digits write CNPJ and 11 digits write CPF. Any other
    // length writes neither tag and raises no alert here.
    const std::string doc = OnlyNumber(ev.CNPJ);
    if (doc.size() == 14) {
        Gerador.wCampo(tcStr, "EP07", "CNPJ", 14, 14, 1, doc);
        if (!ValidarCNPJ(doc))
            Gerador.wAlerta("EP07", "CNPJ", ERR_MSG_INVALIDO, "CNPJ");
    } else if (doc.size() == 11) {
        Gerador.wCampo(tcStr, "EP07a", "CPF", 11, 11, 1, doc);
        if (!ValidarCPF(doc))
            Gerador.wAlerta("EP07a", "CPF", ERR_MSG_INVALIDO, "CPF");
    }
    Gerador.wCampo(tcStr, "EP08", "chCTe", 44, 44, 1, ev.chCTe);
    if (!ValidarChave(ev.chCTe))
        Gerador.wAlerta("EP08", "chCTe", "Chave de CTe inválida", "Chave de CTe");
    std::string dh = DateTimeTodh(ev.dhEvento);
    // From 3.00 on, the UTC offset for the UF of cOrgao is appended to the date and time; 2.00
    // sends none.
    if (VersaoDF != TVersaoCTe::ve200)
        dh += GetUTC(CodigoParaUF(ev.cOrgao()), ev.dhEvento);
    Gerador.wCampo(tcStr, "EP09", "dhEvento", 1, 27, 1, dh);
    Gerador.wCampo(tcInt, "EP10", "tpEvento", 6, 6, 1, ev.TipoEvento());
    Gerador.wCampo(tcInt, "EP11", "nSeqEvento", 1, v4 ? 3 : 2, 1, ev.nSeqEvento);
    Gerador.wGrupo("detEvento versaoEvento=\"" + Versao + "\"");
    // Only desacordo writes a detail group; other types leave detEvento empty. indDesacordoOper is
    // always "1".
    if (ev.tpEvento == tePrestDesacordo) {
        Gerador.wGrupo("evPrestDesacordo");
        Gerador.wCampo(tcStr, "EP02", "descEvento", 33, 33, 1, ev.DescEvento());
        Gerador.wCampo(tcStr, "EP03", "indDesacordoOper", 1, 1, 1, "1");
        Gerador.wCampo(tcStr, "EP04", "xObs", 15, 255, 1, ev.detEvento.xOBS);
        Gerador.wGrupo("/evPrestDesacordo");
    }
    Gerador.wGrupo("/detEvento");
    Gerador.wGrupo("/infEvento");
    // The signature group goes after infEvento, inside eventoCTe. XML is set even when alerts
    // exist, and the return value is false if any alert was recorded.
    Evento.front().signature.GerarXML(Gerador);
    Gerador.wGrupo("/eventoCTe");
    XML = Gerador.ArquivoFormatoXML;
    return Gerador.SemAlertas();
}

} // namespace quenvar::dfe
