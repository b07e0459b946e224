// SPDX-License-Identifier: Apache-2.0
// Documentos sintéticos com a estrutura do leiaute 4.00 (NF-e e CT-e), montados com a API de árvore.
#include "Gerador.h"

#include "Compressao.h"
#include "Identificacao.h"
#include "Xml.h"

#include <algorithm>
#include <cstdio>

namespace sefazsim {

namespace {

// State sigla, IBGE state code, municipality code and name for an emitter's location.
struct Local {
    const char *uf, *cUF, *cMun, *xMun;
};
// Locations are assigned to emitters in turn, so the last four of the twelve names reuse the first
// four locations.
constexpr Local kLocais[] = {
    {"SP", "35", "3550308", "São Paulo"},      {"PR", "41", "4106902", "Curitiba"},
    {"MG", "31", "3106200", "Belo Horizonte"}, {"RS", "43", "4314902", "Porto Alegre"},
    {"RJ", "33", "3304557", "Rio de Janeiro"}, {"SC", "42", "4205407", "Florianópolis"},
    {"BA", "29", "2927408", "Salvador"},       {"GO", "52", "5208707", "Goiânia"},
};

constexpr const char* kNomes[] = {"Comercial Alfa",        "Distribuidora Boa Vista", "Indústria Ceará Sul",
                                  "Atacado Dois Irmãos",   "Metalúrgica Esperança",   "Papelaria Fênix",
                                  "Agropecuária Gaúcha",   "Laticínios Horizonte",    "Informática Ipê",
                                  "Transportes Jacarandá", "Têxtil Kaiowá",           "Ferragens Lírio & Cia"};
// Indexed in parallel with kNcm: product p uses kNcm[p], so both arrays must keep the same length
// and order.
constexpr const char* kProdutos[] = {"Parafuso sextavado 10mm", "Papel A4 75g resma",     "Cabo de rede Cat6 (m)",
                                     "Óleo lubrificante 1L",    "Caixa de papelão 40x30", "Detergente neutro 5L",
                                     "Luva nitrílica (par)",    "Café torrado 500g",      "Teclado USB ABNT2",
                                     "Fita adesiva 48mm"};
constexpr const char* kNcm[] = {"73181500", "48025610", "85444200", "27101932", "48191000",
                                "34022000", "40151900", "09012100", "84716052", "39191010"};

// Formats cents with two decimal places, e.g. 123456 gives "1234.56" and 5 gives "0.05"; only
// non-negative amounts are passed here.
std::string Dinheiro(int64_t centavos) {
    char b[32];
    std::snprintf(b, sizeof b, "%lld.%02lld", static_cast<long long>(centavos / 100),
                  static_cast<long long>(centavos % 100));
    return b;
}

// Left-pads with zeros to largura digits, e.g. Zeros(42, 6) gives "000042"; longer values are not
// truncated.
std::string Zeros(uint64_t v, int largura) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*llu", largura, static_cast<unsigned long long>(v));
    return b;
}

// The CT-e form puts CEP before UF and has no country; the NF-e form has UF, then CEP, then cPais
// and xPais.
void Endereco(xmlNode* pai, const char* nome, const std::string& cMun, const std::string& xMun, const std::string& uf,
              bool cte) {
    xmlNode* e = Filho(pai, nome);
    Filho(e, "xLgr", "Rua das Palmeiras");
    Filho(e, "nro", "100");
    Filho(e, "xBairro", "Centro");
    Filho(e, "cMun", cMun);
    Filho(e, "xMun", xMun);
    if (cte) {
        Filho(e, "CEP", "01001000");
        Filho(e, "UF", uf);
    } else {
        Filho(e, "UF", uf);
        Filho(e, "CEP", "01001000");
        Filho(e, "cPais", "1058");
        Filho(e, "xPais", "Brasil");
    }
}

} // namespace

// Uses the externally supplied signer when there is one. Otherwise it creates its own on first
// use, with call_once so concurrent first calls build it once.
AssinadorDocumentos& Gerador::Assinador() {
    if (assinador_)
        return *assinador_;
    std::call_once(criacaoProprio_, [this] { proprio_ = std::make_unique<AssinadorDocumentos>(); });
    return *proprio_;
}

