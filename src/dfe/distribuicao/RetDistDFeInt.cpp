// SPDX-License-Identifier: Apache-2.0
// Leitura da resposta da distribuição DF-e e dos documentos de cada docZip.
#include "dfe/distribuicao/RetDistDFeInt.h"

#include "dfe/distribuicao/DocZip.h"
#include "dfe/xml/Texto.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

namespace quenvar::dfe {

namespace {

// The order must match TSchemaDFe. SchemaDFeToStr indexes this array by the enum value, and
// StrToSchemaDFe returns the matching index as the enum.
constexpr std::array<const char*, 15> CNomesSchema{
    "schresNFe",         "schresEvento", "schprocNFe",       "schprocEventoNFe", "schresCTe",
    "schprocCTe",        "schprocCTeOS", "schprocEventoCTe", "schresMDFe",       "schprocMDFe",
    "schprocEventoMDFe", "schresBPe",    "schprocBPe",       "schprocEventoBPe", "schprocGTVe",
};

// Códigos de evento que a leitura de cada tipo de documento reconhece.
constexpr std::array<const char*, 29> CEventosNFe{
    "-99999", "110110", "110111", "110112", "110140", "111500", "111501", "111502", "111503", "210200",
    "210210", "210220", "210240", "610600", "610614", "790700", "990900", "990910", "110180", "610554",
    "610510", "610615", "610610", "110130", "110131", "110150", "610130", "610131", "610601",
};
// CT-e reads use this shorter table, so a code found only in the NF-e table, such as 210200,
// becomes -99999 in a CT-e read.
constexpr std::array<const char*, 11> CEventosCTe{
    "-99999", "110110", "110111", "110113", "110160", "110170", "110180", "110181", "610110", "310610", "310611",
};

std::string Minusculas(std::string_view t) {
    std::string r(t);
    // Casting to unsigned char before tolower keeps bytes above 127 within the range tolower
    // accepts.
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

/// O elemento com a declaração UTF-8 na frente quando não traz uma (numa cópia só).
std::string ComDeclaracao(std::string_view elemento) {
    // A document that already has an XML declaration is returned unchanged. Otherwise the UTF-8
    // declaration is prepended after a single reservation.
    if (!ObtemDeclaracaoXML(elemento).empty())
        return std::string(elemento);
    std::string r;
    r.reserve(CUTF8DeclaracaoXML.size() + elemento.size());
    r += CUTF8DeclaracaoXML;
    r += elemento;
    return r;
}

TTipoAmbiente Ambiente(const std::string& t) {
    // Any value other than "2", empty included, reads as production.
    return t == "2" ? taHomologacao : taProducao;
}

} // namespace

std::string SchemaDFeToStr(TSchemaDFe s) {
    return CNomesSchema[static_cast<size_t>(s)];
}

TSchemaDFe StrToSchemaDFe(std::string_view schema) {
    // Drops everything from the first underscore and adds "sch" when missing, so "resNFe_v1.01"
    // becomes "schresNFe". An unknown name throws, and Ler turns that into a rejection of that
    // docZip only.
    std::string nome(schema.substr(0, schema.find('_')));
    if (!nome.starts_with("sch"))
        nome = "sch" + nome;
    for (size_t i = 0; i < CNomesSchema.size(); ++i)
        if (nome == CNomesSchema[i])
            return static_cast<TSchemaDFe>(i);
    throw EFiscalDFeException("\"" + nome + "\" não é um valor TSchemaDFe válido.");
}

// Returns the table's own text when found, otherwise "-99999". The comparison is exact, so a code
// with surrounding spaces also gives -99999.
std::string CodigoEventoConhecido(std::string_view tpDFe, std::string_view codigo) {
    const std::string c = Minusculas(codigo);
    auto procura = [&](const auto& tabela) {
        for (const char* t : tabela)
            if (c == t)
                return std::string(t);
        return std::string("-99999");
    };
    return tpDFe == "CTe" ? procura(CEventosCTe) : procura(CEventosNFe);
}

TValor4 TValor4::Ler(std::string_view texto) {
    // Fixed point with four decimals. Spaces are removed and a comma becomes a point, so "-12,3"
    // gives inteiro 12 and fracao 3 with one place, padded to 3000, for Escalado -123000.
    std::string t;
    for (char c : texto)
        if (c != ' ')
            t += c == ',' ? '.' : c;
    TValor4 r;
    if (t.empty())
        return r;
    bool negativo = false;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        negativo = t[0] == '-';
        i = 1;
    }
    int64_t inteiro = 0, fracao = 0;
    int casas = 0;
    bool ponto = false, algum = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' && !ponto) {
            ponto = true;
            continue;
        }
        // Any other character, a second point included, returns an empty TValor4 instead of
        // throwing.
        if (c < '0' || c > '9')
            return {};
        algum = true;
        // O leiaute tem 13 dígitos inteiros; mais que isso seria um valor errado (ou estouraria).
        if (!ponto && inteiro >= 1'000'000'000'000LL)
            throw EFiscalDFeException("valor com mais de 13 dígitos na parte inteira, fora do leiaute.");
        if (!ponto)
            inteiro = inteiro * 10 + (c - '0');
        else if (casas < 4) {
            fracao = fracao * 10 + (c - '0');
            ++casas;
        }
    }
    if (!algum)
        return {};
    // Pads the fraction to exactly four places, so "1.5" has fracao 5 with one place and becomes
    // 5000.
    while (casas++ < 4)
        fracao *= 10;
    r.Escalado = (inteiro * 10000 + fracao) * (negativo ? -1 : 1);
    return r;
}

