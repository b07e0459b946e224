// SPDX-License-Identifier: Apache-2.0
// Base de documentos: registro em memória e pasta com indice.txt (linhas B e D separadas por TAB).
//   B <serviço> <arquivo>                          documento completo conhecido pelo serviço
//   D <serviço> <CNPJ> <NSU> <schema> <arquivo>    item da distribuição de um interessado
#include "Repositorio.h"

#include "Compressao.h"
#include "Xml.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace sefazsim {

namespace fs = std::filesystem;

// Any value other than NFe is named "CTe".
const char* NomeServico(Servico s) {
    return s == Servico::NFe ? "NFe" : "CTe";
}

namespace {

// The gzip bytes are held as a shared immutable string, so a base entry and its distribution items
// can share one buffer.
Blob Comprimir(const std::string& xml) {
    return std::make_shared<const std::string>(Gzip(xml));
}

// Left-pads to 15 digits, so 42 becomes "000000000000042"; values that already have 15 or more
// digits are returned unchanged.
std::string NsuTexto(uint64_t nsu) {
    std::string t = std::to_string(nsu);
    return std::string(15 - std::min<size_t>(15, t.size()), '0') + t;
}

// Keeps atores free of duplicates and skips empty CNPJs from absent optional elements.
void AcrescentarAtor(Documento& d, const std::string& cnpj) {
    if (!cnpj.empty() && std::find(d.atores.begin(), d.atores.end(), cnpj) == d.atores.end())
        d.atores.push_back(cnpj);
}

std::string LerArquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        throw std::runtime_error("não foi possível ler " + p.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

// Accepts only nfeProc or cteProc with an authorization protocol; only the NF-e branch builds the
// compressed resNFe summary, so a CT-e leaves resumo empty.
Documento AnalisarCompleto(const std::string& xml) {
    Doc doc = LerXml(xml);
    Consulta q(doc.get());
    Documento d;
    if (xmlNode* inf = q.No("/nfe:nfeProc/nfe:NFe/nfe:infNFe")) {
        d.servico = Servico::NFe;
        // Drops a three-character prefix from Id; the 44-character check near the end catches a
        // malformed Id.
        d.chave = Atributo(inf, "Id").substr(3);
        d.emitente = q.Valor("nfe:emit/nfe:CNPJ", inf);
        d.interessado = q.Valor("nfe:dest/nfe:CNPJ", inf);
        AcrescentarAtor(d, d.emitente);
        AcrescentarAtor(d, d.interessado);
        AcrescentarAtor(d, q.Valor("nfe:transp/nfe:transporta/nfe:CNPJ", inf));
        for (xmlNode* a : q.Nos("nfe:autXML/nfe:CNPJ", inf))
            AcrescentarAtor(d, Texto(a));
        xmlNode* prot = q.No("/nfe:nfeProc/nfe:protNFe/nfe:infProt");
        if (!prot)
            throw std::runtime_error("procNFe sem protocolo de autorização");
        const std::string dhRecbto = q.Valor("nfe:dhRecbto", prot);
        d.autorizacao = LerDataHora(dhRecbto);
        const std::string cStat = q.Valor("nfe:cStat", prot);
        d.cancelado = cStat == "101";
        Doc res = NovoDocumento("resNFe", kNsNFe, "1.01");
        xmlNode* r = xmlDocGetRootElement(res.get());
        Filho(r, "chNFe", d.chave);
        Filho(r, "CNPJ", d.emitente);
        Filho(r, "xNome", q.Valor("nfe:emit/nfe:xNome", inf));
        Filho(r, "IE", q.Valor("nfe:emit/nfe:IE", inf));
        Filho(r, "dhEmi", q.Valor("nfe:ide/nfe:dhEmi", inf));
        Filho(r, "tpNF", q.Valor("nfe:ide/nfe:tpNF", inf));
        Filho(r, "vNF", q.Valor("nfe:total/nfe:ICMSTot/nfe:vNF", inf));
        Filho(r, "digVal", q.Valor("nfe:digVal", prot));
        Filho(r, "dhRecbto", dhRecbto);
        Filho(r, "nProt", q.Valor("nfe:nProt", prot));
        // cSitNFe is "2" for cStat 110, "3" for 101 (cancelled), and "1" for any other status.
        Filho(r, "cSitNFe", cStat == "110" ? "2" : d.cancelado ? "3" : "1");
        d.resumo = Comprimir(Serializar(res.get()));
    } else if (xmlNode* infc = q.No("/cte:cteProc/cte:CTe/cte:infCte")) {
        d.servico = Servico::CTe;
        d.chave = Atributo(infc, "Id").substr(3);
        d.emitente = q.Valor("cte:emit/cte:CNPJ", infc);
        AcrescentarAtor(d, d.emitente);
        // The array order matches the toma3 codes 0 to 3, which index it further down.
        const char* partes[] = {"cte:rem/cte:CNPJ", "cte:exped/cte:CNPJ", "cte:receb/cte:CNPJ", "cte:dest/cte:CNPJ"};
        for (const char* p : partes)
            AcrescentarAtor(d, q.Valor(p, infc));
        const std::string toma4 = q.Valor("cte:ide/cte:toma4/cte:CNPJ", infc);
        AcrescentarAtor(d, toma4);
        const std::string toma = q.Valor("cte:ide/cte:toma3/cte:toma", infc);
        // An explicit toma4 CNPJ takes precedence; otherwise a toma3 code such as "3" selects the
        // dest CNPJ, and any other code leaves interessado empty.
        if (!toma4.empty())
            d.interessado = toma4;
        else if (toma.size() == 1 && toma[0] >= '0' && toma[0] <= '3')
            d.interessado = q.Valor(partes[toma[0] - '0'], infc);
        xmlNode* prot = q.No("/cte:cteProc/cte:protCTe/cte:infProt");
        if (!prot)
            throw std::runtime_error("procCTe sem protocolo de autorização");
        d.autorizacao = LerDataHora(q.Valor("cte:dhRecbto", prot));
        d.cancelado = q.Valor("cte:cStat", prot) == "101";
    } else {
        throw std::runtime_error("documento não é um nfeProc nem um cteProc");
    }
    if (d.chave.size() != 44)
        throw std::runtime_error("chave de acesso inválida no documento");
    // The full original XML is stored compressed, separate from the summary.
    d.completo = Comprimir(xml);
    return d;
}

std::string ResumoCancelamento(const Documento& doc, Instante quando, const std::string& nProt) {
    // Cancellation is event 110111, sequence 1, authored by the issuer.
    return ResumoEvento(doc, "110111", 1, doc.emitente, "Cancelamento", quando, nProt);
}

std::string ResumoEvento(const Documento& doc, const std::string& tpEvento, int nSeqEvento, const std::string& autor,
                         const std::string& xEvento, Instante quando, const std::string& nProt) {
    Doc res = NovoDocumento("resEvento", kNsNFe, "1.01");
    xmlNode* r = xmlDocGetRootElement(res.get());
    // O cancelamento é da UF do emitente; a manifestação do destinatário, do Ambiente Nacional.
    Filho(r, "cOrgao", tpEvento.rfind("2102", 0) == 0 ? "91" : doc.chave.substr(0, 2));
    Filho(r, "CNPJ", autor);
    Filho(r, "chNFe", doc.chave);
    // dhEvento is set five seconds before dhRecbto, so the event always precedes its receipt.
    Filho(r, "dhEvento", DataHoraBrasilia(quando - std::chrono::seconds(5)));
    Filho(r, "tpEvento", tpEvento);
    Filho(r, "nSeqEvento", std::to_string(nSeqEvento));
    Filho(r, "xEvento", xEvento);
    Filho(r, "dhRecbto", DataHoraBrasilia(quando));
    Filho(r, "nProt", nProt);
    return Serializar(res.get());
}

// Without a folder the base lives only in memory; with one, the existing index is loaded before it
// is reopened for appending.
Repositorio::Repositorio(std::optional<fs::path> pasta) : pasta_(std::move(pasta)) {
    if (!pasta_)
        return;
    fs::create_directories(*pasta_ / "docs");
    Carregar();
    // Checked before open because opening in append mode creates the file, and only a new index
    // gets the header line.
    const bool novo = !fs::exists(*pasta_ / "indice.txt");
    indice_.open(*pasta_ / "indice.txt", std::ios::app);
    if (!indice_)
        throw std::runtime_error("não foi possível gravar " + (*pasta_ / "indice.txt").string());
    if (novo)
        indice_ << "# sefaz-simulador: B <servico> <arquivo> | D <servico> <CNPJ> <NSU> <schema> <arquivo>\n";
}

void Repositorio::Carregar() {
    const fs::path indice = *pasta_ / "indice.txt";
    if (!fs::exists(indice))
        return;
    std::ifstream f(indice);
    // Lets D lines reuse the blob already loaded by a B line for the same file instead of reading
    // it again.
    std::map<std::string, Blob> blobs; // arquivo -> bytes, para não guardar duas cópias
    std::string linha;
    int numero = 0;
    while (std::getline(f, linha)) {
        ++numero;
        // numero counts every line, including skipped ones, so error messages point to the real
        // line in the file.
        if (linha.empty() || linha[0] == '#')
            continue;
        std::vector<std::string> c;
        std::istringstream ss(linha);
        for (std::string campo; std::getline(ss, campo, '\t');)
            c.push_back(campo);
        const auto erro = [&](const std::string& m) {
            return std::runtime_error(indice.string() + ":" + std::to_string(numero) + ": " + m);
        };
        if (c.size() < 3 || (c[1] != "NFe" && c[1] != "CTe"))
            throw erro("linha inválida");
        const Servico s = c[1] == "NFe" ? Servico::NFe : Servico::CTe;
        // Uses the last field as a path relative to the base folder, for both B and D lines.
        const fs::path arquivo = *pasta_ / c.back();
        // O índice só aponta arquivos dentro da pasta da base.
        if (c[2].find("..") != std::string::npos || c.back().find("..") != std::string::npos ||
            fs::path(c.back()).is_absolute())
            throw erro("caminho fora da pasta");
        // Also registers the summary under the derived name, so "docs/K-procNFe.xml" makes
        // "docs/K-resNFe.xml" resolvable by later D lines.
        if (c[0] == "B" && c.size() == 3) {
            const std::string xml = LerArquivo(arquivo);
            Documento d = AnalisarCompleto(xml);
            blobs[c.back()] = d.completo;
            blobs[c.back().substr(0, c.back().rfind('-')) + "-resNFe.xml"] = d.resumo;
            documentos_[d.chave] = std::move(d);
        } else if (c[0] == "D" && c.size() == 6) {
            uint64_t nsu = 0;
            // Fails when the field does not start with digits or the value overflows uint64_t.
            if (std::from_chars(c[3].data(), c[3].data() + c[3].size(), nsu).ec != std::errc{})
                throw erro("NSU inválido");
            // The count check prevents operator[] from inserting an entry for a file that was
            // never cached.
            Blob gz = blobs.count(c[5]) && blobs[c[5]] ? blobs[c[5]] : nullptr;
            std::string chave;
            std::string xml;
            // Event files are always read, since the key and event type must be extracted; other
            // files are read only when no cached blob exists.
            if (!gz || c[4].rfind("procEvento", 0) == 0 || c[4].rfind("resEvento", 0) == 0) {
                xml = LerArquivo(arquivo);
                if (!gz)
                    gz = Comprimir(xml);
            }
            if (!xml.empty()) {
                Doc doc = LerXml(xml);
                Consulta q(doc.get());
                chave = q.Valor("//nfe:chNFe|//cte:chCTe");
                const std::string tp = q.Valor("(//nfe:tpEvento|//cte:tpEvento)[1]");
                auto it = documentos_.find(chave);
                // Only procEvento items add an event record, while both procEvento and resEvento
                // of type 110111 mark the document cancelled; keys absent from the base are still
                // distributed.
                if (it != documentos_.end() && c[4].rfind("procEvento", 0) == 0) {
                    EventoRegistrado e{tp, std::atoi(q.Valor("(//nfe:nSeqEvento|//cte:nSeqEvento)[1]").c_str()),
                                       q.Valor("(//nfe:infEvento/nfe:CNPJ|//cte:infEvento/cte:CNPJ)[1]"),
                                       q.Valor("(//nfe:retEvento//nfe:nProt|//cte:retEventoCTe//cte:nProt)[1]")};
                    it->second.eventos.push_back(e);
                }
                if (it != documentos_.end() && tp == "110111")
                    it->second.cancelado = true;
            } else {
                // Without parsed XML, the key is the 44 characters after the first '/', as in
                // "docs/K-procNFe.xml".
                chave = c[5].substr(c[5].find('/') + 1, 44);
            }
            // The NSU from the file is passed explicitly, so out-of-order lines throw.
            DistribuirSemTrava(s, c[2], c[4], gz, chave, nsu);
        } else {
            throw erro("linha inválida");
        }
    }
}

// Writes to a .tmp file and renames it, so the destination never holds a partially written file.
void Repositorio::Gravar(const std::string& nome, const std::string& conteudo) {
    if (!pasta_)
        return;
    const fs::path destino = *pasta_ / nome;
    const fs::path temporario = destino.string() + ".tmp";
    {
        std::ofstream f(temporario, std::ios::binary | std::ios::trunc);
        f << conteudo;
        if (!f.flush())
            throw std::runtime_error("não foi possível gravar " + temporario.string());
    }
    fs::rename(temporario, destino);
}

// Flushing after each line keeps earlier lines from staying in the stream buffer if a later step
// throws.
void Repositorio::Indexar(const std::string& linha) {
    if (!pasta_)
        return;
    indice_ << linha << '\n';
    indice_.flush();
    if (!indice_)
        throw std::runtime_error("não foi possível gravar o índice da base");
}

// A duplicate key throws before anything is written; files are written and indexed before the map
// entry, so a write error leaves the document unregistered.
void Repositorio::RegistrarDocumento(Documento doc, const std::string& xmlCompleto) {
    std::unique_lock trava(trava_);
    if (documentos_.count(doc.chave))
        throw std::runtime_error("chave já existe na base: " + doc.chave);
    const std::string sufixo = doc.servico == Servico::NFe ? "-procNFe.xml" : "-procCTe.xml";
    if (pasta_) {
        Gravar("docs/" + doc.chave + sufixo, xmlCompleto);
        if (doc.resumo)
            Gravar("docs/" + doc.chave + "-resNFe.xml", Gunzip(*doc.resumo));
        Indexar(std::string("B\t") + NomeServico(doc.servico) + "\tdocs/" + doc.chave + sufixo);
    }
    documentos_[doc.chave] = std::move(doc);
}

// The caller must hold trava_. When the list ends at NSU 7, nullopt assigns 8, while an explicit 5
// or 7 throws; this keeps every list sorted and starting at 1 or more.
uint64_t Repositorio::DistribuirSemTrava(Servico s, const std::string& cnpj, const std::string& schema, Blob gz,
                                         const std::string& chave, std::optional<uint64_t> nsu) {
    // operator[] creates an empty list the first time a (service, CNPJ) pair is seen.
    auto& lista = distribuicao_[{s, cnpj}];
    const uint64_t ultimo = lista.empty() ? 0 : lista.back().item.nsu;
    const uint64_t n = nsu.value_or(ultimo + 1);
    if (n <= ultimo)
        throw std::runtime_error("NSU fora de ordem na base: " + std::to_string(n));
    lista.push_back({{n, schema, std::move(gz)}, chave});
    ++itens_;
    return n;
}

uint64_t Repositorio::Distribuir(Servico s, const std::string& cnpj, const std::string& schema, Blob gz,
                                 const std::string& nomeArquivo) {
    std::unique_lock trava(trava_);
    // The key is the first 44 characters of the file name.
    const std::string chave = nomeArquivo.substr(0, 44);
    const uint64_t nsu = DistribuirSemTrava(s, cnpj, schema, std::move(gz), chave, std::nullopt);
    Indexar(std::string("D\t") + NomeServico(s) + "\t" + cnpj + "\t" + NsuTexto(nsu) + "\t" + schema + "\tdocs/" +
            nomeArquivo);
    return nsu;
}

// The inner block releases the lock before the other overload takes it again.
uint64_t Repositorio::Distribuir(Servico s, const std::string& cnpj, const std::string& schema, const std::string& xml,
                                 const std::string& nomeArquivo) {
    {
        std::unique_lock trava(trava_);
        Gravar("docs/" + nomeArquivo, xml);
    }
    return Distribuir(s, cnpj, schema, Comprimir(xml), nomeArquivo);
}

// upper_bound relies on the list being sorted by NSU. With NSUs 1 to 10, ultNsu 3 and limite 5,
// the page holds 4 to 8 with maxNsu 10; an unknown pair gives a default page.
Repositorio::Pagina Repositorio::Depois(Servico s, const std::string& cnpj, uint64_t ultNsu, size_t limite) const {
    std::shared_lock trava(trava_);
    Pagina p;
    auto it = distribuicao_.find({s, cnpj});
    if (it == distribuicao_.end())
        return p;
    const auto& lista = it->second;
    p.maxNsu = lista.empty() ? 0 : lista.back().item.nsu;
    auto inicio = std::upper_bound(lista.begin(), lista.end(), ultNsu,
                                   [](uint64_t v, const Chaveado& c) { return v < c.item.nsu; });
    for (; inicio != lista.end() && p.itens.size() < limite; ++inicio)
        p.itens.push_back(inicio->item);
    return p;
}

// Returns an item only when an exact NSU match exists.
std::optional<ItemDistribuicao> Repositorio::PorNsu(Servico s, const std::string& cnpj, uint64_t nsu) const {
    std::shared_lock trava(trava_);
    auto it = distribuicao_.find({s, cnpj});
    if (it == distribuicao_.end())
        return std::nullopt;
    auto pos = std::lower_bound(it->second.begin(), it->second.end(), nsu,
                                [](const Chaveado& c, uint64_t v) { return c.item.nsu < v; });
    if (pos == it->second.end() || pos->item.nsu != nsu)
        return std::nullopt;
    return pos->item;
}

uint64_t Repositorio::MaxNsu(Servico s, const std::string& cnpj) const {
    std::shared_lock trava(trava_);
    auto it = distribuicao_.find({s, cnpj});
    return it == distribuicao_.end() || it->second.empty() ? 0 : it->second.back().item.nsu;
}

// Searches from the newest item backwards; 0 means not found, because assigned NSUs are always at
// least 1.
uint64_t Repositorio::NsuDaChave(Servico s, const std::string& cnpj, const std::string& chave,
                                 const std::string& prefixoSchema) const {
    std::shared_lock trava(trava_);
    auto it = distribuicao_.find({s, cnpj});
    if (it == distribuicao_.end())
        return 0;
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
        if (c->chave == chave && c->item.schema.rfind(prefixoSchema, 0) == 0)
            return c->item.nsu;
    return 0;
}

// f runs while the shared lock is held.
bool Repositorio::Ler(const std::string& chave, const std::function<void(const Documento&)>& f) const {
    std::shared_lock trava(trava_);
    auto it = documentos_.find(chave);
    if (it == documentos_.end())
        return false;
    f(it->second);
    return true;
}

// f runs under the exclusive lock, and changes stay in memory without any index line.
bool Repositorio::Alterar(const std::string& chave, const std::function<void(Documento&)>& f) {
    std::unique_lock trava(trava_);
    auto it = documentos_.find(chave);
    if (it == documentos_.end())
        return false;
    f(it->second);
    return true;
}

// A second schedule for the same key and CNPJ is ignored, so the first instant wins.
void Repositorio::AgendarLiberacao(const std::string& chave, const std::string& cnpj, Instante quando,
                                   bool distribuir) {
    std::unique_lock trava(trava_);
    for (const auto& l : liberacoes_)
        if (l.chave == chave && l.cnpj == cnpj)
            return;
    liberacoes_.push_back({chave, cnpj, quando, distribuir});
}

// stable_partition keeps due entries (quando <= agora) in their order; they are removed under the
// lock and processed after it is released, because Ler, NsuDaChave and Distribuir take the lock
// themselves.
void Repositorio::LiberarPendentes(Instante agora) {
    std::vector<Liberacao> devidas;
    {
        std::unique_lock trava(trava_);
        auto fim = std::stable_partition(liberacoes_.begin(), liberacoes_.end(),
                                         [&](const Liberacao& l) { return l.quando > agora; });
        devidas.assign(fim, liberacoes_.end());
        liberacoes_.erase(fim, liberacoes_.end());
    }
    for (const auto& l : devidas) {
        if (!l.distribuir)
            continue;
        Blob completo;
        Ler(l.chave, [&](const Documento& d) { completo = d.completo; });
        // Skips unknown keys and items already distributed as procNFe to that CNPJ; liberation
        // always uses the NF-e service.
        if (completo && NsuDaChave(Servico::NFe, l.cnpj, l.chave, "procNFe") == 0)
            Distribuir(Servico::NFe, l.cnpj, "procNFe_v4.00.xsd", completo, l.chave + "-procNFe.xml");
    }
}

bool Repositorio::EmEspera(const std::string& chave, const std::string& cnpj) const {
    std::shared_lock trava(trava_);
    return std::any_of(liberacoes_.begin(), liberacoes_.end(),
                       [&](const Liberacao& l) { return l.chave == chave && l.cnpj == cnpj; });
}

size_t Repositorio::QuantidadeDocumentos() const {
    std::shared_lock trava(trava_);
    return documentos_.size();
}

// itens_ counts every item loaded from the index or distributed since then.
size_t Repositorio::QuantidadeItens() const {
    std::shared_lock trava(trava_);
    return itens_;
}

} // namespace sefazsim
