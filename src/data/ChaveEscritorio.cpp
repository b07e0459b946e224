// SPDX-License-Identifier: Apache-2.0
#include "data/ChaveEscritorio.h"

#include "data/CaixaSecreta.h"
#include "data/ErroBanco.h"
#include "data/Segredos.h"
#include "data/VigiaBanco.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

namespace quenvar::data {

namespace {

// Import compares the trimmed first line of the file with this text exactly.
constexpr const char* kCabecalhoArquivo = "QUENVAR-CHAVE-ESCRITORIO 1";
// The minimum is compared with QString::size(), so it counts UTF-16 code units.
constexpr int kMinimoSenhaArquivo = 8;

// Prepares the statement, binds each map entry as :name and executes it, turning a failure at
// either step into TErroBanco. The TEsperaServidor object stays alive for the whole call.
QSqlQuery Rodar(QSqlDatabase banco, const QString& sql, const std::map<QString, QVariant>& parametros = {}) {
    const TEsperaServidor espera;
    QSqlQuery q(banco);
    if (!q.prepare(sql))
        throw TErroBanco::DoBanco(q.lastError());
    for (const auto& [nome, valor] : parametros)
        q.bindValue(QLatin1Char(':') + nome, valor);
    if (!q.exec())
        throw TErroBanco::DoBanco(q.lastError());
    return q;
}

// A keyed generichash (BLAKE2b) of a fixed text, with the office key as the hash key, gives 32
// bytes and so 64 lowercase hex characters. The same key always yields the same string, which is
// how a key is checked against the value in the database.
QString Verificador(const TChave& chave) {
    IniciarSodium();
    // sizeof - 1 leaves out the terminating NUL. Any change to this text changes every verifier,
    // so verifiers already stored would stop matching.
    static constexpr char kTexto[] = "quenvar: verificador da chave do escritorio";
    std::array<unsigned char, 32> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(kTexto), sizeof kTexto - 1,
                       chave.data(), chave.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash.data()), hash.size()).toHex());
}

// Accepts exactly 32 lowercase hex digits, which is what 16 random bytes give through toHex in
// GarantirChave. Uppercase digits and any other character are rejected.
bool EscritorioValido(const QString& escritorio) {
    if (escritorio.size() != 32)
        return false;
    for (const QChar c : escritorio)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString MensagemChaveNaoConfere(const QString& escritorio) {
    return QStringLiteral("A chave do escritório guardada neste computador (%1) não confere com a do banco: foi "
                          "trocada ou está danificada. Importe de novo a chave exportada pelo administrador "
                          "(quenvar-cli chave importar ARQUIVO, ou Configurações, \"Chave do escritório\").")
        .arg(QString::fromStdString(CaminhoChaveEscritorio(escritorio).string()));
}

/// A chave deste computador para o registro do banco. Lança TErroBanco se faltar ou não conferir.
TChaveSecreta ChaveLocal(const TRegistroEscritorio& r) {
    const auto caminho = CaminhoChaveEscritorio(r.escritorio);
    if (!std::filesystem::exists(caminho))
        throw TErroBanco(MensagemSemChaveEscritorio(r.escritorio));
    auto chave = LerArquivoChave(caminho);
    // The file exists and has the right form but holds a different key, so its verifier does not
    // match the database row.
    if (Verificador(chave.bytes) != r.verificador)
        throw TErroBanco(MensagemChaveNaoConfere(r.escritorio));
    return chave;
}

/// A chave do escritório do banco, criada agora se o banco não tiver uma.
std::pair<TRegistroEscritorio, TChaveSecreta> GarantirChave(QSqlDatabase banco) {
    // When the database already has a row, the local key is required and ChaveLocal throws if it
    // is missing. A new key is made only when no row exists.
    if (const auto r = LerRegistroEscritorio(banco))
        return {*r, ChaveLocal(*r)};
    IniciarSodium();
    TChaveSecreta chave;
    randombytes_buf(chave.bytes.data(), chave.bytes.size());
    std::array<unsigned char, 16> id{};
    randombytes_buf(id.data(), id.size());
    TRegistroEscritorio novo{
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(id.data()), id.size()).toHex()),
        Verificador(chave.bytes)};
    const auto caminho = CaminhoChaveEscritorio(novo.escritorio);
    // The key file is written before the database row, so the row never names a key that this
    // computer lacks.
    if (!CriarArquivoChave(caminho, chave.bytes))
        throw TErroBanco(QStringLiteral("Já existe uma chave em %1.").arg(QString::fromStdString(caminho.string())));
    try {
        // A chave primária fixa garante uma chave só: se outro computador criou a dele ao mesmo
        // tempo, esta inclusão falha e vale a dele.
        Rodar(banco,
              QStringLiteral("insert into CHAVE_ESCRITORIO (ID, ESCRITORIO, VERIFICADOR) values (1, :pescritorio, "
                             ":pverificador)"),
              {{QStringLiteral("pescritorio"), novo.escritorio}, {QStringLiteral("pverificador"), novo.verificador}});
    } catch (const TErroBanco&) {
        // The new key file is removed. If another computer's row is now present, that key is used,
        // and ChaveLocal throws the import message when this computer does not have it. With no
        // row, the original error is thrown again.
        std::error_code ec;
        std::filesystem::remove(caminho, ec);
        if (const auto r = LerRegistroEscritorio(banco))
            return {*r, ChaveLocal(*r)};
        throw;
    }
    spdlog::info("chave do escritório {} criada", novo.escritorio.toStdString());
    return {novo, chave};
}