std::string TValor4::Texto2() const {
    const int64_t abs = Escalado < 0 ? -Escalado : Escalado;
    // For example, Escalado 123450 gives (123450 + 50) / 100 = 1235 cents, printed as "12.35".
    const int64_t centavos = (abs + 50) / 100; // metade para longe do zero
    std::string r =
        std::to_string(centavos / 100) + "." + (centavos % 100 < 10 ? "0" : "") + std::to_string(centavos % 100);
    return Escalado < 0 ? "-" + r : r;
}

void ConferirTamanhoResposta(size_t tamanho) {
    // The message rounds the size up to whole megabytes, so one byte over the limit already
    // reports the next megabyte.
    if (tamanho > CTamanhoMaximoResposta)
        throw EFiscalDFeException("A resposta da distribuição tem " +
                                  std::to_string((tamanho + 1024 * 1024 - 1) / (1024 * 1024)) +
                                  " MB, acima do limite de " + std::to_string(CTamanhoMaximoResposta / (1024 * 1024)) +
                                  " MB; nada foi lido.");
}

TRetDistDFeInt::TRetDistDFeInt(std::string tpDFe) : FtpDFe(std::move(tpDFe)) {}

size_t TRetDistDFeInt::TEspalhaAmostras::operator()(std::string_view t) const noexcept {
    // Os docZip começam quase todos iguais (o cabeçalho do gzip); o meio e o fim os distinguem.
    auto amostra = [&](size_t de) { return std::hash<std::string_view>{}(t.substr(std::min(de, t.size()), 16)); };
    size_t h = std::hash<size_t>{}(t.size());
    for (size_t de : {size_t{0}, t.size() / 2, t.size() >= 16 ? t.size() - 16 : 0})
        h = h * 31 + amostra(de);
    return h;
}

bool TRetDistDFeInt::LerXml() {
    return Ler(nullptr);
}

bool TRetDistDFeInt::LerXml(TRetDistDFeInt& anterior) {
    return Ler(&anterior);
}

