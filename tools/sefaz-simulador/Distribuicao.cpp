// SPDX-License-Identifier: Apache-2.0
// Respostas retDistDFeInt no formato do Ambiente Nacional, com os textos sem acento do serviço.
#include "Distribuicao.h"

#include "Compressao.h"
#include "Identificacao.h"

#include <algorithm>
#include <charconv>

namespace sefazsim {

namespace {

using std::chrono::hours;

constexpr const char* kVerAplic = "1.7.6";
constexpr const char* k656Aguardar =
    "Rejeicao: Consumo Indevido (Deve ser aguardado 1 hora para efetuar nova solicitacao caso nao existam mais "
    "documentos a serem pesquisados. Tente apos 1 hora)";
constexpr const char* k656UltNsu =
    "Rejeicao: Consumo Indevido (Deve ser utilizado o ultNSU nas solicitacoes subsequentes. Tente apos 1 hora)";
constexpr const char* k656Limite =
    "Rejeicao: Consumo Indevido (Ultrapassado o limite de 20 consultas por NSU ou chave de acesso no periodo de "
    "uma hora. Tente apos 1 hora)";
constexpr size_t kLimiteConsultasHora = 20;
constexpr size_t kDocumentosPorResposta = 50;

// Left-pads with zeros to 15 digits; for example, 42 becomes "000000000000042". Numbers with more
// than 15 digits are returned unpadded.
std::string Nsu15(uint64_t n) {
    std::string t = std::to_string(n);
    return std::string(15 - std::min<size_t>(15, t.size()), '0') + t;
}

bool LerNsu(const std::string& t, uint64_t& n) {
    // Only exactly 15 decimal digits are accepted. Any 15-digit value fits in uint64_t, so
    // from_chars cannot overflow here.
    return t.size() == 15 && SoDigitos(t) && std::from_chars(t.data(), t.data() + t.size(), n).ec == std::errc{};
}

// raiz points into doc, and both move together into the response.
struct Resposta {
    Doc doc;
    xmlNode* raiz;
};

Resposta Iniciar(Servico s, const std::string& tpAmb, const std::string& cStat, const std::string& xMotivo,
                 Instante agora) {
    const bool nfe = s == Servico::NFe;
    // NF-e answers use version 1.01 and CT-e answers 1.00. The header children are added in a
    // fixed order, and Nsus and DocZips append after them.
    Doc doc = NovoDocumento("retDistDFeInt", nfe ? kNsNFe : kNsCTe, nfe ? "1.01" : "1.00");
    xmlNode* r = xmlDocGetRootElement(doc.get());
    Filho(r, "tpAmb", tpAmb);
    Filho(r, "verAplic", kVerAplic);
    Filho(r, "cStat", cStat);
    Filho(r, "xMotivo", xMotivo);
    Filho(r, "dhResp", DataHoraBrasilia(agora));
    return {std::move(doc), r};
}

void Nsus(xmlNode* r, uint64_t ult, uint64_t max) {
    Filho(r, "ultNSU", Nsu15(ult));
    Filho(r, "maxNSU", Nsu15(max));
}

/// Os docZip da resposta hostil: resumos de NF-e (CT-e completos no serviço do CT-e), cada um com
/// uma chave própria e um xNome que enche o documento até logo abaixo de 32 MB.
void DocZipsBomba(xmlNode* r, Servico s, uint64_t primeiroNsu) {
    constexpr int kQuantos = 100;
    // The padding count is kTamanho minus ini and fim, so each inflated document is exactly
    // kTamanho bytes.
    constexpr size_t kTamanho = 32u * 1024 * 1024 - 4096;
    xmlNode* lote = Filho(r, "loteDistDFeInt");
    const bool nfe = s == Servico::NFe;
    for (int n = 0; n < kQuantos; ++n) {
        std::string numero = std::to_string(n + 1);
        // The number is zero-padded to 9 digits, so the key, and with it ini, has the same length
        // for every n. Every call then asks for the same padding count and reuses the compressed
        // padding cached by GzipComEnchimento.
        numero.insert(0, 9 - numero.size(), '0');
        const std::string chave =
            std::string("3524011122233300018") + (nfe ? "155" : "157") + "001" + numero + "1" + "12345678" + "0";
        const std::string ini = nfe ? "<resNFe xmlns=\"" + std::string(kNsNFe) + "\" versao=\"1.01\"><chNFe>" + chave +
                                          "</chNFe><CNPJ>11222333000181</CNPJ><xNome>"
                                    : "<cteProc xmlns=\"" + std::string(kNsCTe) +
                                          "\" versao=\"4.00\"><CTe><infCte Id=\"CTe" + chave +
                                          "\" versao=\"4.00\"><emit><CNPJ>11222333000181</CNPJ><xNome>";
        const std::string fim =
            nfe ? "</xNome><vNF>1.00</vNF><cSitNFe>1</cSitNFe></resNFe>" : "</xNome></emit></infCte></CTe></cteProc>";
        const std::string gz = GzipComEnchimento(ini, 'A', kTamanho - ini.size() - fim.size(), fim);
        xmlNode* z = Filho(lote, "docZip", Base64(gz));
        // NSUs run consecutively from primeiroNsu, and the schema is fixed per service.
        DefinirAtributo(z, "NSU", Nsu15(primeiroNsu + static_cast<uint64_t>(n)));
        DefinirAtributo(z, "schema", nfe ? "resNFe_v1.01.xsd" : "procCTe_v4.00.xsd");
    }
}

void DocZips(xmlNode* r, const std::vector<ItemDistribuicao>& itens, const OpcoesDocZip& op, Servico s) {
    // In bomba mode the real items are replaced entirely; only the first item's NSU is used, as
    // the starting number.
    if (op.bomba)
        return DocZipsBomba(r, s, itens.empty() ? 1 : itens.front().nsu);
    if (itens.empty())
        return;
    xmlNode* lote = Filho(r, "loteDistDFeInt");
    bool primeiro = true;
    for (const auto& i : itens) {
        // Works on a copy, so the gzip stored in the repository is never altered.
        std::string gz = *i.gz;
        if (primeiro && op.corromperCrc && gz.size() >= 8) {
            // Inverts the four bytes before the final four, which is the trailer CRC field. Only
            // the first document is changed, so its decompression fails the CRC check.
            for (size_t k = gz.size() - 8; k < gz.size() - 4; ++k)
                gz[k] = static_cast<char>(~gz[k]);
        }
        xmlNode* z = Filho(lote, "docZip", Base64(gz));
        DefinirAtributo(z, "NSU", Nsu15(i.nsu));
        DefinirAtributo(z, "schema", primeiro && op.schemaDesconhecido ? "resDocDesconhecido_v9.99.xsd" : i.schema);
        primeiro = false;
    }
}

} // namespace

Distribuicao::Distribuicao(Repositorio& repo, Esquemas& esquemas, std::string tpAmb)
    : repo_(repo), esquemas_(esquemas), tpAmb_(std::move(tpAmb)) {}

Atendimento Distribuicao::Atender(Servico s, xmlNode* dist, const std::string& cnpjCertificado, Instante agora,
                                  OpcoesDocZip opcoes) {
    const bool nfe = s == Servico::NFe;
    Atendimento at;
    // Each return path calls responder exactly once. It moves the response document and at itself
    // out.
    const auto responder = [&](Resposta&& r, const std::string& cStat) {
        at.mensagem = std::move(r.doc);
        at.cStat = cStat;
        return std::move(at);
    };
    const auto rejeitar = [&](const std::string& cStat, const std::string& xMotivo) {
        return responder(Iniciar(s, tpAmb_, cStat, xMotivo, agora), cStat);
    };

    // Esquema: a mensagem isolada, como o serviço a recebe.
    Doc copia = CopiarComoDocumento(dist);
    xmlNode* raiz = xmlDocGetRootElement(copia.get());
    Consulta q(copia.get());
    const char* ns = nfe ? "nfe" : "cte";
    const std::string p = std::string(ns) + ":";
    const auto valor = [&](const std::string& caminho) { return q.Valor(caminho.c_str(), raiz); };
    const std::string arquivoEsquema = nfe ? "distDFeInt_v1.01.xsd" : "distDFeInt_v1.00.xsd";
    // When no schemas are configured, or the file is missing, XSD validation is skipped. The
    // checks below still enforce the namespace, root name and version.
    if (esquemas_.Configurado() && esquemas_.Achar(arquivoEsquema)) {
        const std::string erro = esquemas_.Validar(copia.get(), arquivoEsquema, nfe ? "" : "dist-v1.00");
        if (!erro.empty())
            return rejeitar("215", "Rejeicao: Falha no schema XML. " + erro);
    }
    // As mesmas regras do esquema que decidem o atendimento, também sem os arquivos.
    const bool nsOk = Namespace(raiz) == (nfe ? kNsNFe : kNsCTe) && Nome(raiz) == "distDFeInt";
    if (!nsOk || Atributo(raiz, "versao") != (nfe ? "1.01" : "1.00"))
        return rejeitar("215", "Rejeicao: Falha no schema XML. Elemento distDFeInt ou versao invalidos");
    at.cnpj = valor(p + "CNPJ");
    const std::string chave = valor(p + (nfe ? "consChNFe/nfe:chNFe" : "consChCTe/cte:chCTe"));
    const std::string ultTexto = valor(p + "distNSU/" + p + "ultNSU");
    const std::string nsuTexto = valor(p + "consNSU/" + p + "NSU");
    // The first of the three alternatives present chooses the query kind, and at.consulta keeps
    // its local name.
    xmlNode* escolha = q.No((p + "distNSU|" + p + "consNSU|" + p + (nfe ? "consChNFe" : "consChCTe")).c_str(), raiz);
    at.consulta = escolha ? Nome(escolha) : "";
    if (at.cnpj.size() != 14 || !SoDigitos(at.cnpj) || !escolha)
        return rejeitar("215", "Rejeicao: Falha no schema XML. Interessado ou tipo de consulta ausente");
    if (valor(p + "tpAmb") != tpAmb_)
        return rejeitar("252", "Rejeicao: Ambiente informado diverge do Ambiente de recebimento");
    // Only the first 8 digits, the CNPJ base, are compared. A certificate CNPJ that is not 14
    // characters long is always rejected.
    if (cnpjCertificado.size() != 14 || at.cnpj.substr(0, 8) != cnpjCertificado.substr(0, 8))
        return rejeitar("593", "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital");

    // Pending items are released for the current time before EmEspera is asked about the key.
    repo_.LiberarPendentes(agora);
    const bool emEspera = nfe && !chave.empty() && repo_.EmEspera(chave, at.cnpj);
    // The lock is held until return, including the repository calls, because Consumo entries are
    // shared per (service, CNPJ) pair.
    std::lock_guard trava(trava_);
    Consumo& c = consumo_[{s, at.cnpj}];
    // With consumoLivre_ the counters are reset on every request, so no 656 limit is ever reached.
    if (consumoLivre_)
        c = Consumo{};
    const auto consumoIndevido = [&](const char* texto) {
        Resposta r = Iniciar(s, tpAmb_, "656", texto, agora);
        // A 656 answer echoes the last NSU returned, or 0 if none, and always reports maxNSU as 0.
        Nsus(r.raiz, c.ultimoRetornado.value_or(0), 0);
        return responder(std::move(r), "656");
    };

    if (at.consulta == "distNSU") {
        uint64_t ult = 0;
        if (!LerNsu(ultTexto, ult))
            return rejeitar("215", "Rejeicao: Falha no schema XML. ultNSU invalido");
        // Any distNSU during the block extends it by another hour and repeats the stored reason.
        if (agora < c.esperaAte) {
            c.esperaAte = agora + hours(1); // pedir durante o bloqueio recomeça a hora
            return consumoIndevido(c.motivoEspera.c_str());
        }
        // After the first successful page, ultNSU must equal the last value returned. For example,
        // if the last page ended at 50, asking from 40 blocks distNSU for an hour.
        if (c.ultimoRetornado && ult != *c.ultimoRetornado) {
            c.esperaAte = agora + hours(1);
            c.motivoEspera = k656UltNsu;
            return consumoIndevido(k656UltNsu);
        }
        const Repositorio::Pagina pag = repo_.Depois(s, at.cnpj, ult, kDocumentosPorResposta);
        // This check comes before ultimoRetornado is updated, so a 589 leaves the position
        // unchanged.
        if (ult > pag.maxNsu) {
            Resposta r = Iniciar(s, tpAmb_, "589",
                                 "Rejeicao: Numero do NSU informado superior ao maior NSU da base de dados do Ambiente "
                                 "Nacional",
                                 agora);
            Nsus(r.raiz, pag.maxNsu, pag.maxNsu);
            return responder(std::move(r), "589");
        }
        const uint64_t novoUlt = pag.itens.empty() ? ult : pag.itens.back().nsu;
        c.ultimoRetornado = novoUlt;
        // Reaching maxNsu still delivers this page, but it starts the one-hour wait. For example,
        // with ult 0 and maxNsu 30, all 30 items come back and a repeat within the hour gets 656.
        if (novoUlt == pag.maxNsu) {
            c.esperaAte = agora + hours(1);
            c.motivoEspera = k656Aguardar;
        }
        if (pag.itens.empty()) {
            Resposta r = Iniciar(s, tpAmb_, "137", "Nenhum documento localizado", agora);
            Nsus(r.raiz, novoUlt, pag.maxNsu);
            return responder(std::move(r), "137");
        }
        Resposta r = Iniciar(s, tpAmb_, "138", "Documento(s) localizado(s)", agora);
        Nsus(r.raiz, novoUlt, pag.maxNsu);
        DocZips(r.raiz, pag.itens, opcoes, s);
        return responder(std::move(r), "138");
    }

    // consNSU e consulta por chave: no máximo 20 por hora.
    while (!c.consultas.empty() && c.consultas.front() <= agora - hours(1))
        c.consultas.pop_front();
    // The window slides: timestamps older than one hour were dropped above. A 21st query within
    // the hour, or any query during a block, blocks for another hour. distNSU never counts toward
    // this limit.
    if (agora < c.bloqueioConsultasAte || c.consultas.size() >= kLimiteConsultasHora) {
        c.bloqueioConsultasAte = agora + hours(1);
        return consumoIndevido(k656Limite);
    }
    // The query is counted before its NSU or key is validated, so invalid requests also use up the
    // quota.
    c.consultas.push_back(agora);

    if (at.consulta == "consNSU") {
        uint64_t nsu = 0;
        if (!LerNsu(nsuTexto, nsu))
            return rejeitar("215", "Rejeicao: Falha no schema XML. NSU invalido");
        const uint64_t max = repo_.MaxNsu(s, at.cnpj);
        if (nsu > max) {
            Resposta r = Iniciar(s, tpAmb_, "589",
                                 "Rejeicao: Numero do NSU informado superior ao maior NSU da base de dados do Ambiente "
                                 "Nacional",
                                 agora);
            Nsus(r.raiz, max, max);
            return responder(std::move(r), "589");
        }
        const auto item = repo_.PorNsu(s, at.cnpj, nsu);
        Resposta r = Iniciar(s, tpAmb_, item ? "138" : "137",
                             item ? "Documento localizado" : "Nenhum documento localizado", agora);
        // The requested NSU is echoed as ultNSU. A value at or below max that has no document gets
        // 137, not 589.
        Nsus(r.raiz, nsu, max);
        if (item)
            DocZips(r.raiz, {*item}, opcoes, s);
        return responder(std::move(r), item ? "138" : "137");
    }

    // Consulta pela chave de acesso.
    if (!ChaveValida(chave))
        return rejeitar("236", "Rejeicao: Chave de Acesso invalida");
    bool achou = false, ator = false, completo = false, vencido = false;
    ItemDistribuicao item;
    repo_.Ler(chave, [&](const Documento& d) {
        if (d.servico != s)
            return;
        achou = true;
        ator = std::find(d.atores.begin(), d.atores.end(), at.cnpj) != d.atores.end();
        vencido = agora - d.autorizacao > hours(24 * 90);
        // O documento completo só é liberado ao emitente ou depois da manifestação do destinatário.
        completo = !nfe || d.emitente == at.cnpj;
        for (const auto& e : d.eventos)
            if (e.cnpj == at.cnpj && (e.tpEvento == "210200" || e.tpEvento == "210210" || e.tpEvento == "210240"))
                completo = !emEspera;
        // When no summary is stored, the full document is sent even if completo is false.
        item.gz = completo || !d.resumo ? d.completo : d.resumo;
        item.schema = !nfe ? "procCTe_v4.00.xsd" : completo ? "procNFe_v4.00.xsd" : "resNFe_v1.01.xsd";
    });
    // The rejections are checked in this order: not found (137), then not an actor (640), then
    // older than 90 days (632).
    if (!achou)
        return rejeitar("137", "Nenhum documento localizado");
    if (!ator)
        return rejeitar("640",
                        std::string("Rejeicao: CNPJ/CPF do interessado nao possui permissao para consultar esta ") +
                            (nfe ? "NF-e" : "CT-e"));
    if (vencido)
        return rejeitar("632", std::string("Rejeicao: Solicitacao fora de prazo, a ") + (nfe ? "NF-e" : "CT-e") +
                                   " nao esta mais disponivel para download");
    // The NSU is looked up by the kind of document being delivered, which is the full process or
    // the summary.
    item.nsu = repo_.NsuDaChave(s, at.cnpj, chave, completo ? (nfe ? "procNFe" : "procCTe") : "resNFe");
    Resposta r = Iniciar(s, tpAmb_, "138", "Documento localizado", agora);
    DocZips(r.raiz, {item}, opcoes, s);
    return responder(std::move(r), "138");
}

} // namespace sefazsim