/// Chave derivada da senha do arquivo exportado (Argon2id).
TChaveSecreta ChaveDaSenha(const QString& senha, const QByteArray& sal) {
    IniciarSodium();
    // The UTF-8 password is wrapped so it is wiped after derivation. The same password and salt
    // always give the same key, which is how import rebuilds the key used at export.
    TBytesSecretos clara(senha.toUtf8());
    TChaveSecreta chave;
    // A salt of the wrong size is rejected before crypto_pwhash runs. The derivation uses the
    // interactive limits and Argon2id.
    if (sal.size() != crypto_pwhash_SALTBYTES ||
        crypto_pwhash(chave.bytes.data(), chave.bytes.size(), clara.dados.constData(),
                      static_cast<unsigned long long>(clara.dados.size()),
                      reinterpret_cast<const unsigned char*>(sal.constData()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw TErroBanco(QStringLiteral("Não foi possível derivar a chave da senha do arquivo."));
    return chave;
}

} // namespace

QString MensagemSemChaveEscritorio(const QString& escritorio) {
    return QStringLiteral(
               "Este computador não tem a chave do escritório (%1), que abre as senhas dos certificados gravadas "
               "no banco. No computador do administrador, exporte-a com \"quenvar-cli chave exportar ARQUIVO\" (ou "
               "em Configurações, \"Chave do escritório\"), traga o arquivo e importe-o neste computador com "
               "\"quenvar-cli chave importar ARQUIVO\" (ou em Configurações, \"Chave do escritório\").")
        .arg(escritorio);
}

std::optional<TRegistroEscritorio> LerRegistroEscritorio(QSqlDatabase banco) {
    auto q = Rodar(banco, QStringLiteral("select ESCRITORIO, VERIFICADOR from CHAVE_ESCRITORIO where ID = 1"));
    if (!q.next())
        return std::nullopt;
    // Both values are trimmed, so surrounding whitespace does not break later comparisons with the
    // generated id and verifier.
    return TRegistroEscritorio{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
}

std::filesystem::path CaminhoChaveEscritorio(const QString& escritorio) {
    // O identificador vem do banco: só dígitos hexadecimais entram no nome do arquivo.
    if (!EscritorioValido(escritorio))
        throw TErroBanco(QStringLiteral("O identificador da chave do escritório gravado no banco é inválido."));
    // The id is checked before any path is built, so only the 32 hex digits reach the file name.
    return PastaChavesUsuario() / ("escritorio-" + escritorio.toStdString() + ".chave");
}

bool TemChaveEscritorio(QSqlDatabase banco) {
    // A failure to read the row still throws. After that, any failure from ChaveLocal (missing
    // file, invalid file or mismatch) only means false.
    const auto r = LerRegistroEscritorio(banco);
    if (!r)
        return false;
    try {
        ChaveLocal(*r);
        return true;
    } catch (const TErroBanco&) {
        return false;
    }
}

QString ProtegerSenhaCertificado(QSqlDatabase banco, const QString& senha) {
    // An empty password stays empty and does not create a key.
    if (senha.isEmpty())
        return {};
    const auto [registro, chave] = GarantirChave(banco);
    TBytesSecretos clara(senha.toUtf8());
    // Stored as the prefix, the office id, ':' and the base64 of nonce‖box. The id tells
    // RevelarComChaveEscritorio which key file to open.
    return QLatin1String(kPrefixoEscritorio) + registro.escritorio + QLatin1Char(':') +
           QString::fromLatin1(FecharCaixa(chave.bytes, clara.dados).toBase64());
}

QString RevelarComChaveEscritorio(const QString& coluna) {
    // The prefix length is skipped without checking it, so the caller must pass only values that
    // carry it.
    const QString resto = coluna.mid(static_cast<int>(std::strlen(kPrefixoEscritorio)));
    const auto separador = resto.indexOf(QLatin1Char(':'));
    const QString escritorio = resto.left(separador);
    const auto decodificado =
        QByteArray::fromBase64Encoding(resto.mid(separador + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // separador <= 0 rejects both a missing ':' (-1) and an empty id (0), and invalid base64
    // aborts decoding.
    if (separador <= 0 || !EscritorioValido(escritorio) || !decodificado)
        throw TErroBanco(QStringLiteral("A senha do certificado gravada no banco está danificada."));
    const auto caminho = CaminhoChaveEscritorio(escritorio);
    if (!std::filesystem::exists(caminho))
        throw TErroBanco(MensagemSemChaveEscritorio(escritorio));
    const auto chave = LerArquivoChave(caminho);
    // Only the key named in the value is tried. If it cannot open the box, the local key differs
    // from the one that sealed it.
    auto clara = AbrirCaixa(chave.bytes, decodificado.decoded);
    if (!clara)
        throw TErroBanco(MensagemChaveNaoConfere(escritorio));
    // Moves the clear bytes into TBytesSecretos so they are wiped once the QString is built.
    TBytesSecretos segura(std::move(*clara));
    return QString::fromUtf8(segura.dados);
}

QString RevelarSenhaEmpresa(QSqlDatabase banco, int id, const QString& coluna) {
    const QString senha = RevelarSenhaCertificado(coluna);
    // Values that SenhaComChaveDoUsuario does not accept are returned as revealed, with no write
    // to the database.
    if (!SenhaComChaveDoUsuario(coluna))
        return senha;
    try {
        // The update requires senha to still equal the value that was read. If another process
        // changed the row in the meantime, no row matches and nothing is overwritten.
        Rodar(banco, QStringLiteral("update certificado set senha = :pnova where id = :pid and senha = :pantiga"),
              {{QStringLiteral("pnova"), ProtegerSenhaCertificado(banco, senha)},
               {QStringLiteral("pid"), id},
               {QStringLiteral("pantiga"), coluna}});
        spdlog::info("senha do certificado da empresa {} regravada com a chave do escritório", id);
    } catch (const TErroBanco& e) {
        spdlog::warn("senha do certificado da empresa {} fica com a chave do usuário por enquanto: {}", id, e.what());
    }
    return senha;
}

void ExportarChaveEscritorio(QSqlDatabase banco, const std::filesystem::path& arquivo, const QString& senhaArquivo) {
    // The password length is checked before the database is read or any key is created.
    if (senhaArquivo.size() < kMinimoSenhaArquivo)
        throw TErroBanco(
            QStringLiteral("A senha do arquivo da chave deve ter pelo menos %1 caracteres.").arg(kMinimoSenhaArquivo));
    const auto [registro, chave] = GarantirChave(banco);
    // A new random salt for every export, so two exports with the same password use different file
    // keys.
    QByteArray sal(crypto_pwhash_SALTBYTES, Qt::Uninitialized);
    randombytes_buf(sal.data(), static_cast<size_t>(sal.size()));
    const auto chaveArquivo = ChaveDaSenha(senhaArquivo, sal);
    // The key derived from the password seals the raw 32 bytes of the office key.
    const QByteArray caixa =
        FecharCaixa(chaveArquivo.bytes, QByteArray(reinterpret_cast<const char*>(chave.bytes.data()),
                                                   static_cast<int>(chave.bytes.size())));
    // One header line, then escritorio=, sal= and chave= lines, with the salt and the box in
    // base64.
    const QByteArray texto = QByteArray(kCabecalhoArquivo) + "\nescritorio=" + registro.escritorio.toLatin1() +
                             "\nsal=" + sal.toBase64() + "\nchave=" + caixa.toBase64() + "\n";
    // Arquivo novo, só do dono: um arquivo existente nunca é substituído.
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw TErroBanco(
            QStringLiteral("Não foi possível criar %1: %2")
                .arg(QString::fromStdString(arquivo.string()), QString::fromLocal8Bit(std::strerror(errno))));
    // The whole text must go out in one write and be synced. Otherwise the file is closed and
    // removed.
    const bool ok =
        ::write(fd, texto.constData(), static_cast<size_t>(texto.size())) == texto.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(arquivo.c_str());
        throw TErroBanco(QStringLiteral("Não foi possível gravar %1.").arg(QString::fromStdString(arquivo.string())));
    }
    spdlog::info("chave do escritório {} exportada", registro.escritorio.toStdString());
}

QString ImportarChaveEscritorio(QSqlDatabase banco, const std::filesystem::path& arquivo, const QString& senhaArquivo) {
    const QString nome = QString::fromStdString(arquivo.string());
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        throw TErroBanco(QStringLiteral("Não foi possível abrir %1: %2").arg(nome, f.errorString()));
    // Reads at most 4096 bytes, far more than an exported file holds.
    const QByteArray conteudo = f.read(4096);
    const auto linhas = conteudo.split('\n');
    std::map<QByteArray, QByteArray> campos;
    // Skips the header line. Lines with no '=' or starting with '=' are ignored, and a repeated
    // field keeps its last value.
    for (const auto& linha : linhas.mid(1)) {
        const auto igual = linha.indexOf('=');
        if (igual > 0)
            campos[linha.left(igual).trimmed()] = linha.mid(igual + 1).trimmed();
    }
    // operator[] gives an empty value for a missing field, so a missing escritorio fails
    // EscritorioValido. A missing or invalid sal, or an empty one, fails on its salt size in
    // ChaveDaSenha.
    const QString escritorio = QString::fromLatin1(campos[QByteArrayLiteral("escritorio")]);
    const auto sal =
        QByteArray::fromBase64Encoding(campos[QByteArrayLiteral("sal")], QByteArray::AbortOnBase64DecodingErrors);
    const auto caixa =
        QByteArray::fromBase64Encoding(campos[QByteArrayLiteral("chave")], QByteArray::AbortOnBase64DecodingErrors);
    // The format is checked before the costly Argon2id derivation runs.
    if (linhas.isEmpty() || linhas[0].trimmed() != kCabecalhoArquivo || !EscritorioValido(escritorio) || !sal || !caixa)
        throw TErroBanco(
            QStringLiteral("O arquivo %1 não é uma chave do escritório exportada pelo Quenvar.").arg(nome));

    const auto chaveArquivo = ChaveDaSenha(senhaArquivo, sal.decoded);
    auto aberta = AbrirCaixa(chaveArquivo.bytes, caixa.decoded);
    // A box that opens but does not hold exactly kTamanhoChave bytes is treated like a wrong
    // password.
    if (!aberta || aberta->size() != static_cast<int>(kTamanhoChave))
        throw TErroBanco(QStringLiteral("A senha do arquivo da chave não confere (ou o arquivo está danificado)."));
    TBytesSecretos bytes(std::move(*aberta));
    TChaveSecreta chave;
    std::memcpy(chave.bytes.data(), bytes.dados.constData(), chave.bytes.size());
    const QString verificador = Verificador(chave.bytes);

    // The checks against the database come before anything is written: a different office id, or
    // the same id with a different verifier, throws.
    const auto registro = LerRegistroEscritorio(banco);
    if (registro && registro->escritorio != escritorio)
        throw TErroBanco(QStringLiteral("Esta chave é de outro escritório (%1): o banco conectado usa a chave do "
                                        "escritório %2. Peça ao administrador a chave exportada de um computador que "
                                        "usa este banco.")
                             .arg(escritorio, registro->escritorio));
    if (registro && registro->verificador != verificador)
        throw TErroBanco(QStringLiteral("Esta chave não confere com a do banco (escritório %1): a chave foi trocada "
                                        "depois da exportação. Exporte-a de novo no computador do administrador.")
                             .arg(escritorio));
    // The local file is replaced atomically first. The database row is inserted only when the
    // database had none.
    SubstituirArquivoChave(CaminhoChaveEscritorio(escritorio), chave.bytes);
    if (!registro) {
        // Banco novo de um escritório que já tem chave: o banco passa a usá-la.
        Rodar(banco,
              QStringLiteral("insert into CHAVE_ESCRITORIO (ID, ESCRITORIO, VERIFICADOR) values (1, :pescritorio, "
                             ":pverificador)"),
              {{QStringLiteral("pescritorio"), escritorio}, {QStringLiteral("pverificador"), verificador}});
    }
    spdlog::info("chave do escritório {} importada", escritorio.toStdString());
    return escritorio;
}

} // namespace quenvar::data