void TRetDistDFeInt::LerCabecalho() {
    versao = Leitor.rAtributo("versao", "retDistDFeInt");
    tpAmb = Ambiente(Leitor.rCampo(tcStr, "tpAmb").Texto());
    verAplic = Leitor.rCampo(tcStr, "verAplic").Texto();
    // Ausentes ficam zero ou vazios (a consulta por chave não traz os NSU); presentes, são
    // números inteiros, e nunca os dígitos achados num texto qualquer.
    const std::string stat = Leitor.rCampo(tcStr, "cStat").Texto();
    // cStat must be at most nine characters and equal its own OnlyNumber, so std::stoi sees only
    // plain digits that fit in an int. An absent cStat stays 0.
    if (!stat.empty() && (stat.size() > 9 || OnlyNumber(stat) != stat))
        throw EFiscalDFeException("A resposta da distribuição traz um cStat que não é número.");
    cStat = stat.empty() ? 0 : std::stoi(stat);
    xMotivo = Leitor.rCampo(tcStr, "xMotivo").Texto();
    dhResp = Leitor.rCampo(tcDatHor, "dhResp").DataHora();
    ultNSU = Leitor.rCampo(tcStr, "ultNSU").Texto();
    maxNSU = Leitor.rCampo(tcStr, "maxNSU").Texto();
    // The two NSU fields follow the same rule, limited to fifteen digits like LerNSU. Absent
    // values stay empty.
    for (const auto& [nome, nsu] : {std::pair{"ultNSU", &ultNSU}, std::pair{"maxNSU", &maxNSU}})
        if (!nsu->empty() && (nsu->size() > 15 || OnlyNumber(*nsu) != *nsu))
            throw EFiscalDFeException(std::string("A resposta da distribuição traz um ") + nome +
                                      " que não é número de até 15 dígitos.");
}

bool TRetDistDFeInt::Ler(TRetDistDFeInt* anterior) {
    // Returns false without reading any field when there is no retDistDFeInt. Header errors throw,
    // and every exception leaving Ler is rethrown as EFiscalDFeException with the same message.
    try {
        if (Leitor.rExtrai(1, "retDistDFeInt").empty())
            return false;
        LerCabecalho();
        XML = std::string(Leitor.Arquivo());
        // Os docZip numa passada só: uma resposta traz até 50, e localizar cada um (e cada
        // atributo) no texto inteiro custaria mais que ler a resposta.
        const std::vector<TElemento> elementos = Leitor.rElementos("docZip");
        docZip.reserve(elementos.size());
        for (const TElemento& elemento : elementos) {
            TdocZipCollectionItem item;
            // The NSU and the raw content are set before the schema is parsed, so a rejected
            // docZip still records its NSU.
            item.NSU = elemento.Atributo("NSU");
            item.InfZip = elemento.Conteudo;
            try {
                item.schema = StrToSchemaDFe(elemento.Atributo("schema"));
                Decodificar(item, elemento.Conteudo, anterior);
            } catch (const std::exception& e) {
                // Um documento ruim não leva os outros: fica de lado com a razão e o texto.
                Rejeitados.push_back({std::move(item.NSU), e.what(), std::string(elemento.Texto)});
            }
        }
        return true;
    } catch (const std::exception& e) {
        throw EFiscalDFeException(e.what());
    }
}