// The first call builds one emitter per name. Each gets a CNPJ from 8 random digits plus "0001"
// passed to CompletarCnpj, and an IE of 9 random digits padded to 12. Later calls pick one at
// random, so repeats are expected.
const Gerador::Empresa& Gerador::Emitente() {
    if (emitentes_.empty()) {
        for (size_t i = 0; i < std::size(kNomes); ++i) {
            const Local& l = kLocais[i % std::size(kLocais)];
            std::string raiz = Zeros(static_cast<uint64_t>(Entre(10000000, 99999999)), 8) + "0001";
            emitentes_.push_back({CompletarCnpj(raiz), std::string(kNomes[i]) + " Ltda",
                                  Zeros(static_cast<uint64_t>(Entre(100000000, 999999999)), 12), l.uf, l.cUF, l.cMun,
                                  l.xMun});
        }
    }
    return emitentes_[static_cast<size_t>(Entre(0, static_cast<int>(emitentes_.size()) - 1))];
}

// Counterparty with a fixed São Paulo location and a name from the CNPJ's first 8 characters, e.g.
// "Empresa 12345678".
Gerador::Empresa Gerador::Parte(const std::string& cnpj) {
    return {cnpj, "Empresa " + cnpj.substr(0, 8), "123456789012", "SP", "35", "3550308", "São Paulo"};
}

// The key is cUF (2), emission year and month (2+2), CNPJ (14), model (2), "001" (3), number (9),
// "1" (1) and 8 random digits, 43 in all, plus the DigitoChave check digit. Characters 35 to 42
// are thus the random cNF and 43 the cDV.
std::string Gerador::NovaChave(const std::string& cUF, Instante emissao, const std::string& cnpj, const char* modelo,
                               uint32_t numero) {
    const std::string data = DataHoraBrasilia(emissao); // AAAA-MM-...
    std::string base = cUF + data.substr(2, 2) + data.substr(5, 2) + cnpj + modelo + "001" + Zeros(numero, 9) + "1" +
                       Zeros(static_cast<uint64_t>(Entre(10000000, 99999999)), 8);
    return base + static_cast<char>('0' + DigitoChave(base));
}

// "1", cUF, the two-digit year and a ten-digit counter incremented under trava_, e.g. cUF "35" and
// the 12th protocol give 135, the year digits, 0000000012.
std::string Gerador::Protocolo(const std::string& cUF, Instante quando) {
    std::lock_guard trava(trava_);
    const std::string data = DataHoraBrasilia(quando);
    return "1" + cUF + data.substr(2, 2) + Zeros(++protocolo_, 10);
}

