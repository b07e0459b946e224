// SPDX-License-Identifier: Apache-2.0
#include "workspace/RespostaGuardada.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace quenvar::workspace {

namespace fs = std::filesystem;

namespace {

// Formato: uma linha JSON por registro. A primeira é o cabeçalho, depois um documento ou NSU por
// linha, e por último {"fim": n} com o número de linhas do meio. Sem a linha final, a escrita foi
// interrompida: vale o que foi lido até ali.
constexpr const char* kPrefixoNFe = "nfe-";
// The prefixes and the suffix both name new files and select files for reading back, so changing
// them would hide files already saved from recovery.
constexpr const char* kPrefixoCTe = "cte-";
constexpr const char* kSufixo = ".resposta";

// The text goes out as UTF-8 through toStdString, and callers turn what() back into text with
// QString::fromUtf8.
std::runtime_error Erro(const QString& texto) {
    return std::runtime_error(texto.toStdString());
}

QString Caminho(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// NSUs are stored as JSON strings, not numbers, because QJsonValue keeps numbers as doubles, which
// lose precision above 2^53; a 64-bit NSU survives only as text.
QString Nsu(std::uint64_t n) {
    return QString::number(n);
}

// Accepts only a string holding a base-10 number: a missing key, a JSON number or non-numeric text
// gives nullopt. This is how an absent ultNSU or maxNSU reads back as empty, and "000123" reads as
// 123.
std::optional<std::uint64_t> LerNsu(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    bool ok = false;
    const qulonglong n = v.toString().toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(n) : std::nullopt;
}

/// Escreve tudo no descritor; falso (com errno) se não conseguir.
bool EscreverTudo(int fd, const QByteArray& dados) {
    // write() may take fewer bytes than asked; the loop moves the pointer by what was written
    // until nothing is left. For example, 10000 bytes can go out as 8192 and then 1808.
    const char* p = dados.constData();
    qsizetype resta = dados.size();
    while (resta > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(resta));
        if (n < 0) {
            // A signal interrupted the call before any byte was written, so the same chunk is
            // tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        resta -= n;
    }
    return true;
}

// Syncing the directory makes a file entry that was just created or removed durable, not only the
// file's contents. If the directory cannot be opened, the sync is silently skipped and nothing is
// thrown.
void SincronizarPasta(const fs::path& pasta) {
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// For company 7 and NF-e this gives "nfe-7-". The trailing dash stops company 7's prefix from also
// matching company 70's files ("nfe-70-...").
QString Prefixo(int empresa, bool cte) {
    return QString::fromLatin1(cte ? kPrefixoCTe : kPrefixoNFe) + QString::number(empresa) + QLatin1Char('-');
}

} // namespace

fs::path PastaRespostasGuardadas(const fs::path& pastaAplicacao) {
    return pastaAplicacao / "recuperacao";
}

fs::path GuardarResposta(const fs::path& pasta, const TRespostaGuardada& r) {
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (ec)
        throw Erro(QStringLiteral("Não foi possível criar a pasta %1 para guardar a resposta da autoridade: %2")
                       .arg(Caminho(pasta), QString::fromLocal8Bit(ec.message().c_str())));
    // Nome em ordem de chegada: milissegundos, processo e um contador deste processo.
    static std::atomic<unsigned> contador{0};
    // Example name: "nfe-7-" + 14-digit zero-padded milliseconds + "-" + pid + "-" + 6-digit
    // counter + ".resposta". The fixed-width padded timestamp makes name order follow arrival
    // order, which the sort in RespostasGuardadas relies on. The counter separates two responses
    // from the same process in the same millisecond.
    const QString nome = Prefixo(r.empresa, r.cte) +
                         QStringLiteral("%1-%2-%3")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 14, 10, QLatin1Char('0'))
                             .arg(::getpid())
                             .arg(++contador, 6, 10, QLatin1Char('0')) +
                         QString::fromLatin1(kSufixo);
    const fs::path arquivo = pasta / nome.toStdString();

    QByteArray texto;
    // The header is always the first line. LerRespostaGuardada refuses the file unless this line
    // is an object with "empresa" and a string "pedido".
    QJsonObject cab{{QStringLiteral("empresa"), r.empresa},
                    {QStringLiteral("cnpj"), r.cnpj},
                    {QStringLiteral("cte"), r.cte},
                    {QStringLiteral("consulta"), r.consulta},
                    {QStringLiteral("pedido"), Nsu(r.pedido)},
                    {QStringLiteral("cStat"), r.cStat},
                    {QStringLiteral("xMotivo"), r.xMotivo},
                    {QStringLiteral("quando"), r.quando.toString(Qt::ISODateWithMs)}};
    // Optional NSUs are left out rather than written as empty, so LerNsu gives nullopt for them on
    // reading.
    if (r.ultNSU)
        cab.insert(QStringLiteral("ultNSU"), Nsu(*r.ultNSU));
    if (r.maxNSU)
        cab.insert(QStringLiteral("maxNSU"), Nsu(*r.maxNSU));
    // Compact JSON has no line breaks inside it, so each record takes exactly one line, as the
    // line-by-line reader expects.
    texto += QJsonDocument(cab).toJson(QJsonDocument::Compact) + '\n';
    // Counts document lines and "outros" lines together. This is the number written in the final
    // {"fim": n}, which the reader compares against its own count.
    int linhas = 0;
    for (const auto& d : r.documentos) {
        QJsonObject o{{QStringLiteral("nsu"), Nsu(d.nsu)},
                      {QStringLiteral("chave"), d.chave},
                      {QStringLiteral("modelo"), d.modelo},
                      {QStringLiteral("numero"), d.numero},
                      {QStringLiteral("emitenteCNPJ"), d.emitenteCNPJ},
                      {QStringLiteral("emitenteNome"), d.emitenteNome},
                      {QStringLiteral("situacao"), d.situacao},
                      {QStringLiteral("valor"), d.valor}};
        // Invalid dates are left out; on reading, the missing key parses to an invalid date again.
        if (d.emissao.isValid())
            o.insert(QStringLiteral("emissao"), d.emissao.toString(Qt::ISODate));
        if (d.autorizacao.isValid())
            o.insert(QStringLiteral("autorizacao"), d.autorizacao.toString(Qt::ISODate));
        // The raw bytes of the document are Base64-encoded because a JSON string cannot carry
        // arbitrary bytes. An empty value is left out and reads back as an empty array, meaning a
        // summary.
        if (!d.completo.isEmpty())
            o.insert(QStringLiteral("completo"), QString::fromLatin1(d.completo.toBase64()));
        texto += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        ++linhas;
    }
    for (const auto& o : r.outros) {
        texto += QJsonDocument(QJsonObject{{QStringLiteral("nsu"), Nsu(o.nsu)}, {QStringLiteral("motivo"), o.motivo}})
                     .toJson(QJsonDocument::Compact) +
                 '\n';
        ++linhas;
    }
    texto += QJsonDocument(QJsonObject{{QStringLiteral("fim"), linhas}}).toJson(QJsonDocument::Compact) + '\n';

    // O_EXCL makes the open fail instead of overwriting if the name already exists. Mode 0600
    // leaves the file readable by its owner only.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Erro(QStringLiteral("Não foi possível guardar a resposta da autoridade em %1: %2")
                       .arg(Caminho(arquivo), QString::fromLocal8Bit(std::strerror(errno))));
    // Because of the short-circuit, fsync is tried only after every byte was written. The data is
    // forced to disk before the path is returned.
    const bool ok = EscreverTudo(fd, texto) && ::fsync(fd) == 0;
    // errno is captured before close, which may set it again.
    const int erro = errno;
    // On any failure the partly written file is unlinked before throwing, so a failed save leaves
    // no file behind.
    if (::close(fd) != 0 || !ok) {
        ::unlink(arquivo.c_str());
        throw Erro(QStringLiteral("Não foi possível guardar a resposta da autoridade em %1: %2")
                       .arg(Caminho(arquivo), QString::fromLocal8Bit(std::strerror(ok ? errno : erro))));
    }
    // Only once the directory entry is synced does the caller get the path, so a crash after this
    // point still finds the file.
    SincronizarPasta(pasta);
    return arquivo;
}