void TRetDistDFeInt::Decodificar(TdocZipCollectionItem& item, std::string_view conteudo, TRetDistDFeInt* anterior) {
    // O mesmo conteúdo já lido nesta leitura (copiado) ou na anterior (tomado dela).
    const TRetDistDFeInt* origem = nullptr;
    TLido lido;
    // This reading is searched first. Its entry points to an item that is still whole, while the
    // previous reading's item may already have been moved out by an earlier duplicate, which then
    // also got an entry here.
    if (auto p = FLidos.find(conteudo); p != FLidos.end()) {
        origem = this;
        lido = p->second;
    } else if (anterior) {
        if (auto q = anterior->FLidos.find(conteudo); q != anterior->FLidos.end()) {
            origem = anterior;
            lido = q->second;
        }
    }
    // A content refused before is refused again with the same reason, without decompressing. The
    // new entry's index is the current Rejeitados.size(), which is exactly where Ler's catch
    // pushes this rejection.
    if (origem && !lido.Aceito) {
        const std::string motivo = origem->Rejeitados[lido.Indice].Motivo;
        FLidos.emplace(conteudo, TLido{false, Rejeitados.size()});
        throw EFiscalDFeException(motivo);
    }
    size_t tamanho = 0;
    if (origem) {
        tamanho = origem->FTamanhos[lido.Indice];
        // Reused documents still count toward the response total. Writing the test as a
        // subtraction cannot overflow, because FDescompactado only grows by sizes that passed this
        // check or the decompression ceiling.
        if (tamanho > CTamanhoMaximoDescompactado - FDescompactado)
            throw EDocZipGrande("a resposta passa do limite de " +
                                std::to_string(CTamanhoMaximoDescompactado / (1024 * 1024)) +
                                " MB de documentos descompactados.");
        if (origem == this) {
            const TdocZipCollectionItem& f = docZip[lido.Indice];
            item.XML = f.XML;
            item.resDFe = f.resDFe;
            item.resEvento = f.resEvento;
            item.procEvento = f.procEvento;
        } else {
            // Moving out is possible because the first reading is dropped when
            // LerRespostaDistribuicao returns. Later duplicates find this reading's entry first,
            // so the moved-from item is not read again.
            TdocZipCollectionItem& f = anterior->docZip[lido.Indice];
            item.XML = std::move(f.XML);
            item.resDFe = std::move(f.resDFe);
            item.resEvento = std::move(f.resEvento);
            item.procEvento = std::move(f.procEvento);
        }
    } else {
        const size_t restante = CTamanhoMaximoDescompactado - FDescompactado;
        try {
            // The ceiling is the smaller of the per-document limit and what remains of the
            // response budget, so the total never passes CTamanhoMaximoDescompactado.
            std::string texto = DescompactarDocZip(conteudo, std::min(CTamanhoMaximoDocZip, restante));
            tamanho = texto.size();
            const std::string chave = LerDocumento(item, std::move(texto));
            // A key read from a recognised type must be exactly 44 digits. Otherwise the document
            // is rejected even though it decompressed.
            if (!item.XML.empty() && !chave.empty() && (chave.size() != 44 || OnlyNumber(chave) != chave))
                throw EFiscalDFeException("a chave do documento não tem 44 dígitos.");
        } catch (const EDocZipGrande&) {
            FLidos.emplace(conteudo, TLido{false, Rejeitados.size()});
            // When the per-document limit was the ceiling, the original error stands. When the
            // remaining budget was smaller, the error is reworded as the response limit.
            if (restante >= CTamanhoMaximoDocZip)
                throw;
            throw EDocZipGrande("a resposta passa do limite de " +
                                std::to_string(CTamanhoMaximoDescompactado / (1024 * 1024)) +
                                " MB de documentos descompactados.");
        } catch (const std::exception&) {
            FLidos.emplace(conteudo, TLido{false, Rejeitados.size()});
            throw;
        }
    }
    // emplace keeps an existing entry, so for a duplicate within this reading the index still
    // points at the first accepted copy.
    FLidos.emplace(conteudo, TLido{true, docZip.size()});
    // FTamanhos runs parallel to docZip, one entry per accepted item, and later duplicates read it
    // through lido.Indice.
    FTamanhos.push_back(tamanho);
    FDescompactado += tamanho;
    docZip.push_back(std::move(item));
}

bool LerRespostaDistribuicao(std::unique_ptr<TRetDistDFeInt>& ret, std::string_view retWS,
                             const std::function<void(TRetDistDFeInt&)>& entreLeituras) {
    ConferirTamanhoResposta(retWS.size());
    const std::string tpDFe = ret->tpDFe();
    // Primeira leitura: o texto como veio; os documentos são gravados a partir dela.
    ret->Leitor.Arquivo(std::string(retWS));
    // The first reading parses the raw text, with entities still escaped. The gravar callback from
    // TratarResposta runs on it and saves from it.
    const bool achou = ret->LerXml();
    if (entreLeituras)
        entreLeituras(*ret);
    // Segunda leitura: o texto com as entidades decodificadas; é a que fica para quem chamou. Os
    // campos do cabeçalho vêm da primeira: na segunda, um texto escapado dentro de outro campo
    // (um "&lt;cStat&gt;" em verAplic) já virou elemento.
    std::unique_ptr<TRetDistDFeInt> primeira = std::move(ret);
    // The second reading starts with an empty cache and budget, but takes documents out of the
    // first, so an equal docZip content is decompressed only once across both readings.
    ret = std::make_unique<TRetDistDFeInt>(tpDFe);
    ret->Leitor.Arquivo(ParseText(retWS));
    ret->LerXml(*primeira);
    // versao, tpAmb and verAplic are not copied and stay as the second reading read them.
    ret->cStat = primeira->cStat;
    ret->xMotivo = primeira->xMotivo;
    ret->dhResp = primeira->dhResp;
    ret->ultNSU = primeira->ultNSU;
    ret->maxNSU = primeira->maxNSU;
    // Only the first reading decides the return value, and the result of the second LerXml is not
    // checked.
    return achou;
}