// Emission is 1 to 30 minutes before authorization. numero_ is shared with CTe, so NF-e and CT-e
// numbers interleave.
std::string Gerador::NFe(const std::string& destinatario, Instante autorizacao, std::string* chaveSaida) {
    const Empresa emit = Emitente();
    const Empresa dest = Parte(destinatario);
    const Instante emissao = autorizacao - std::chrono::minutes(Entre(1, 30));
    const uint32_t numero = ++numero_;
    const std::string chave = NovaChave(emit.cUF, emissao, emit.cnpj, "55", numero);

    Doc doc = NovoDocumento("nfeProc", kNsNFe, "4.00");
    xmlNode* proc = xmlDocGetRootElement(doc.get());
    xmlNode* nfe = Filho(proc, "NFe");
    xmlNode* inf = Filho(nfe, "infNFe");
    DefinirAtributo(inf, "versao", "4.00");
    DefinirAtributo(inf, "Id", "NFe" + chave);
    xmlNode* ide = Filho(inf, "ide");
    Filho(ide, "cUF", emit.cUF);
    // cNF and cDV are read back from the key so ide agrees with it.
    Filho(ide, "cNF", chave.substr(35, 8));
    Filho(ide, "natOp", "Venda de mercadoria");
    Filho(ide, "mod", "55");
    Filho(ide, "serie", "1");
    Filho(ide, "nNF", std::to_string(numero));
    Filho(ide, "dhEmi", DataHoraBrasilia(emissao));
    Filho(ide, "tpNF", "1");
    // Emitter and recipient in the same state give 1 here and CFOP 5102 below; otherwise 2 and
    // 6102.
    Filho(ide, "idDest", emit.uf == dest.uf ? "1" : "2");
    Filho(ide, "cMunFG", emit.cMun);
    Filho(ide, "tpImp", "1");
    Filho(ide, "tpEmis", "1");
    Filho(ide, "cDV", chave.substr(43));
    Filho(ide, "tpAmb", "1");
    Filho(ide, "finNFe", "1");
    Filho(ide, "indFinal", "0");
    Filho(ide, "indPres", "1");
    Filho(ide, "procEmi", "0");
    Filho(ide, "verProc", "sefaz-simulador 1.0");
    xmlNode* em = Filho(inf, "emit");
    Filho(em, "CNPJ", emit.cnpj);
    Filho(em, "xNome", emit.nome);
    Endereco(em, "enderEmit", emit.cMun, emit.xMun, emit.uf, false);
    Filho(em, "IE", emit.ie);
    Filho(em, "CRT", "3");
    xmlNode* de = Filho(inf, "dest");
    Filho(de, "CNPJ", dest.cnpj);
    Filho(de, "xNome", dest.nome);
    Endereco(de, "enderDest", dest.cMun, dest.xMun, dest.uf, false);
    Filho(de, "indIEDest", "1");
    Filho(de, "IE", dest.ie);

    int64_t vProd = 0, vICMS = 0, vPIS = 0, vCOFINS = 0;
    // Each of 1 to 5 items draws a product, a quantity of 1 to 40 and a unit price of 150 to
    // 250000 cents.
    const int itens = Entre(1, 5);
    for (int i = 1; i <= itens; ++i) {
        const size_t p = static_cast<size_t>(Entre(0, static_cast<int>(std::size(kProdutos)) - 1));
        const int64_t qtd = Entre(1, 40);
        const int64_t unit = Entre(150, 250000);
        const int64_t total = qtd * unit;
        // Taxes are truncated to whole cents per item, e.g. total 5997 gives ICMS 1079, PIS 98 and
        // COFINS 455. The totals sum these truncated values, so they match the items.
        const int64_t icms = total * 18 / 100, pis = total * 165 / 10000, cofins = total * 760 / 10000;
        vProd += total;
        vICMS += icms;
        vPIS += pis;
        vCOFINS += cofins;
        xmlNode* det = Filho(inf, "det");
        DefinirAtributo(det, "nItem", std::to_string(i));
        xmlNode* prod = Filho(det, "prod");
        Filho(prod, "cProd", Zeros(p + 1, 6));
        Filho(prod, "cEAN", "SEM GTIN");
        Filho(prod, "xProd", kProdutos[p]);
        Filho(prod, "NCM", kNcm[p]);
        Filho(prod, "CFOP", emit.uf == dest.uf ? "5102" : "6102");
        Filho(prod, "uCom", "UN");
        Filho(prod, "qCom", std::to_string(qtd) + ".0000");
        Filho(prod, "vUnCom", Dinheiro(unit));
        Filho(prod, "vProd", Dinheiro(total));
        Filho(prod, "cEANTrib", "SEM GTIN");
        Filho(prod, "uTrib", "UN");
        Filho(prod, "qTrib", std::to_string(qtd) + ".0000");
        Filho(prod, "vUnTrib", Dinheiro(unit));
        Filho(prod, "indTot", "1");
        xmlNode* imp = Filho(det, "imposto");
        xmlNode* icms00 = Filho(Filho(imp, "ICMS"), "ICMS00");
        Filho(icms00, "orig", "0");
        Filho(icms00, "CST", "00");
        Filho(icms00, "modBC", "3");
        Filho(icms00, "vBC", Dinheiro(total));
        Filho(icms00, "pICMS", "18.00");
        Filho(icms00, "vICMS", Dinheiro(icms));
        xmlNode* pisA = Filho(Filho(imp, "PIS"), "PISAliq");
        Filho(pisA, "CST", "01");
        Filho(pisA, "vBC", Dinheiro(total));
        Filho(pisA, "pPIS", "1.65");
        Filho(pisA, "vPIS", Dinheiro(pis));
        xmlNode* cofA = Filho(Filho(imp, "COFINS"), "COFINSAliq");
        Filho(cofA, "CST", "01");
        Filho(cofA, "vBC", Dinheiro(total));
        Filho(cofA, "pCOFINS", "7.60");
        Filho(cofA, "vCOFINS", Dinheiro(cofins));
    }
    xmlNode* tot = Filho(Filho(inf, "total"), "ICMSTot");
    // Elements are written in this array's order. vBC, vProd and vNF all equal the summed product
    // value because every other component is zero.
    const std::pair<const char*, int64_t> totais[] = {
        {"vBC", vProd}, {"vICMS", vICMS},     {"vICMSDeson", 0}, {"vFCP", 0},      {"vBCST", 0},
        {"vST", 0},     {"vFCPST", 0},        {"vFCPSTRet", 0},  {"vProd", vProd}, {"vFrete", 0},
        {"vSeg", 0},    {"vDesc", 0},         {"vII", 0},        {"vIPI", 0},      {"vIPIDevol", 0},
        {"vPIS", vPIS}, {"vCOFINS", vCOFINS}, {"vOutro", 0},     {"vNF", vProd}};
    for (const auto& [nome, valor] : totais)
        Filho(tot, nome, Dinheiro(valor));
    Filho(Filho(inf, "transp"), "modFrete", "9");
    xmlNode* detPag = Filho(Filho(inf, "pag"), "detPag");
    Filho(detPag, "tPag", "15");
    Filho(detPag, "vPag", Dinheiro(vProd));
    Filho(Filho(inf, "infAdic"), "infCpl", "Documento sintetico gerado pelo sefaz-simulador para testes");

    // infNFe is signed before protNFe exists. DigestValue is read afterwards, so digVal repeats
    // the digest of that signature.
    Assinador().Assinar(doc.get(), inf, nfe);
    const std::string digVal = Consulta(doc.get()).Valor("//ds:DigestValue");
    xmlNode* prot = Filho(proc, "protNFe");
    DefinirAtributo(prot, "versao", "4.00");
    xmlNode* ip = Filho(prot, "infProt");
    Filho(ip, "tpAmb", "1");
    Filho(ip, "verAplic", "SIM_4.0.0");
    Filho(ip, "chNFe", chave);
    Filho(ip, "dhRecbto", DataHoraBrasilia(autorizacao));
    Filho(ip, "nProt", Protocolo(emit.cUF, autorizacao));
    Filho(ip, "digVal", digVal);
    Filho(ip, "cStat", "100");
    Filho(ip, "xMotivo", "Autorizado o uso da NF-e");
    // The key is reported only when a pointer is given.
    if (chaveSaida)
        *chaveSaida = chave;
    return Serializar(doc.get());
}

