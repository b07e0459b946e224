// SPDX-License-Identifier: Apache-2.0
// Carga dos arquivos de CT-e: decodificação, separação dos documentos e leitura de cada um.
#include "documents/cte/Conhecimentos.h"

#include "dfe/cte/FiscalCTe.h"
#include "dfe/xml/Texto.h"
#include "dfe/xml/Utf8.h"
#include "documents/cte/CTeR.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quenvar::documents::cte {

namespace {

// Case-insensitive search: only the text side is lowercased, because the target is already
// lowercase, so "<Signature" and "<SIGNATURE" also match.
bool TemAssinatura(std::string_view texto) {
    static constexpr std::string_view alvo = "<signature";
    return std::search(texto.begin(), texto.end(), alvo.begin(), alvo.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           }) != texto.end();
}

// A marca de fim de cada documento, pelo tipo decidido uma vez para o texto inteiro.
struct TTipoTexto {
    std::string_view Fim;     // fim do próprio documento
    std::string_view Proc;    // fim do documento processado
    std::string_view ProcAlt; // o mesmo no outro nome usado
};

// Decided once for the whole text: if a "</CTeOS>" appears anywhere, every document is split by
// the CT-e OS marks; GTV-e is checked next, and anything else is split as CT-e.
TTipoTexto TipoDoTexto(std::string_view texto) {
    if (texto.find("</CTeOS>") != std::string_view::npos)
        return {"</CTeOS>", "</cteOSProc>", "</procCTeOS>"};
    if (texto.find("</GTVe>") != std::string_view::npos)
        return {"</GTVe>", "</GTVeProc>", "</procGTVe>"};
    return {"</CTe>", "</cteProc>", "</procCTe>"};
}

} // namespace

// ---- Conhecimento ----------------------------------------------------------------------------

Conhecimento::Conhecimento(const TConhecimentos& ALista) : FLista(ALista) {
    ValoresIniciais();
}

void Conhecimento::ValoresIniciais() {
    // Resetting to a default TCTe first means an item read again keeps nothing from the previous
    // document.
    CTe = TCTe{};
    const auto& conf = FLista.Owner().Configuracoes();
    CTe.ide.modelo = conf.Geral().ModeloDFCodigo();
    CTe.infCTe.Versao = dfe::VersaoCTeToDouble(conf.Geral().VersaoDF);
    CTe.ide.tpCTe = tcNormal;
    CTe.ide.tpAmb = conf.WebServices().Ambiente;
    CTe.ide.tpEmis = conf.Geral().FormaEmissao;
    CTe.ide.indGlobalizado = tiNao;
    CTe.infCTeNorm.infCteSub.indAlteraToma = 1;
    // Without a linked DACTE the item gets tiSemGeracao.
    CTe.ide.tpImp = FLista.DACTE ? FLista.DACTE->TipoImpressao() : tiSemGeracao;
}

std::string Conhecimento::NumID() const {
    return std::string(dfe::Aparar(dfe::OnlyNumber(CTe.infCTe.Id)));
}

bool Conhecimento::Confirmado() const {
    return cStat() == 100 || cStat() == 150;
}

bool Conhecimento::Processado() const {
    const int c = cStat();
    return c == 100 || c == 110 || c == 150 || c == 301 || c == 302;
}

bool Conhecimento::Cancelado() const {
    const int c = cStat();
    return c == 101 || c == 151 || c == 155;
}

bool Conhecimento::LerXML(std::string_view AXML) {
    XMLOriginal = dfe::ConverteXMLtoUTF8(AXML);
    // XMLAssinado is either a full copy of XMLOriginal or empty, never a part of it.
    XMLAssinado = TemAssinatura(XMLOriginal) ? XMLOriginal : std::string();
    ValoresIniciais();
    TCTeR leitor(CTe);
    // The reader parses AXML itself, not the converted XMLOriginal.
    leitor.Leitor().Arquivo(dfe::ParseText(AXML, true, true));
    return leitor.LerXml();
}

