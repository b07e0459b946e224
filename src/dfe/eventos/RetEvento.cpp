// SPDX-License-Identifier: Apache-2.0
// Leitura das respostas de evento com o leitor por busca de texto.
#include "dfe/eventos/RetEvento.h"

#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

// Reads event responses and processed-event documents into TRetEventoNFe and TRetEventoCTe by text
// search with TLeitor. Each LerXml first tries to read the whole text as a processed event through
// LerEventoProcessado and keeps the text in XML when that works. It then looks for a response
// group and reads each numbered infEvento in it through LerItem. A std::exception ends the read
// with false and keeps the fields already filled.
std::string Str(TLeitor& l, std::string_view tag) {
    return l.rCampo(tcStr, tag).Texto();
}
int Int(TLeitor& l, std::string_view tag) {
    return static_cast<int>(l.rCampo(tcInt, tag).Inteiro());
}

// Evento enviado que o texto traz quando é um evento processado.
template <class TInf>
bool LerEventoProcessado(TLeitor& l, std::string_view elemento, std::string_view chave, TInf& inf,
                         TSignature& assinatura, bool nfe) {
    // Without the outer element the text is not a processed event, and the caller goes on to look
    // for a response group instead.
    if (l.rExtrai(1, elemento).empty())
        return false;
    // GroupStore and GroupRestore bracket the nested infEvento and detEvento extractions, so the
    // signature below is read from the group held after the restore rather than from an inner one.
    l.GroupStore();
    if (!l.rExtrai(2, "infEvento").empty()) {
        inf.id = l.rAtributo("Id");
        inf.cOrgao(Int(l, "cOrgao"));
        inf.tpAmb = StrToTpAmb(Str(l, "tpAmb"));
        inf.CNPJ = l.rCampoCNPJCPF();
        // Chosen at compile time: a TInf with a chNFe member takes the key there, and any other
        // TInf gets it in chCTe.
        if constexpr (requires { inf.chNFe; })
            inf.chNFe = Str(l, chave);
        else
            inf.chCTe = Str(l, chave);
        inf.dhEvento = l.rCampo(tcDatHor, "dhEvento").DataHora();
        bool ok = false;
        const std::string tp = Str(l, "tpEvento");
        inf.tpEvento = nfe ? StrToTpEventoNFe(ok, tp) : StrToTpEventoCTe(ok, tp);
        inf.nSeqEvento = Int(l, "nSeqEvento");
        inf.versaoEvento = Str(l, "verEvento");
        if (!l.rExtrai(3, "detEvento").empty()) {
            inf.detEvento.descEvento = Str(l, "descEvento");
            inf.detEvento.xJust = Str(l, "xJust");
            inf.detEvento.xOBS = Str(l, "xObs");
            inf.detEvento.xCorrecao = Str(l, "xCorrecao");
            inf.detEvento.xCondUso = Str(l, "xCondUso");
            inf.detEvento.nProt = Str(l, "nProt");
        }
    }
    l.GroupRestore();
    assinatura.LerXml(l.Grupo());
    // True even when infEvento or detEvento were missing, as long as the outer element was found.
    return true;
}

