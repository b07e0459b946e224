// SPDX-License-Identifier: Apache-2.0
// Registros de um evento: órgão pela chave, Id, assinatura de um evento processado.
#include "dfe/eventos/InfEvento.h"

#include "dfe/xml/Gerador.h"
#include "dfe/xml/Texto.h"

#include <cstdio>

namespace quenvar::dfe {

std::string TpAmbToStr(TTipoAmbiente tpAmb) {
    // Anything other than taHomologacao maps to "1".
    return tpAmb == taHomologacao ? "2" : "1";
}

TTipoAmbiente StrToTpAmb(std::string_view texto) {
    return texto == "2" ? taHomologacao : taProducao;
}

int TInfEventoBase::cOrgaoDaChave(std::string_view chave) const {
    // A stored nonzero FcOrgao overrides the key, so calling cOrgao(n) pins the organ whatever the
    // key says.
    if (FcOrgao != 0)
        return FcOrgao;
    if (chave.size() < 2 || !ValidarNumeros(chave.substr(0, 2)))
        return 0;
    // The organ is built from the two leading digit characters; for example, a key starting "35"
    // gives 35.
    return (chave[0] - '0') * 10 + (chave[1] - '0');
}

int TInfEventoCTe::cOrgao() const {
    // Outside EPEC the regular rule applies, including the stored override.
    if (tpEvento != teEPEC)
        return cOrgaoDaChave(chCTe);
    // EPEC ignores FcOrgao and always reads the key's first two digits. A short or non-numeric key
    // yields 0, which the switch maps to 35.
    const int uf =
        chCTe.size() >= 2 && ValidarNumeros(chCTe.substr(0, 2)) ? (chCTe[0] - '0') * 10 + (chCTe[1] - '0') : 0;
    // Each listed UF code maps to 35 or 43, and any code not listed gives 0.
    switch (uf) {
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 27:
    case 28:
    case 29:
    case 31:
    case 32:
    case 33:
    case 41:
    case 42:
    case 43:
    case 52:
    case 53:
    case 0:
        return 35;
    case 26:
    case 35:
    case 50:
    case 51:
        return 43;
    default:
        return 0;
    }
}

std::string GerarIdEvento(TTpEvento tipo, std::string_view chave, int nSeqEvento, int digitosSeq) {
    char seq[16];
    // "%.*d" zero-pads to digitosSeq digits. For example, sequence 1 gives "01" with 2 digits and
    // "001" with 3, while a wider number keeps all its digits.
    std::snprintf(seq, sizeof seq, "%.*d", digitosSeq, nSeqEvento);
    // Only the key's digits are used, so any punctuation in the key is dropped.
    return "ID" + TpEventoToStr(tipo) + OnlyNumber(chave) + seq;
}

void TSignature::GerarXML(TGerador& g) const {
    // An empty URI writes nothing at all, not even an empty Signature.
    if (URI.empty())
        return;
    g.wGrupo("Signature xmlns=\"" + std::string(CNameSpaceDSig) + "\"");
    g.wGrupo("SignedInfo");
    g.wTexto("<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>");
    g.wTexto("<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>");
    // A URI without a leading '#' gets one, so "NFe123" and "#NFe123" both produce "#NFe123".
    g.wGrupo("Reference URI=\"" + (URI.starts_with('#') ? URI : "#" + URI) + "\"");
    g.wGrupo("Transforms");
    g.wTexto("<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>");
    g.wTexto("<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>");
    g.wGrupo("/Transforms");
    g.wTexto("<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>");
    g.wCampo(tcStr, "XS10", "DigestValue", 28, 28, 1, DigestValue);
    g.wGrupo("/Reference");
    g.wGrupo("/SignedInfo");
    g.wCampo(tcStr, "XS18", "SignatureValue", 344, 344, 1, SignatureValue);
    g.wGrupo("KeyInfo");
    g.wGrupo("X509Data");
    g.wCampo(tcStr, "XS23", "X509Certificate", 800, 2000, 1, X509Certificate);
    g.wGrupo("/X509Data");
    g.wGrupo("/KeyInfo");
    g.wGrupo("/Signature");
}

void TSignature::LerXml(std::string_view texto) {
    // Only the first Signature element is read; when there is none, all four fields keep their
    // previous values.
    const std::string assinatura = SeparaDados(texto, "Signature");
    if (assinatura.empty())
        return;
    // The URI is the text between the first URI=" and the next quote, kept with any '#' it has.
    URI = RetornarConteudoEntre(assinatura, "URI=\"", "\"");
    DigestValue = SeparaDados(assinatura, "DigestValue");
    SignatureValue = SeparaDados(assinatura, "SignatureValue");
    X509Certificate = SeparaDados(assinatura, "X509Certificate");
}

} // namespace quenvar::dfe