std::string TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& item, std::string descompactado) {
    // texto0 owns the decompressed text for the whole function, so bruto stays valid until the
    // return.
    auto texto0 = std::make_shared<const std::string>(std::move(descompactado));
    const std::string_view bruto = *texto0;
    TLeitor doc;
    doc.Arquivo(texto0);
    // O leitor só acha um elemento que tem a tag de fim; os quatro tipos são tentados em todo
    // documento e quase todos são de um tipo só. Uma passada pelas tags de fim diz quais valem a
    // procura.
    const std::string minusc = Minusculas(FtpDFe);
    // The index order is used by the extrair calls below: 0 summary, 1 event summary, 2 to 4
    // complete documents, 5 processed event. For "CTe" these are resCTe, resEvento, cteProc,
    // cteOSProc, GTVeProc and procEventoCTe.
    const std::array<std::string, 6> tipos{"res" + FtpDFe,    "resEvento", minusc + "Proc",
                                           minusc + "OSProc", "GTVeProc",  "procEvento" + FtpDFe};
    std::array<bool, 6> temFim{};
    // Finds each "</" with memchr and takes the name up to '>', ':' or a space. A type whose
    // closing tag never appears is not searched for at all.
    for (const char *q = bruto.data(), *fimTexto = bruto.data() + bruto.size();
         (q = static_cast<const char*>(std::memchr(q, '<', static_cast<size_t>(fimTexto - q)))) != nullptr;) {
        ++q;
        if (q >= fimTexto || *q != '/')
            continue;
        const char* n = ++q;
        while (q < fimTexto && *q != '>' && *q != ':' && *q != ' ')
            ++q;
        const std::string_view nome(n, static_cast<size_t>(q - n));
        for (size_t i = 0; i < tipos.size(); ++i)
            temFim[i] = temFim[i] || nome == tipos[i];
    }
    auto extrair = [&](int nivel, size_t tipo) -> std::string_view {
        return temFim[tipo] ? doc.rExtrai(nivel, tipos[tipo]) : std::string_view();
    };
    const std::string ch = "ch" + FtpDFe;
    // Nenhum campo do registro passa do maior texto do leiaute: um documento hostil (um nome com
    // dezenas de MB) fica só no XML, sem outra cópia em cada campo. Antes de decodificar, o texto
    // cru é cortado com folga para as entidades (até 8 caracteres cada).
    auto cortado = [](std::string_view t) { return CortarTexto(t, CTamanhoMaximoCampo); };
    auto texto = [&doc, &cortado](std::string_view tag) { return cortado(doc.rCampo(tcStr, tag).Texto()); };
    auto decodificado = [&doc, &cortado](std::string_view tag) {
        return cortado(ParseText(CortarTexto(doc.rCampo(tcStr, tag).Texto(), 8 * CTamanhoMaximoCampo)));
    };
    auto inteiro = [&doc](std::string_view tag) { return static_cast<int>(doc.rCampo(tcInt, tag).Inteiro()); };
    auto data = [&doc](std::string_view tag) { return doc.rCampo(tcDatHor, tag).DataHora(); };
    auto valor = [&texto](std::string_view tag) {
        try {
            return TValor4::Ler(texto(tag));
        } catch (const EFiscalDFeException& e) {
            // Prefixes the tag so the error names the field, as in "vNF: ...", and the whole
            // docZip is rejected.
            throw EFiscalDFeException(std::string(tag) + ": " + e.what());
        }
    };
    std::string chave; // a do tipo achado (o último, como XML)

    // Resumo do documento.
    if (auto e = extrair(1, 0); !e.empty()) {
        // Each later block below overwrites item.XML when its own type is found.
        item.XML = ComDeclaracao(e);
        auto& r = item.resDFe;
        r.chDFe = texto(ch);
        r.CNPJCPF = cortado(doc.rCampoCNPJCPF());
        r.xNome = decodificado("xNome");
        r.IE = texto("IE");
        r.dhEmi = data("dhEmi");
        r.tpNF = texto("tpNF") == "1" ? tnSaida : tnEntrada;
        r.vNF = valor("vNF");
        r.digVal = texto("digVal");
        r.dhRecbto = data("dhRecbto");
        r.nProt = texto("nProt");
        const std::string sit = texto("cSitNFe");
        // Any cSitNFe other than 2, 3 or 4, empty included, reads as authorised.
        r.cSitDFe = sit == "2" ? snDenegado : sit == "3" ? snCancelado : sit == "4" ? snEncerrado : snAutorizado;
        chave = r.chDFe;
    }
    // Resumo de evento.
    if (auto e = extrair(1, 1); !e.empty()) {
        item.XML = ComDeclaracao(e);
        auto& r = item.resEvento;
        r.cOrgao = inteiro("cOrgao");
        r.CNPJCPF = cortado(doc.rCampoCNPJCPF());
        r.chDFe = texto(ch);
        r.dhEvento = data("dhEvento");
        r.tpEvento = CodigoEventoConhecido(FtpDFe, texto("tpEvento"));
        r.nSeqEvento = inteiro("nSeqEvento");
        r.xEvento = decodificado("xEvento");
        r.dhRecbto = data("dhRecbto");
        r.nProt = texto("nProt");
        chave = r.chDFe;
    }
    // Documento completo.
    std::string_view completo;
    // The complete-document tags are tried in this order, and the first one found wins.
    for (size_t tipo : {2u, 3u, 4u})
        if (completo = extrair(1, tipo); !completo.empty())
            break;
    if (!completo.empty()) {
        item.XML = ComDeclaracao(completo);
        auto& r = item.resDFe;
        const std::string inf = FtpDFe == "CTe" ? "infCte" : "infNFe";
        if (auto g = doc.rExtrai(1, inf); !g.empty()) {
            const std::string marca = "Id=\"" + FtpDFe;
            // The key is the 44 characters right after Id="NFe or Id="CTe. A shorter remainder
            // gives a shorter key, which Decodificar then rejects.
            if (auto p = g.find(marca); p != std::string_view::npos)
                r.chDFe = std::string(g.substr(p + marca.size(), 44));
        }
        if (!doc.rExtrai(1, "emit").empty()) {
            r.CNPJCPF = cortado(doc.rCampoCNPJCPF());
            r.xNome = decodificado("xNome");
            r.IE = texto("IE");
        }
        if (!doc.rExtrai(1, "ide").empty()) {
            r.dhEmi = data("dhEmi");
            // When dhEmi is missing, the date-only dEmi field is used.
            if (r.dhEmi.DataZero())
                r.dhEmi = doc.rCampo(tcDat, "dEmi").DataHora();
            r.tpNF = texto("tpNF") == "1" ? tnSaida : tnEntrada;
        }
        if (!doc.rExtrai(1, "total").empty())
            r.vNF = valor("vNF");
        // When no vNF was read, the vTPrest total inside vPrest is used instead.
        if (r.vNF.Escalado == 0 && !doc.rExtrai(1, "vPrest").empty())
            r.vNF = valor("vTPrest");
        if (!doc.rExtrai(1, "infProt").empty()) {
            r.digVal = texto("digVal");
            r.dhRecbto = data("dhRecbto");
            r.nProt = texto("nProt");
            // Only protocol cStat 100, 101, 110 and 132 set the situation. Any other value leaves
            // cSitDFe as it was.
            switch (inteiro("cStat")) {
            case 100:
                r.cSitDFe = snAutorizado;
                break;
            case 101:
                r.cSitDFe = snCancelado;
                break;
            case 110:
                r.cSitDFe = snDenegado;
                break;
            case 132:
                r.cSitDFe = snEncerrado;
                break;
            default:
                break;
            }
        }
        chave = r.chDFe;
    }
    // Evento processado.
    if (auto e = extrair(1, 5); !e.empty()) {
        item.XML = ComDeclaracao(e);
        auto& p = item.procEvento;
        p.Id = cortado(doc.rAtributo("Id"));
        p.cOrgao = inteiro("cOrgao");
        p.tpAmb = Ambiente(texto("tpAmb"));
        p.CNPJ = texto("CNPJ");
        p.chDFe = texto(ch);
        p.dhEvento = data("dhEvento");
        p.tpEvento = CodigoEventoConhecido(FtpDFe, texto("tpEvento"));
        p.nSeqEvento = inteiro("nSeqEvento");
        p.verEvento = texto("verEvento");
        chave = p.chDFe;
        if (!doc.rExtrai(2, "detEvento").empty()) {
            auto& d = p.DetEvento;
            d.Versao = cortado(doc.rAtributo("versao", "detEvento"));
            d.nProt = texto("nProt");
            d.xJust = decodificado("xJust");
            d.xCorrecao = decodificado("xCorrecao");
            d.DescEvento = decodificado("descEvento");
            d.tpAutor = inteiro("tpAutor");
            d.verAplic = texto("verAplic");
            if (!doc.rExtrai(3, "CTe").empty()) {
                d.CTe.chCTe = texto("chCTe");
                d.CTe.modal = texto("modal");
                d.CTe.dhEmi = data("dhEmi");
                d.CTe.nProt = texto("nProt");
                d.CTe.dhRecbto = data("dhRecbto");
            }
            if (!doc.rExtrai(3, "emit").empty()) {
                d.emit.CNPJ = texto("CNPJ");
                d.emit.IE = texto("IE");
                d.emit.xNome = decodificado("xNome");
            }
        }
        // Reads each itensAverbados occurrence by its ordinal n until an extract comes back empty,
        // and appends the items to DetEvento.
        for (int n = 1; !doc.rExtrai(1, "itensAverbados", "", n).empty(); ++n) {
            TItemAverbado a;
            a.dhEmbarque = data("dhEmbarque");
            a.dhAverbacao = data("dhAverbacao");
            a.nDue = texto("nDue");
            a.nItem = inteiro("nItem");
            a.nItemDue = inteiro("nItemDue");
            a.qItem = inteiro("qItem");
            a.motAlteracao = inteiro("motAlteracao");
            p.DetEvento.itensAverbados.push_back(std::move(a));
        }
        // Accepts the return group with or without the document suffix, trying plain retEvento
        // first.
        std::string_view ret = doc.rExtrai(1, "retEvento");
        if (ret.empty())
            ret = doc.rExtrai(1, "retEvento" + FtpDFe);
        if (!ret.empty()) {
            auto& r = p.RetInfEvento;
            r.Id = cortado(doc.rAtributo("Id"));
            r.tpAmb = Ambiente(texto("tpAmb"));
            r.verAplic = texto("verAplic");
            r.cOrgao = inteiro("cOrgao");
            r.cStat = inteiro("cStat");
            r.xMotivo = decodificado("xMotivo");
            r.chDFe = texto(ch);
            r.tpEvento = CodigoEventoConhecido(FtpDFe, texto("tpEvento"));
            r.xEvento = decodificado("xEvento");
            r.nSeqEvento = inteiro("nSeqEvento");
            r.CNPJDest = texto("CNPJDest");
            r.dhRegEvento = data("dhRegEvento");
            r.nProt = texto("nProt");
        }
    }
    return chave;
}

} // namespace quenvar::dfe