std::string Gerador::CTe(const std::string& tomador, Instante autorizacao, std::string* chaveSaida) {
    const Empresa emit = Emitente();
    // Emitter and sender are drawn separately and can be the same company.
    const Empresa rem = Emitente();
    const Empresa dest = Parte(tomador);
    const Instante emissao = autorizacao - std::chrono::minutes(Entre(1, 30));
    const uint32_t numero = ++numero_;
    const std::string chave = NovaChave(emit.cUF, emissao, emit.cnpj, "57", numero);
    const int64_t frete = Entre(5000, 900000);
    // ICMS at 12 percent truncated to cents, e.g. frete 12345 gives 1481.
    const int64_t icms = frete * 12 / 100;

    Doc doc = NovoDocumento("cteProc", kNsCTe, "4.00");
    xmlNode* proc = xmlDocGetRootElement(doc.get());
    xmlNode* cte = Filho(proc, "CTe");
    xmlNode* inf = Filho(cte, "infCte");
    DefinirAtributo(inf, "versao", "4.00");
    DefinirAtributo(inf, "Id", "CTe" + chave);
    xmlNode* ide = Filho(inf, "ide");
    Filho(ide, "cUF", emit.cUF);
    Filho(ide, "cCT", chave.substr(35, 8));
    Filho(ide, "CFOP", emit.uf == dest.uf ? "5353" : "6353");
    Filho(ide, "natOp", "Prestacao de servico de transporte");
    Filho(ide, "mod", "57");
    Filho(ide, "serie", "1");
    Filho(ide, "nCT", std::to_string(numero));
    Filho(ide, "dhEmi", DataHoraBrasilia(emissao));
    Filho(ide, "tpImp", "1");
    Filho(ide, "tpEmis", "1");
    Filho(ide, "cDV", chave.substr(43));
    Filho(ide, "tpAmb", "1");
    Filho(ide, "tpCTe", "0");
    Filho(ide, "procEmi", "0");
    Filho(ide, "verProc", "sefaz-simulador 1.0");
    Filho(ide, "cMunEnv", emit.cMun);
    Filho(ide, "xMunEnv", emit.xMun);
    Filho(ide, "UFEnv", emit.uf);
    Filho(ide, "modal", "01");
    Filho(ide, "tpServ", "0");
    Filho(ide, "cMunIni", rem.cMun);
    Filho(ide, "xMunIni", rem.xMun);
    Filho(ide, "UFIni", rem.uf);
    Filho(ide, "cMunFim", dest.cMun);
    Filho(ide, "xMunFim", dest.xMun);
    Filho(ide, "UFFim", dest.uf);
    Filho(ide, "retira", "1");
    Filho(ide, "indIEToma", "1");
    Filho(Filho(ide, "toma3"), "toma", "3");
    xmlNode* em = Filho(inf, "emit");
    Filho(em, "CNPJ", emit.cnpj);
    Filho(em, "IE", emit.ie);
    Filho(em, "xNome", "Transportadora " + emit.nome);
    Endereco(em, "enderEmit", emit.cMun, emit.xMun, emit.uf, true);
    Filho(em, "CRT", "3");
    xmlNode* re = Filho(inf, "rem");
    Filho(re, "CNPJ", rem.cnpj);
    Filho(re, "IE", rem.ie);
    Filho(re, "xNome", rem.nome);
    Endereco(re, "enderReme", rem.cMun, rem.xMun, rem.uf, true);
    xmlNode* de = Filho(inf, "dest");
    Filho(de, "CNPJ", dest.cnpj);
    Filho(de, "IE", dest.ie);
    Filho(de, "xNome", dest.nome);
    Endereco(de, "enderDest", dest.cMun, dest.xMun, dest.uf, true);
    xmlNode* vp = Filho(inf, "vPrest");
    Filho(vp, "vTPrest", Dinheiro(frete));
    Filho(vp, "vRec", Dinheiro(frete));
    xmlNode* i00 = Filho(Filho(Filho(inf, "imp"), "ICMS"), "ICMS00");
    Filho(i00, "CST", "00");
    Filho(i00, "vBC", Dinheiro(frete));
    Filho(i00, "pICMS", "12.00");
    Filho(i00, "vICMS", Dinheiro(icms));
    xmlNode* norm = Filho(inf, "infCTeNorm");
    xmlNode* carga = Filho(norm, "infCarga");
    // Cargo value is twenty times the freight, e.g. frete 5000 gives "1000.00".
    Filho(carga, "vCarga", Dinheiro(frete * 20));
    Filho(carga, "proPred", kProdutos[static_cast<size_t>(Entre(0, 9))]);
    xmlNode* q = Filho(carga, "infQ");
    Filho(q, "cUnid", "01");
    Filho(q, "tpMed", "PESO BRUTO");
    Filho(q, "qCarga", std::to_string(Entre(10, 9000)) + ".0000");
    // The referenced NF-e key takes the sender's state code and CNPJ, the CT-e key's year and
    // month (characters 2 to 5), model 55, series 001 and the same number. This code builds it
    // only here and does not register it.
    const std::string base = rem.cUF + chave.substr(2, 4) + rem.cnpj + "55001" + Zeros(numero, 9) + "1" +
                             Zeros(static_cast<uint64_t>(Entre(10000000, 99999999)), 8);
    Filho(Filho(Filho(norm, "infDoc"), "infNFe"), "chave", base + static_cast<char>('0' + DigitoChave(base)));
    xmlNode* modal = Filho(norm, "infModal");
    DefinirAtributo(modal, "versaoModal", "4.00");
    Filho(Filho(modal, "rodo"), "RNTRC", Zeros(static_cast<uint64_t>(Entre(1, 99999999)), 8));

    // As in NFe, signing comes before protCTe and before reading DigestValue.
    Assinador().Assinar(doc.get(), inf, cte);
    const std::string digVal = Consulta(doc.get()).Valor("//ds:DigestValue");
    xmlNode* prot = Filho(proc, "protCTe");
    DefinirAtributo(prot, "versao", "4.00");
    xmlNode* ip = Filho(prot, "infProt");
    Filho(ip, "tpAmb", "1");
    Filho(ip, "verAplic", "SIM_4.0.0");
    Filho(ip, "chCTe", chave);
    Filho(ip, "dhRecbto", DataHoraBrasilia(autorizacao));
    Filho(ip, "nProt", Protocolo(emit.cUF, autorizacao));
    Filho(ip, "digVal", digVal);
    Filho(ip, "cStat", "100");
    Filho(ip, "xMotivo", "Autorizado o uso do CT-e");
    if (chaveSaida)
        *chaveSaida = chave;
    return Serializar(doc.get());
}