// Any listing error, for example a folder that does not exist yet, ends the loop and returns the
// files found so far; for a missing folder that is an empty list.
std::vector<fs::path> RespostasGuardadas(const fs::path& pasta, int empresa, bool cte) {
    std::vector<fs::path> r;
    std::error_code ec;
    const std::string prefixo = Prefixo(empresa, cte).toStdString();
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (nome.starts_with(prefixo) && nome.ends_with(kSufixo) && it->is_regular_file())
            r.push_back(it->path());
    }
    // All matching names share the prefix and a fixed-width timestamp, so plain path order here is
    // arrival order.
    std::sort(r.begin(), r.end());
    return r;
}

TRespostaGuardada LerRespostaGuardada(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in)
        throw Erro(QStringLiteral("Não foi possível ler a resposta guardada %1.").arg(Caminho(arquivo)));
    TRespostaGuardada r;
    r.arquivo = arquivo;
    std::string linha;
    // A file with no line at all cannot even yield a header and throws.
    if (!std::getline(in, linha))
        throw Erro(QStringLiteral("A resposta guardada %1 está vazia.").arg(Caminho(arquivo)));
    const QJsonDocument cab = QJsonDocument::fromJson(QByteArray::fromStdString(linha));
    const QJsonObject c = cab.object();
    const auto pedido = LerNsu(c.value(QStringLiteral("pedido")));
    // The header must parse as an object, contain "empresa" and carry a numeric string "pedido";
    // otherwise the file is rejected as a whole.
    if (!cab.isObject() || !c.contains(QStringLiteral("empresa")) || !pedido)
        throw Erro(QStringLiteral("A resposta guardada %1 está danificada logo no começo.").arg(Caminho(arquivo)));
    r.empresa = c.value(QStringLiteral("empresa")).toInt();
    r.cnpj = c.value(QStringLiteral("cnpj")).toString();
    r.cte = c.value(QStringLiteral("cte")).toBool();
    r.consulta = c.value(QStringLiteral("consulta")).toString();
    r.pedido = *pedido;
    r.cStat = c.value(QStringLiteral("cStat")).toInt();
    r.xMotivo = c.value(QStringLiteral("xMotivo")).toString();
    r.ultNSU = LerNsu(c.value(QStringLiteral("ultNSU")));
    r.maxNSU = LerNsu(c.value(QStringLiteral("maxNSU")));
    r.quando = QDateTime::fromString(c.value(QStringLiteral("quando")).toString(), Qt::ISODateWithMs);
    // Starts as truncated; only a "fim" line whose count matches the lines read turns this off.
    r.cortada = true;
    int linhas = 0;
    while (std::getline(in, linha)) {
        QJsonParseError erro{};
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(linha), &erro);
        // Reading stops at the first line that does not parse, and everything read before it is
        // kept.
        if (erro.error != QJsonParseError::NoError || !d.isObject())
            break; // cortada no meio desta linha
        const QJsonObject o = d.object();
        if (o.contains(QStringLiteral("fim"))) {
            // For example, "fim": 5 with only 4 lines read keeps cortada true.
            r.cortada = o.value(QStringLiteral("fim")).toInt() != linhas;
            break;
        }
        const auto nsu = LerNsu(o.value(QStringLiteral("nsu")));
        // A line with no numeric NSU also ends the reading, like a broken line would.
        if (!nsu)
            break;
        ++linhas;
        // Lines without "chave" come from TNSUSemLinha; an empty motivo reads back as an event.
        if (!o.contains(QStringLiteral("chave"))) {
            r.outros.push_back({*nsu, o.value(QStringLiteral("motivo")).toString()});
            continue;
        }
        TDocumentoResposta doc;
        doc.nsu = *nsu;
        doc.chave = o.value(QStringLiteral("chave")).toString();
        doc.modelo = o.value(QStringLiteral("modelo")).toString();
        doc.numero = o.value(QStringLiteral("numero")).toString();
        doc.emitenteCNPJ = o.value(QStringLiteral("emitenteCNPJ")).toString();
        doc.emitenteNome = o.value(QStringLiteral("emitenteNome")).toString();
        doc.situacao = o.value(QStringLiteral("situacao")).toString();
        doc.valor = o.value(QStringLiteral("valor")).toDouble();
        doc.emissao = QDate::fromString(o.value(QStringLiteral("emissao")).toString(), Qt::ISODate);
        // Guardada antes de a data ir junto: fica sem ela, como ficava.
        doc.autorizacao = QDateTime::fromString(o.value(QStringLiteral("autorizacao")).toString(), Qt::ISODate);
        // A missing "completo" gives an empty array, which is treated as a summary.
        doc.completo = QByteArray::fromBase64(o.value(QStringLiteral("completo")).toString().toLatin1());
        r.documentos.push_back(std::move(doc));
    }
    return r;
}

void DescartarRespostaGuardada(const fs::path& arquivo) {
    std::error_code ec;
    fs::remove(arquivo, ec);
    if (ec)
        throw Erro(QStringLiteral("Não foi possível apagar a resposta já gravada %1: %2")
                       .arg(Caminho(arquivo), QString::fromLocal8Bit(ec.message().c_str())));
    // Syncs the folder so the removal survives a crash, and a committed response is not recorded
    // again.
    SincronizarPasta(arquivo.parent_path());
}

// The error from create_directories is not checked; if rename then fails, the original path is
// returned and the file stays where it was.
fs::path PorDeLadoRespostaGuardada(const fs::path& arquivo) {
    const fs::path pasta = arquivo.parent_path() / "deixadas";
    std::error_code ec;
    fs::create_directories(pasta, ec);
    const fs::path destino = pasta / arquivo.filename();
    fs::rename(arquivo, destino, ec);
    return ec ? arquivo : destino;
}

} // namespace quenvar::workspace
