// SPDX-License-Identifier: Apache-2.0
// Validação (esquema, assinatura, autor, prazos, duplicidade) e registro dos eventos.
#include "Eventos.h"

#include "Identificacao.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace sefazsim {

namespace {

using std::chrono::hours;

// Application version written in every NF-e event response, both at lot level and in each
// retEvento.
constexpr const char* kVerAplicAN = "AN_1.5.0";

// cStat and message of a rejection; an empty optional means the event passed that check.
struct Rejeicao {
    std::string cStat, xMotivo;
};

// The four tpEvento values this NF-e service accepts, with the xEvento text echoed in each
// retEvento. Any other type rejects the whole lot.
const std::map<std::string, std::string>& DescricoesNFe() {
    static const std::map<std::string, std::string> d = {{"210200", "Confirmacao da Operacao"},
                                                         {"210210", "Ciencia da Operacao"},
                                                         {"210220", "Desconhecimento da Operacao"},
                                                         {"210240", "Operacao nao Realizada"}};
    return d;
}

// Two-digit zero-padded sequence used in file names, e.g. 3 becomes "03".
std::string Seq2(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// The signature situation decides first. A valid signature still fails with 213 unless both CNPJs
// have 14 characters and share the first 8, e.g. 12345678000190 and 12345678000271 pass.
std::optional<Rejeicao> RejeicaoAssinatura(const ResultadoAssinatura& a, const std::string& cnpjAutor) {
    switch (a.situacao) {
    case ResultadoAssinatura::ForaDoPadrao:
        return Rejeicao{"298", "Rejeicao: Assinatura difere do padrao do Sistema"};
    case ResultadoAssinatura::Difere:
        return Rejeicao{"297", "Rejeicao: Assinatura difere do calculado"};
    case ResultadoAssinatura::CertificadoInvalido:
        return Rejeicao{"290", "Rejeicao: Certificado Assinatura invalido"};
    case ResultadoAssinatura::Valida:
        break;
    }
    if (a.cnpjCertificado.size() != 14 || cnpjAutor.size() != 14 ||
        a.cnpjCertificado.substr(0, 8) != cnpjAutor.substr(0, 8))
        return Rejeicao{"213", "Rejeicao: CNPJ-Base do Autor difere do CNPJ-Base do Certificado Digital"};
    return std::nullopt;
}

/// Filho elemento de nome local `nome`, ou nullptr.
xmlNode* FilhoChamado(xmlNode* pai, const char* nome) {
    for (xmlNode* c = PrimeiroFilho(pai); c; c = xmlNextElementSibling(c))
        if (Nome(c) == nome)
            return c;
    return nullptr;
}

std::string ValorFilho(xmlNode* pai, const char* nome) {
    return Texto(FilhoChamado(pai, nome));
}

} // namespace

// Maps the two-digit state code at the start of a key to its sigla, e.g. "41" gives "PR"; unknown
// codes give "".
std::string UFdoCodigo(const std::string& codigo) {
    static const std::map<std::string, std::string> m = {
        {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"}, {"17", "TO"},
        {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"}, {"26", "PE"}, {"27", "AL"},
        {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"}, {"33", "RJ"}, {"35", "SP"}, {"41", "PR"},
        {"42", "SC"}, {"43", "RS"}, {"50", "MS"}, {"51", "MT"}, {"52", "GO"}, {"53", "DF"}};
    auto it = m.find(codigo);
    return it == m.end() ? "" : it->second;
}

// Examples: "SP" stays "SP", "PE" gives "SVSP", "BA" gives "SVRS", and "" stays "", so an unknown
// state matches no named path.
std::string AutorizadoraCTe(const std::string& uf) {
    if (uf == "MG" || uf == "MS" || uf == "MT" || uf == "PR" || uf == "RS" || uf == "SP")
        return uf;
    if (uf == "AP" || uf == "PE" || uf == "RR")
        return "SVSP";
    return uf.empty() ? "" : "SVRS";
}

Eventos::Eventos(Repositorio& repo, Esquemas& esquemas, VerificadorAssinatura& verificador, std::string tpAmb)
    : repo_(repo), esquemas_(esquemas), verificador_(verificador), tpAmb_(std::move(tpAmb)) {}

// Snapshot taken under the lock, one line per recorded event in arrival order: key, tpEvento, nSeq
// and cStat separated by tabs.
std::string Eventos::Recebidos() {
    std::lock_guard trava(trava_);
    std::string s;
    for (const Recebido& r : recebidos_)
        s += r.chave + '\t' + r.tpEvento + '\t' + std::to_string(r.nSeq) + '\t' + r.cStat + '\n';
    return s;
}

// Builds prefix, then the two-digit year of agora in Brasília time, then a ten-digit counter
// shared by NF-e and CT-e events. The counter is incremented while the caller holds trava_; e.g.
// prefix "891" and the 7th protocol give 891, the year digits, 0000000007.
std::string Eventos::NovoProtocolo(const std::string& prefixo, Instante agora) {
    char b[32];
    const std::string ano = DataHoraBrasilia(agora).substr(2, 2);
    std::snprintf(b, sizeof b, "%s%s%010llu", prefixo.c_str(), ano.c_str(),
                  static_cast<unsigned long long>(++sequencia_));
    return b;
}

// Processes the whole lot under one lock. Lot-level failures answer 215 with no retEvento.
// Otherwise the lot gets 128 and each event its own retEvento with 135 or its rejection.
Atendimento Eventos::AtenderNFe(xmlNode* envEvento, const std::string& cnpjCertificado, Instante agora) {
    std::lock_guard trava(trava_);
    Atendimento at;
    at.consulta = "envEvento";
    // Works on a standalone copy so the lot can be validated as a document; the evento nodes
    // collected below point into this copy.
    Doc lote = CopiarComoDocumento(envEvento);
    xmlNode* raiz = xmlDocGetRootElement(lote.get());
    const std::string idLote = ValorFilho(raiz, "idLote");

    Doc resp = NovoDocumento("retEnvEvento", kNsNFe, "1.00");
    xmlNode* r = xmlDocGetRootElement(resp.get());
    Filho(r, "idLote", idLote);
    Filho(r, "tpAmb", tpAmb_);
    Filho(r, "verAplic", kVerAplicAN);
    Filho(r, "cOrgao", "91");
    // Writes the lot status and moves resp and at out, so it is only used as the value returned.
    const auto rejeitarLote = [&](const std::string& cStat, const std::string& xMotivo) {
        Filho(r, "cStat", cStat);
        Filho(r, "xMotivo", xMotivo);
        at.cStat = cStat;
        at.mensagem = std::move(resp);
        return std::move(at);
    };

    // Esquema da mensagem e de cada detalhe; o mesmo limite da justificativa também sem os arquivos.
    if (Nome(raiz) != "envEvento" || Namespace(raiz) != kNsNFe || Atributo(raiz, "versao") != "1.00")
        return rejeitarLote("215", "Rejeicao: Falha no schema XML. Elemento envEvento ou versao invalidos");
    // Schema validation runs only when schemas are configured and the file is found; otherwise
    // only the manual checks below apply.
    if (esquemas_.Configurado() && esquemas_.Achar("envEvento_v1.00.xsd")) {
        const std::string erro = esquemas_.Validar(lote.get(), "envEvento_v1.00.xsd");
        if (!erro.empty())
            return rejeitarLote("215", "Rejeicao: Falha no schema XML. " + erro);
    }
    std::vector<xmlNode*> eventos;
    for (xmlNode* c = PrimeiroFilho(raiz); c; c = xmlNextElementSibling(c))
        if (Nome(c) == "evento")
            eventos.push_back(c);
    if (eventos.empty() || eventos.size() > 20)
        return rejeitarLote("215", "Rejeicao: Falha no schema XML. Lote deve ter de 1 a 20 eventos");
    // Every event is checked for type and justification before any is registered, so one bad event
    // rejects the lot and nothing is stored.
    for (xmlNode* ev : eventos) {
        xmlNode* inf = FilhoChamado(ev, "infEvento");
        const std::string tp = ValorFilho(inf, "tpEvento");
        if (!DescricoesNFe().count(tp))
            return rejeitarLote("215", "Rejeicao: Falha no schema XML. Tipo de evento nao aceito neste servico: " + tp);
        xmlNode* det = FilhoChamado(inf, "detEvento");
        const std::string xJust = ValorFilho(det, "xJust");
        // Only 210240 requires xJust, 15 to 255 bytes long; the size counts bytes, so accented
        // characters count more than once.
        if (tp == "210240" && (xJust.size() < 15 || xJust.size() > 255))
            return rejeitarLote("215", "Rejeicao: Falha no schema XML. xJust deve ter de 15 a 255 caracteres");
        const std::string esquemaDetalhe = "e" + tp + "_v1.00.xsd";
        // The detail schema, e.g. e210240_v1.00.xsd, validates a new detEvento root holding the
        // original's element children and its versao attribute.
        if (det && esquemas_.Configurado() && esquemas_.Achar(esquemaDetalhe)) {
            Doc d = NovoDocumento("detEvento", kNsNFe, Atributo(det, "versao").c_str());
            xmlNode* dr = xmlDocGetRootElement(d.get());
            for (xmlNode* c = det->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE)
                    Enxertar(dr, c);
            const std::string erro = esquemas_.Validar(d.get(), esquemaDetalhe);
            if (!erro.empty())
                return rejeitarLote("215", "Rejeicao: Falha no schema XML. " + erro);
        }
    }

    Filho(r, "cStat", "128");
    Filho(r, "xMotivo", "Lote de evento processado");
    at.cStat = "128";
    for (xmlNode* ev : eventos) {
        // Each event gets its own document so the signature is verified over it alone and it can
        // be grafted whole into procEventoNFe.
        Doc evDoc = CopiarComoDocumento(ev);
        xmlNode* evRaiz = xmlDocGetRootElement(evDoc.get());
        xmlNode* inf = FilhoChamado(evRaiz, "infEvento");
        const std::string cnpj = ValorFilho(inf, "CNPJ");
        const std::string chave = ValorFilho(inf, "chNFe");
        const std::string tp = ValorFilho(inf, "tpEvento");
        // atoi gives 0 for a missing or non-numeric nSeqEvento, which the sequence check rejects
        // with 594.
        const int nSeq = std::atoi(ValorFilho(inf, "nSeqEvento").c_str());
        if (at.cnpj.empty())
            at.cnpj = cnpj;

        // Each later check is skipped once rej is set, so the reported cStat is the first failure
        // in this order: signature, cOrgao, tpAmb, key, existence, author, duplicate, sequence,
        // deadline.
        std::optional<Rejeicao> rej = RejeicaoAssinatura(verificador_.Verificar(evDoc.get(), evRaiz), cnpj);
        std::string cnpjDest;
        Instante autorizacao{};
        bool existe = false;
        std::vector<EventoRegistrado> anteriores;
        Blob completo;
        // The stored document is read fresh per event, so an event registered earlier in the same
        // lot is already in anteriores. Two identical events in one lot yield 135 then 573.
        repo_.Ler(chave, [&](const Documento& d) {
            if (d.servico != Servico::NFe)
                return;
            existe = true;
            cnpjDest = d.interessado;
            autorizacao = d.autorizacao;
            anteriores = d.eventos;
            completo = d.completo;
        });
        if (!rej && ValorFilho(inf, "cOrgao") != "91")
            rej = Rejeicao{"250", "Rejeicao: UF diverge da UF autorizadora"};
        if (!rej && ValorFilho(inf, "tpAmb") != tpAmb_)
            rej = Rejeicao{"252", "Rejeicao: Ambiente informado diverge do Ambiente de recebimento"};
        if (!rej && !ChaveValida(chave))
            rej = Rejeicao{"236", "Rejeicao: Chave de Acesso invalida"};
        if (!rej && !existe)
            rej = Rejeicao{"494", "Rejeicao: Chave de Acesso inexistente"};
        // Only the CNPJ the NF-e was stored for may manifest.
        if (!rej && cnpj != cnpjDest)
            rej = Rejeicao{"574", "Rejeicao: O autor do evento diverge do destinatario da NF-e"};
        if (!rej && std::any_of(anteriores.begin(), anteriores.end(),
                                [&](const EventoRegistrado& e) { return e.tpEvento == tp && e.nSeqEvento == nSeq; }))
            rej = Rejeicao{"573", "Rejeicao: Duplicidade de evento"};
        // Cada evento conclusivo pode ser enviado duas vezes (vale o último); a Ciência, uma.
        const bool conclusivo = tp == "210200" || tp == "210220" || tp == "210240";
        // Ciência (210210) accepts only nSeq 1; the conclusive types accept 1 or 2, and 0 or 3 get
        // 594.
        if (!rej && (nSeq < 1 || nSeq > (conclusivo ? 2 : 1)))
            rej = Rejeicao{"594", "Rejeicao: O numero de sequencia do evento informado e maior que o permitido"};
        // A sequência 2 de um conclusivo segue um conclusivo já registrado (de qualquer dos três).
        if (!rej && nSeq > 1 && std::none_of(anteriores.begin(), anteriores.end(), [&](const EventoRegistrado& e) {
                const bool anteriorConclusivo =
                    e.tpEvento == "210200" || e.tpEvento == "210220" || e.tpEvento == "210240";
                return anteriorConclusivo && e.nSeqEvento == nSeq - 1;
            }))
            rej = Rejeicao{"594", "Rejeicao: O numero de sequencia do evento informado e maior que o permitido"};
        // autorizacao is only compared for existing documents, since a missing one already failed
        // with 494. Ciência allows 240 hours, the other types 180 days from authorization.
        if (!rej && tp == "210210" && agora - autorizacao > hours(24 * 10))
            rej = Rejeicao{"596", "Rejeicao: Evento apresentado apos o prazo permitido para o evento: [10 dias]"};
        if (!rej && tp != "210210" && agora - autorizacao > hours(24 * 180))
            rej = Rejeicao{"596", "Rejeicao: Evento apresentado apos o prazo permitido para o evento: [6 meses]"};

        xmlNode* re = Filho(r, "retEvento");
        DefinirAtributo(re, "versao", "1.00");
        xmlNode* ri = Filho(re, "infEvento");
        // Only accepted events consume a protocol number.
        const std::string nProt = rej ? "" : NovoProtocolo("891", agora);
        if (!rej)
            DefinirAtributo(ri, "Id", "ID" + nProt);
        Filho(ri, "tpAmb", tpAmb_);
        Filho(ri, "verAplic", kVerAplicAN);
        Filho(ri, "cOrgao", "91");
        Filho(ri, "cStat", rej ? rej->cStat : "135");
        // Every event of an accepted lot is recorded, rejected ones included; lots rejected as a
        // whole record nothing.
        recebidos_.push_back({chave, tp, rej ? rej->cStat : "135", nSeq});
        Filho(ri, "xMotivo", rej ? rej->xMotivo : "Evento registrado e vinculado a NF-e");
        Filho(ri, "chNFe", chave);
        Filho(ri, "tpEvento", tp);
        Filho(ri, "xEvento", DescricoesNFe().at(tp));
        Filho(ri, "nSeqEvento", std::to_string(nSeq));
        if (!cnpjDest.empty())
            Filho(ri, "CNPJDest", cnpjDest);
        Filho(ri, "dhRegEvento", DataHoraBrasilia(agora));
        // Rejected events stop here: no nProt, nothing stored, nothing distributed.
        if (rej)
            continue;
        Filho(ri, "nProt", nProt);

        // Registrado: o procEventoNFe entra na distribuição do autor e libera o documento completo.
        Doc proc = NovoDocumento("procEventoNFe", kNsNFe, "1.00");
        xmlNode* pr = xmlDocGetRootElement(proc.get());
        Enxertar(pr, evRaiz);
        xmlNode* pre = Filho(pr, "retEvento");
        DefinirAtributo(pre, "versao", "1.00");
        Enxertar(pre, ri);
        // This stored entry is what later duplicate (573) and sequence-2 checks read.
        repo_.Alterar(chave, [&](Documento& d) { d.eventos.push_back({tp, nSeq, cnpj, nProt}); });
        // E.g. type 210200 with sequence 1 is distributed as the key followed by
        // "-210200-01-procEventoNFe.xml".
        repo_.Distribuir(Servico::NFe, cnpj, "procEventoNFe_v1.00.xsd", Serializar(proc.get()),
                         chave + "-" + tp + "-" + Seq2(nSeq) + "-procEventoNFe.xml");
        // 210220 releases nothing. The other three either schedule the full procNFe after the
        // configured delay, or distribute it at once only while NsuDaChave reports 0 for it.
        const bool libera = tp == "210200" || tp == "210210" || tp == "210240";
        // A autoridade libera o documento completo num NSU posterior, às vezes dias depois.
        if (libera && atrasoLiberacao_ > 0)
            repo_.AgendarLiberacao(chave, cnpj, agora + std::chrono::seconds(atrasoLiberacao_), !liberacaoSemNsu_);
        else if (libera && repo_.NsuDaChave(Servico::NFe, cnpj, chave, "procNFe") == 0)
            repo_.Distribuir(Servico::NFe, cnpj, "procNFe_v4.00.xsd", completo, chave + "-procNFe.xml");
    }
    (void)cnpjCertificado; // o transporte já exigiu certificado; vale o da assinatura
    // at.cStat stays 128 for a processed lot whatever each event's outcome.
    at.mensagem = std::move(resp);
    return at;
}

// Handles one eventoCTe under the lock. Every outcome, including 215, is a retEventoCTe with one
// infEvento and is recorded in recebidos_.
Atendimento Eventos::AtenderCTe(xmlNode* eventoCTe, const std::string& autorizadora, const std::string& versao,
                                const std::string& cnpjCertificado, Instante agora) {
    std::lock_guard trava(trava_);
    Atendimento at;
    at.consulta = "eventoCTe";
    Doc evDoc = CopiarComoDocumento(eventoCTe);
    xmlNode* raiz = xmlDocGetRootElement(evDoc.get());
    xmlNode* inf = FilhoChamado(raiz, "infEvento");
    const std::string chave = ValorFilho(inf, "chCTe");
    const std::string tp = ValorFilho(inf, "tpEvento");
    const std::string cnpj = ValorFilho(inf, "CNPJ");
    const int nSeq = std::atoi(ValorFilho(inf, "nSeqEvento").c_str());
    at.cnpj = cnpj;

    std::optional<Rejeicao> rej;
    // A wrong root, a wrong namespace or a missing infEvento gives 215; a versao different from
    // the path's gives 239.
    if (Nome(raiz) != "eventoCTe" || Namespace(raiz) != kNsCTe || !inf)
        rej = Rejeicao{"215", "Rejeicao: Falha no schema XML. Elemento eventoCTe invalido"};
    else if (Atributo(raiz, "versao") != versao)
        rej = Rejeicao{"239", "Rejeicao: Cabecalho - Versao do arquivo XML nao suportada"};
    // Validar looks first in the "v3.00" or "v4.00" subfolder matching the path, and caches per
    // subfolder.
    const std::string subpasta = "v" + versao;
    if (!rej && esquemas_.Configurado() && esquemas_.Achar("eventoCTe_v" + versao + ".xsd")) {
        std::string erro = esquemas_.Validar(evDoc.get(), "eventoCTe_v" + versao + ".xsd", subpasta);
        // evPrestDesacordo is validated as its own document only when the main schema passed and
        // tpEvento is 610110.
        xmlNode* det = FilhoChamado(FilhoChamado(inf, "detEvento"), "evPrestDesacordo");
        if (erro.empty() && tp == "610110" && det) {
            Doc d = CopiarComoDocumento(det);
            erro = esquemas_.Validar(d.get(), "evPrestDesacordo_v" + versao + ".xsd", subpasta);
        }
        if (!erro.empty())
            rej = Rejeicao{"215", "Rejeicao: Falha no schema XML. " + erro};
    }
    const std::string xObs = ValorFilho(FilhoChamado(FilhoChamado(inf, "detEvento"), "evPrestDesacordo"), "xObs");
    // 610110 is the only type accepted, and xObs must have 15 to 255 bytes even without schema
    // files; an absent xObs is empty and fails.
    if (!rej && tp != "610110")
        rej = Rejeicao{"215", "Rejeicao: Falha no schema XML. Tipo de evento nao aceito: " + tp};
    if (!rej && (xObs.size() < 15 || xObs.size() > 255))
        rej = Rejeicao{"215", "Rejeicao: Falha no schema XML. xObs deve ter de 15 a 255 caracteres"};
    // The signature is checked only after the structural checks, not first as in the NF-e lot.
    if (!rej)
        rej = RejeicaoAssinatura(verificador_.Verificar(evDoc.get(), raiz), cnpj);
    // uf is "" when the key is not 44 characters or its code is unknown.
    const std::string uf = chave.size() == 44 ? UFdoCodigo(chave.substr(0, 2)) : "";
    if (!rej && ValorFilho(inf, "tpAmb") != tpAmb_)
        rej = Rejeicao{"252", "Rejeicao: Ambiente informado diverge do Ambiente de recebimento"};
    if (!rej && !ChaveValida(chave))
        rej = Rejeicao{"236", "Rejeicao: Chave de Acesso invalida"};
    const std::string esperada = AutorizadoraCTe(uf);
    // E.g. a key starting "43" gives RS and is accepted on both the "RS" and "SVRS" paths. One
    // starting "26" gives PE and is accepted only on "SVSP".
    const bool mesmaAutorizadora = autorizadora == esperada || (uf == "RS" && autorizadora == "SVRS");
    // cOrgao in the event must equal the key's first two digits.
    if (!rej && (!mesmaAutorizadora || ValorFilho(inf, "cOrgao") != chave.substr(0, 2)))
        rej = Rejeicao{"250", "Rejeicao: UF diverge da UF autorizadora"};
    bool existe = false, cancelado = false;
    std::vector<EventoRegistrado> anteriores;
    std::vector<std::string> atores;
    // Only a document stored as CT-e counts; an NF-e with the same key reads as nonexistent.
    repo_.Ler(chave, [&](const Documento& d) {
        if (d.servico != Servico::CTe)
            return;
        existe = true;
        cancelado = d.cancelado;
        anteriores = d.eventos;
        atores = d.atores;
    });
    if (!rej && !existe)
        rej = Rejeicao{"217", "Rejeicao: CT-e nao consta na base de dados da SEFAZ"};
    if (!rej && std::find(atores.begin(), atores.end(), cnpj) == atores.end())
        rej = Rejeicao{"574", "Rejeicao: O autor do evento diverge do tomador do CT-e"};
    // The same tpEvento and nSeqEvento already registered gives 631. There is no sequence limit
    // here, so nSeq 2 after 1 is accepted.
    if (!rej && std::any_of(anteriores.begin(), anteriores.end(),
                            [&](const EventoRegistrado& e) { return e.tpEvento == tp && e.nSeqEvento == nSeq; }))
        rej = Rejeicao{"631", "Rejeicao: Duplicidade de evento"};

    Doc resp = NovoDocumento("retEventoCTe", kNsCTe, versao.c_str());
    xmlNode* r = xmlDocGetRootElement(resp.get());
    xmlNode* ri = Filho(r, "infEvento");
    // Prefix is "1" plus the key's state code, e.g. "135" for a key starting "35".
    const std::string nProt = rej ? "" : NovoProtocolo("1" + chave.substr(0, 2), agora);
    if (!rej)
        DefinirAtributo(ri, "Id", "ID" + nProt);
    Filho(ri, "tpAmb", tpAmb_);
    Filho(ri, "verAplic", "SIM-CTe-" + versao);
    // Falls back to "91" when the key's first two characters are not digits.
    Filho(ri, "cOrgao", chave.size() >= 2 && SoDigitos(chave.substr(0, 2)) ? chave.substr(0, 2) : "91");
    // A cancelled CT-e does not reject the event. It is registered with 134 and an alert text,
    // gets a protocol and is distributed as with 135.
    const std::string cStat = rej ? rej->cStat : cancelado ? "134" : "135";
    Filho(ri, "cStat", cStat);
    recebidos_.push_back({chave, tp, cStat, nSeq});
    Filho(ri, "xMotivo",
          rej         ? rej->xMotivo
          : cancelado ? "Evento registrado e vinculado ao CT-e com alerta para situacao do documento"
                      : "Evento registrado e vinculado a CT-e");
    Filho(ri, "chCTe", chave);
    Filho(ri, "tpEvento", tp);
    Filho(ri, "xEvento", "Prestacao do Servico em Desacordo");
    Filho(ri, "nSeqEvento", std::to_string(nSeq));
    Filho(ri, "dhRegEvento", DataHoraBrasilia(agora));
    at.cStat = cStat;
    if (!rej) {
        Filho(ri, "nProt", nProt);
        Doc proc = NovoDocumento("procEventoCTe", kNsCTe, versao.c_str());
        xmlNode* pr = xmlDocGetRootElement(proc.get());
        // procEventoCTe holds the event followed by the retEventoCTe, whose infEvento already
        // carries nProt.
        Enxertar(pr, raiz);
        Enxertar(pr, r);
        repo_.Alterar(chave, [&](Documento& d) { d.eventos.push_back({tp, nSeq, cnpj, nProt}); });
        repo_.Distribuir(Servico::CTe, cnpj, "procEventoCTe_v" + versao + ".xsd", Serializar(proc.get()),
                         chave + "-" + tp + "-" + Seq2(nSeq) + "-procEventoCTe.xml");
    }
    (void)cnpjCertificado;
    at.mensagem = std::move(resp);
    return at;
}

} // namespace sefazsim