// Generates pedido.nfe NF-e and then pedido.cte CT-e, registering each at once. It then
// distributes them to pedido.cnpj in authorization-time order, with random NF-e cancellations, and
// returns the keys in generation order.
std::vector<std::string> Gerador::Gerar(const PedidoGeracao& pedido, Instante agora, Repositorio& repo) {
    struct Entrada {
        Instante quando;
        Servico servico;
        std::string chave;
        bool cancelamento;
    };
    std::vector<Entrada> fila;
    std::vector<std::string> chaves;
    // dias below 1 counts as one day. Each authorization falls 60 s to janela seconds before
    // agora, e.g. up to 259200 s for dias 3.
    const int janela = std::max(1, pedido.dias) * 86400;
    for (int i = 0; i < pedido.nfe + pedido.cte; ++i) {
        const bool ehNFe = i < pedido.nfe;
        const Instante aut = agora - std::chrono::seconds(Entre(60, janela));
        std::string chave;
        const std::string xml = ehNFe ? NFe(pedido.cnpj, aut, &chave) : CTe(pedido.cnpj, aut, &chave);
        // Registration comes first because the distribution loop reads completo and resumo back
        // from the repository.
        repo.RegistrarDocumento(AnalisarCompleto(xml), xml);
        chaves.push_back(chave);
        fila.push_back({aut, ehNFe ? Servico::NFe : Servico::CTe, chave, false});
        // A draw from 1 to 100 is compared with cancelamentosPorCento, so 0 never cancels; only
        // NF-e are cancelled.
        if (ehNFe && Entre(1, 100) <= pedido.cancelamentosPorCento) {
            // The cancellation falls 5 to 600 minutes after authorization but never after agora.
            // Since aut is at least 60 s before agora, it always sorts after its NF-e.
            const auto depois = std::min(agora, aut + std::chrono::minutes(Entre(5, 600)));
            fila.push_back({depois, Servico::NFe, chave, true});
        }
    }
    // stable_sort keeps generation order among entries with the same instant.
    std::stable_sort(fila.begin(), fila.end(), [](const Entrada& a, const Entrada& b) { return a.quando < b.quando; });
    for (const Entrada& e : fila) {
        // A CT-e goes out complete as procCTe, while an NF-e goes out only as resNFe. Its complete
        // form is distributed by Eventos after a releasing manifestation.
        if (e.servico == Servico::CTe) {
            Blob completo;
            repo.Ler(e.chave, [&](const Documento& d) { completo = d.completo; });
            repo.Distribuir(Servico::CTe, pedido.cnpj, "procCTe_v4.00.xsd", completo, e.chave + "-procCTe.xml");
        } else if (!e.cancelamento) {
            Blob resumo;
            repo.Ler(e.chave, [&](const Documento& d) { resumo = d.resumo; });
            repo.Distribuir(Servico::NFe, pedido.cnpj, "resNFe_v1.01.xsd", resumo, e.chave + "-resNFe.xml");
        } else {
            std::string xml;
            // Marks the stored NF-e cancelled and, inside the same Alterar, builds its resEvento
            // with a new protocol from the key's state code; it is then distributed as event
            // 110111.
            repo.Alterar(e.chave, [&](Documento& d) {
                d.cancelado = true;
                xml = ResumoCancelamento(d, e.quando, Protocolo(d.chave.substr(0, 2), e.quando));
            });
            repo.Distribuir(Servico::NFe, pedido.cnpj, "resEvento_v1.01.xsd", xml, e.chave + "-110111-resEvento.xml");
        }
    }
    return chaves;
}

} // namespace sefazsim
