// SPDX-License-Identifier: Apache-2.0
#include "documents/nfe/NotasFiscais.h"

#include "dfe/xml/Texto.h"
#include "dfe/xml/Utf8.h"
#include "documents/nfe/NFeR.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenvar::documents::nfe {

namespace {

// Folds only ASCII A-Z; every other byte, including the bytes of multi-byte UTF-8 characters,
// passes unchanged.
char MinusculaAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `trecho` (começado por um caractere que não é letra, como '<', e com o resto em minúsculas)
// aparece no texto sem diferença de maiúsculas ASCII. O primeiro caractere é achado com memchr:
// comparar cada byte do XML inteiro com tolower pesava na leitura de toda nota.
bool ContemSemCaixa(std::string_view texto, std::string_view trecho) {
    // An empty fragment counts as found.
    if (trecho.empty())
        return true;
    const char* p = texto.data();
    const char* const fim = texto.data() + texto.size();
    while (static_cast<size_t>(fim - p) >= trecho.size()) {
        // memchr scans only the positions where the whole fragment still fits: with 10 bytes left
        // and a 4-byte fragment, it looks at the first 7. The first character is matched exactly,
        // without folding.
        p = static_cast<const char*>(std::memchr(p, trecho[0], static_cast<size_t>(fim - p) - trecho.size() + 1));
        if (!p)
            return false;
        size_t k = 1;
        // Only the text side is folded, so the fragment's remaining characters must already be
        // lowercase to ever match.
        while (k < trecho.size() && MinusculaAscii(p[k]) == trecho[k])
            ++k;
        if (k == trecho.size())
            return true;
        // Moving on by a single byte means a candidate starting inside a failed partial match is
        // still tried.
        ++p;
    }
    return false;
}

// tpNF and indPag always start as tnSaida and ipVista; the other fields come from the defaults.
TNFe NovoDocumento(const TPadroesNFe& p) {
    TNFe n;
    n.Ide.modelo = p.modelo;
    n.infNFe.Versao = p.Versao;
    n.Ide.tpNF = tnSaida;
    n.Ide.indPag = ipVista;
    n.Ide.tpAmb = p.tpAmb;
    n.Ide.tpEmis = p.tpEmis;
    n.Ide.tpImp = p.tpImp;
    return n;
}

} // namespace

// FPadroes is kept so that LerXML can rebuild the same starting document.
NotaFiscal::NotaFiscal(const TPadroesNFe& padroes) : NFe(NovoDocumento(padroes)), FPadroes(padroes) {}

std::string NotaFiscal::NumID() const {
    return dfe::OnlyNumber(NFe.infNFe.ID);
}

// A cStat outside this list, including 0 when nothing was read, counts as not confirmed;
// Processada gives the same answer.
bool NotaFiscal::Confirmada() const {
    switch (cStat()) {
    case 100:
    case 110:
    case 150:
    case 301:
    case 302:
    case 303:
        return true;
    default:
        return false;
    }
}

// A cancelled note is never also confirmed, because the two lists of codes share no value.
bool NotaFiscal::Cancelada() const {
    const int c = cStat();
    return c == 101 || c == 135 || c == 151 || c == 155;
}

bool NotaFiscal::LerXML(std::string_view AXML) {
    // XMLOriginal always ends up with a UTF-8 declaration: it is kept as given when XmlEhUTF8
    // accepts it, otherwise CUTF8DeclaracaoXML is put in front.
    XMLOriginal = dfe::XmlEhUTF8(AXML) ? std::string(AXML) : std::string(dfe::CUTF8DeclaracaoXML) + std::string(AXML);
    // The search ignores ASCII case, so "<Signature" also counts; when it is absent, XMLAssinado
    // is emptied rather than left from an earlier read.
    XMLAssinado = ContemSemCaixa(XMLOriginal, "<signature") ? XMLOriginal : std::string();
    // The document is reset to the defaults before parsing, so fields and collections from an
    // earlier LerXML on the same item do not survive into this one.
    NFe = NovoDocumento(FPadroes);
    // The order matters: the text is converted to the native string, then entities are decoded,
    // then the NF-e namespace is removed, and only then is it handed to TNFeR.
    const std::string texto = RemoverNamespaceNFe(DecodificarEntidadesNFe(dfe::ConverteXMLtoNativeString(XMLOriginal)));
    return TNFeR(NFe).LerXml(texto);
}