void Conhecimento::Imprimir() const {
    if (!FLista.DACTE)
        throw std::runtime_error("Componente DACTE não associado.");
    FLista.DACTE->ImprimirDACTe(FLista, &CTe);
}

// ---- TConhecimentos --------------------------------------------------------------------------

TConhecimentos::TConhecimentos(dfe::TFiscalDFe* AOwner) : FOwner(dynamic_cast<dfe::TFiscalCTe*>(AOwner)) {
    // dynamic_cast yields null for any owner that is not a TFiscalCTe, including a null AOwner.
    if (!FOwner)
        throw std::invalid_argument("AOwner deve ser do tipo TFiscalCTe");
}

Conhecimento& TConhecimentos::Add() {
    // Each item is held by unique_ptr so the references returned by Add and Items stay valid when
    // the vector grows.
    FItens.push_back(std::make_unique<Conhecimento>(*this));
    return *FItens.back();
}

bool TConhecimentos::LoadFromFile(const std::filesystem::path& CaminhoArquivo) {
    std::ifstream arquivo(CaminhoArquivo, std::ios::binary);
    if (!arquivo)
        throw std::runtime_error("Não foi possível abrir o arquivo " + CaminhoArquivo.string());
    std::ostringstream bytes;
    bytes << arquivo.rdbuf();
    if (arquivo.bad())
        throw std::runtime_error("Erro ao ler o arquivo " + CaminhoArquivo.string());
    // Only the items added by this load get NomeArq.
    const int antes = Count();
    const bool ok = LoadFromString(bytes.str());
    if (ok)
        for (int i = antes; i < Count(); ++i)
            Items(i).NomeArq = CaminhoArquivo;
    // It can be true with no new items if the list already held items.
    return ok;
}

bool TConhecimentos::LoadFromStream(std::istream& AStream) {
    std::ostringstream bytes;
    bytes << AStream.rdbuf();
    return LoadFromString(bytes.str());
}

bool TConhecimentos::LoadFromString(std::string_view AXMLString) {
    // Como na NF-e: UTF-8 quando declarado ou quando os bytes já são UTF-8 válido (arquivo salvo
    // sem declaração); senão um byte por caractere (Windows-1252).
    std::string texto;
    // Declared UTF-8 is converted; otherwise bytes that are already valid UTF-8 are kept as they
    // are, and anything else is treated as Windows-1252.
    if (dfe::XmlEhUTF8(AXMLString))
        texto = dfe::ConverteXMLtoNativeString(AXMLString);
    else if (dfe::utf8::Valido(AXMLString))
        texto = std::string(AXMLString);
    else
        texto = dfe::utf8::Cp1252ParaUtf8(AXMLString);
    const TTipoTexto tipo = TipoDoTexto(texto);
    std::string_view resto = texto;
    while (resto.find(tipo.Fim) != std::string_view::npos) {
        // The processed end mark is tried first so a document keeps its protocol. For
        // "<cteProc>…</CTe>…</cteProc><CTe>…</CTe>", the first pass cuts at "</cteProc>", and the
        // second, finding no proc mark, cuts at "</CTe>".
        std::string_view fim = tipo.Proc;
        size_t p = resto.find(fim);
        if (p == std::string_view::npos) {
            fim = tipo.ProcAlt;
            p = resto.find(fim);
        }
        if (p == std::string_view::npos) {
            fim = tipo.Fim;
            p = resto.find(fim);
        }
        // The cut includes the end mark itself; the rest is trimmed before the next pass.
        const std::string_view documento = resto.substr(0, p + fim.size());
        resto = dfe::Aparar(resto.substr(p + fim.size()));
        Add().LerXML(documento);
    }
    return Count() > 0;
}

void TConhecimentos::Imprimir() const {
    if (!DACTE)
        throw std::runtime_error("Componente DACTE não associado.");
    // A null CTe asks the DACTE to print the whole list.
    DACTE->ImprimirDACTe(*this, nullptr);
}

} // namespace quenvar::documents::cte
