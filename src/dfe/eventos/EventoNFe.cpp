// SPDX-License-Identifier: Apache-2.0
// Geração do envEvento da NF-e.
#include "dfe/eventos/EventoNFe.h"

#include "dfe/eventos/FusoHorario.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

// True only for the four recipient-manifestation types. These types keep the full 14-digit
// document in CNPJCPFDoEventoNFe.
bool Manifestacao(TTpEvento t) {
    return t == teManifDestConfirmacao || t == teManifDestCiencia || t == teManifDestDesconhecimento ||
           t == teManifDestOperNaoRealizada;
}

} // namespace

std::string CNPJCPFDoEventoNFe(const TInfEvento& evento) {
    // The event's own CNPJ digits win. Only when they are empty is the author taken from the
    // access key through ExtrairCNPJCPFChaveAcesso.
    std::string doc = OnlyNumber(evento.CNPJ);
    if (doc.empty())
        doc = ExtrairCNPJCPFChaveAcesso(OnlyNumber(evento.chNFe));
    const std::string chave = OnlyNumber(evento.chNFe);
    // The series check runs only with a 14-digit document and a full 44-digit key. Otherwise the
    // document is returned as found, so an 11-digit CPF passes through unchanged.
    if (doc.size() == 14 && chave.size() == 44 && !Manifestacao(evento.tpEvento)) {
        // The series is read from zero-based position 22, three digits. For example, "920" there
        // with a non-manifestation type drops the first three digits of the CNPJ and leaves 11.
        const int serie = std::stoi(chave.substr(22, 3));
        if (serie >= 910 && serie <= 969)
            doc = doc.substr(3);
    }
    return doc;
}

bool TEventoNFe::GerarXML() {
    // Clearing both the text and the alerts makes each call start from scratch, so SemAlertas at
    // the end reflects only this run.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    const std::string ns = "xmlns=\"" + std::string(CNameSpaceNFe) + "\" versao=\"" + Versao + "\"";
    Gerador.wGrupo("envEvento " + ns);
    Gerador.wCampo(tcInt64, "HP03", "idLote", 1, 15, 1, idLote);
    for (auto& item : Evento) {
        TInfEvento& ev = item.InfEvento;
        // The Id is rebuilt from type, key and sequence on every call, overwriting whatever id the
        // item held. It uses the default two sequence digits.
        ev.id = GerarIdEvento(ev.tpEvento, ev.chNFe, ev.nSeqEvento);
        Gerador.wGrupo("evento " + ns);
        // A short Id only records an alert; the infEvento group is still written with it.
        if (ev.id.size() < 54)
            Gerador.wAlerta("HP07", "Id", "ID de Evento inválido", "ID do Evento");
        Gerador.wGrupo("infEvento Id=\"" + ev.id + "\"");
        Gerador.wCampo(tcInt, "HP08", "cOrgao", 1, 2, 1, ev.cOrgao());
        Gerador.wCampo(tcStr, "HP09", "tpAmb", 1, 1, 1, TpAmbToStr(ev.tpAmb));
        // The document length picks the element: 14 digits go to CNPJ, 11 to CPF, and any other
        // length writes neither.
        const std::string doc = CNPJCPFDoEventoNFe(ev);
        if (doc.size() == 14) {
            Gerador.wCampo(tcStr, "HP10", "CNPJ", 14, 14, 1, doc);
            if (!ValidarCNPJ(doc))
                Gerador.wAlerta("HP10", "CNPJ", ERR_MSG_INVALIDO, "CNPJ");
        } else if (doc.size() == 11) {
            Gerador.wCampo(tcStr, "HP11", "CPF", 11, 11, 1, doc);
            if (!ValidarCPF(doc))
                Gerador.wAlerta("HP11", "CPF", ERR_MSG_INVALIDO, "CPF");
        }
        Gerador.wCampo(tcStr, "HP12", "chNFe", 44, 44, 1, ev.chNFe);
        if (!ValidarChave(ev.chNFe))
            Gerador.wAlerta("HP12", "chNFe", "Chave de NFe inválida", "Chave de NFe");
        // The offset appended to the local time comes from GetUTC, using the UF of cOrgao and the
        // event's own date and time.
        Gerador.wCampo(tcStr, "HP13", "dhEvento", 1, 50, 1,
                       DateTimeTodh(ev.dhEvento) + GetUTC(CodigoParaUF(ev.cOrgao()), ev.dhEvento));
        Gerador.wCampo(tcInt, "HP14", "tpEvento", 6, 6, 1, ev.TipoEvento());
        Gerador.wCampo(tcInt, "HP15", "nSeqEvento", 1, 2, 1, ev.nSeqEvento);
        Gerador.wCampo(tcStr, "HP16", "verEvento", 1, 4, 1, Versao);
        Gerador.wGrupo("detEvento versao=\"" + Versao + "\"");
        Gerador.wCampo(tcStr, "HP19", "descEvento", 4, 60, 1, ev.DescEvento());
        // xJust is written only for teManifDestOperNaoRealizada; every other type carries just
        // descEvento.
        if (ev.tpEvento == teManifDestOperNaoRealizada)
            Gerador.wCampo(tcStr, "HP20", "xJust", 15, 255, 1, ev.detEvento.xJust);
        Gerador.wGrupo("/detEvento");
        Gerador.wGrupo("/infEvento");
        // Writes nothing when the signature has no URI, so a fresh item leaves the evento without
        // a Signature.
        item.signature.GerarXML(Gerador);
        Gerador.wGrupo("/evento");
    }
    Gerador.wGrupo("/envEvento");
    // The XML is produced even when this is false; false only means at least one alert was
    // recorded.
    return Gerador.SemAlertas();
}

} // namespace quenvar::dfe