NotaFiscal& TNotasFiscais::Add() {
    // Each item gets a copy of the collection's defaults; unique_ptr keeps the references returned
    // by Add and Items valid when the vector grows.
    FItens.push_back(std::make_unique<NotaFiscal>(FPadroes));
    return *FItens.back();
}

bool TNotasFiscais::LoadFromString(std::string_view AXMLString, bool) {
    std::string texto;
    // Encoding choice: a UTF-8 declaration is removed, undeclared valid UTF-8 is kept as is, and
    // anything else is converted byte by byte from Windows-1252.
    if (dfe::XmlEhUTF8(AXMLString))
        texto = dfe::RemoverDeclaracaoXML(AXMLString);
    else if (dfe::utf8::Valido(AXMLString))
        texto = std::string(AXMLString);
    else
        // Texto de um byte por caractere (Windows-1252, o código de página do sistema de origem).
        texto = dfe::utf8::Cp1252ParaUtf8(AXMLString);

    std::string_view resto = texto;
    // Each round cuts one document up to the first "</nfeProc>", or else "</procNFe>", or else
    // "</NFe>"; for "<nfeProc>..</NFe>..</nfeProc><NFe>..</NFe>", the first document runs through
    // "</nfeProc>" and the second is the bare NFe left over.
    while (resto.find("</NFe>") != std::string_view::npos) {
        std::string_view fim = "</nfeProc>";
        size_t p = resto.find(fim);
        if (p == std::string_view::npos) {
            fim = "</procNFe>";
            p = resto.find(fim);
        }
        if (p == std::string_view::npos) {
            fim = "</NFe>";
            p = resto.find(fim);
        }
        // The cut keeps the closing tag, and the rest is trimmed so the next round starts at the
        // next document.
        const std::string_view documento = resto.substr(0, p + fim.size());
        resto = dfe::Aparar(resto.substr(p + fim.size()));
        // The item is added before LerXML runs and its result is ignored, so a document that fails
        // to read still takes a place; an exception stops the loop and keeps the items already
        // added.
        Add().LerXML(dfe::Aparar(documento));
    }
    // Count includes items from earlier loads, so this can be true even when this text added
    // nothing.
    return Count() > 0;
}

bool TNotasFiscais::LoadFromStream(std::istream& AStream, bool AGerarNFe) {
    std::ostringstream s;
    s << AStream.rdbuf();
    return LoadFromString(s.str(), AGerarNFe);
}

bool TNotasFiscais::LoadFromFile(const std::filesystem::path& CaminhoArquivo, bool AGerarNFe) {
    // Binary mode keeps the bytes unchanged (no newline translation) so the encoding check sees
    // the file as stored.
    std::ifstream f(CaminhoArquivo, std::ios::binary);
    if (!f)
        throw std::runtime_error("Não foi possível abrir o arquivo \"" + CaminhoArquivo.string() +
                                 "\": " + std::strerror(errno));
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad())
        throw std::runtime_error("Não foi possível ler o arquivo \"" + CaminhoArquivo.string() + "\".");
    std::string texto = s.str();
    // A file with no declaration is given the UTF-8 one before LoadFromString chooses the
    // encoding.
    if (dfe::ObtemDeclaracaoXML(texto).empty())
        texto = std::string(dfe::CUTF8DeclaracaoXML) + texto;
    // Only the items this call added get NomeArq; items from earlier loads keep theirs.
    const int antes = Count();
    const bool ok = LoadFromString(texto, AGerarNFe);
    for (int i = antes; i < Count(); ++i)
        Items(i).NomeArq = CaminhoArquivo.string();
    return ok;
}

void TNotasFiscais::Imprimir() const {
    if (!DANFE)
        throw std::runtime_error("Componente DANFE não associado.");
    DANFE->ImprimirDANFE(*this, nullptr);
}

} // namespace quenvar::documents::nfe