// Fills one response item right after the caller's rExtrai for it. Fields are read through l,
// while elemento is that item's raw text. The text is kept in XML, converted to UTF-8 only for
// NF-e, and scanned for pending keys. The NF-e-only fields are skipped for CT-e.
void LerItem(TLeitor& l, std::string_view elemento, TRetInfEvento& r, bool nfe) {
    r.XML = nfe ? ConverteXMLtoUTF8(elemento) : std::string(elemento);
    r.Id = l.rAtributo("Id");
    r.tpAmb = StrToTpAmb(Str(l, "tpAmb"));
    r.verAplic = Str(l, "verAplic");
    r.cOrgao = Int(l, "cOrgao");
    r.cStat = Int(l, "cStat");
    r.xMotivo = Str(l, "xMotivo");
    bool ok = false;
    if (nfe) {
        r.chNFe = Str(l, "chNFe");
        r.tpEvento = StrToTpEventoNFe(ok, Str(l, "tpEvento"));
    } else {
        r.chCTe = Str(l, "chCTe");
        r.tpEvento = StrToTpEventoCTe(ok, Str(l, "tpEvento"));
    }
    r.xEvento = Str(l, "xEvento");
    r.nSeqEvento = Int(l, "nSeqEvento");
    if (nfe) {
        r.CNPJDest = Str(l, "CNPJDest");
        // Example: a recipient sent with CPFDest and no CNPJDest ends up with the CPF stored in
        // CNPJDest.
        if (r.CNPJDest.empty())
            r.CNPJDest = Str(l, "CPFDest");
        r.emailDest = Str(l, "emailDest");
        r.cOrgaoAutor = Int(l, "cOrgaoAutor");
    }
    r.dhRegEvento = l.rCampo(tcDatHor, "dhRegEvento").DataHora();
    r.nProt = Str(l, "nProt");
    if (nfe) {
        // Todas as chaves pendentes do item.
        const std::string item(elemento);
        size_t de = 0;
        const std::string abre = "<chNFePend>", fecha = "</chNFePend>";
        // Each pass takes the text between the next opening and closing tag and resumes after that
        // closing tag. For "<chNFePend>A</chNFePend><chNFePend>B</chNFePend>" it yields A then B.
        // An opening tag with no closing tag ends the scan.
        while (true) {
            const size_t a = item.find(abre, de);
            if (a == std::string::npos)
                break;
            const size_t f = item.find(fecha, a);
            if (f == std::string::npos)
                break;
            r.chNFePend.push_back(item.substr(a + abre.size(), f - a - abre.size()));
            de = f + fecha.size();
        }
    }
}

} // namespace

bool TRetEventoNFe::LerXml(const std::string& texto) {
    try {
        TLeitor l;
        l.Arquivo(texto);
        XML.clear();
        if (LerEventoProcessado(l, "evento", "chNFe", InfEvento, signature, true))
            XML = texto;
        std::string_view grupo = l.rExtrai(1, "retEnvEvento");
        if (grupo.empty())
            grupo = l.rExtrai(1, "retEvento");
        // A text with no response group, such as a bare processed event, still counts as read.
        if (grupo.empty())
            return true;
        versao = l.rAtributo("versao");
        idLote = l.rCampo(tcInt64, "idLote").Inteiro();
        tpAmb = StrToTpAmb(Str(l, "tpAmb"));
        verAplic = Str(l, "verAplic");
        cOrgao = Int(l, "cOrgao");
        cStat = Int(l, "cStat");
        xMotivo = Str(l, "xMotivo");
        for (int k = 1;; ++k) {
            const std::string_view item = l.rExtrai(2, "infEvento", {}, k);
            if (item.empty())
                break;
            TRetEventoCollectionItem novo;
            LerItem(l, item, novo.RetInfEvento, true);
            retEvento.push_back(std::move(novo));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TRetEventoCTe::LerXml(const std::string& texto) {
    try {
        TLeitor l;
        l.Arquivo(texto);
        XML.clear();
        // The short-circuit tries eventoCTe first and falls back to evento only when eventoCTe is
        // missing.
        if (LerEventoProcessado(l, "eventoCTe", "chCTe", InfEvento, signature, false) ||
            LerEventoProcessado(l, "evento", "chCTe", InfEvento, signature, false))
            XML = texto;
        std::string_view grupo = l.rExtrai(1, "retEnvEvento");
        if (grupo.empty())
            grupo = l.rExtrai(1, "retEventoCTe");
        if (grupo.empty())
            grupo = l.rExtrai(1, "retEvento");
        if (grupo.empty())
            return true;
        versao = l.rAtributo("versao");
        int k = 1;
        for (;; ++k) {
            const std::string_view item = l.rExtrai(2, "infEvento", {}, k);
            if (item.empty())
                break;
            TRetEventoCollectionItem novo;
            LerItem(l, item, novo.RetInfEvento, false);
            tpAmb = novo.RetInfEvento.tpAmb;
            cStat = novo.RetInfEvento.cStat;
            xMotivo = novo.RetInfEvento.xMotivo;
            retEvento.push_back(std::move(novo));
        }
        // k still 1 means the first extraction was empty; one default item is added so retEvento
        // is never left empty once a response group was found.
        if (k == 1)
            retEvento.emplace_back();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace quenvar::dfe
