// SPDX-License-Identifier: Apache-2.0
#include "workspace/DocumentosNoBanco.h"

#include "data/ControleEmpresas.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/ErroBanco.h"
#include "data/XmlNoBanco.h"
#include "workspace/ArquivosDocumentos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QVariant>
#include <spdlog/spdlog.h>
#include <vector>

namespace quenvar::workspace {

namespace fs = std::filesystem;

namespace {

/// Maior XML guardado (um documento fiscal tem dezenas de kB; um arquivo gigante é engano).
constexpr qint64 kMaiorXml = 64 * 1024 * 1024;

// Returns the hex SHA-256 of the uncompressed XML (64 characters). It is stored next to the
// compressed bytes and compared on every read from the database.
QString Resumo(const QByteArray& xml) {
    return QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex());
}

// Returns empty for a file that cannot be opened, that has size zero, or that is larger than
// kMaiorXml. Callers treat all three the same as a missing file.
std::optional<QByteArray> LerArquivo(const fs::path& arquivo) {
    QFile f(QString::fromStdString(arquivo.string()));
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0 || f.size() > kMaiorXml)
        return std::nullopt;
    QByteArray conteudo = f.readAll();
    if (conteudo.isEmpty())
        return std::nullopt;
    return conteudo;
}

// Takes the two characters at offset 20 of the trimmed key as the model. A key shorter than 22
// characters yields a shorter string, so it never counts as CT-e.
bool EhCTe(const QString& chave) {
    const auto modelo = chave.trimmed().mid(20, 2);
    return modelo == QStringLiteral("57") || modelo == QStringLiteral("67");
}

/// Pasta guardada da empresa (vazia = a padrão). Lança TErroBanco.
QString PastaDaEmpresa(data::TdmConexao& dm, int empresa) {
    // Uses its own QSqlQuery on the connection, separate from the shared FDQuery2 and FDQuery3
    // objects.
    QSqlQuery q(dm.Conexao());
    return data::PastaDaEmpresa(q, empresa);
}

// Builds the path the same way as the write side: the company folder (or the application default
// when blank) joined with the key-based file name.
fs::path ArquivoDaPasta(data::TdmConexao& dm, int empresa, const QString& chave, bool cte) {
    return PastaDocumentos(PastaDaEmpresa(dm, empresa), dm.PastaAplicacao()) /
           NomeArquivoDocumento(chave, cte).toStdString();
}

} // namespace

// Stores the trimmed key, the original size, the SHA-256 of the uncompressed bytes and the
// zlib-compressed bytes at level 9. LerXmlDocumento checks the size and the digest against these
// values.
void GuardarXmlNoBanco(data::TdmConexao& dm, int empresa, const QString& chave, const QByteArray& xml) {
    data::GravarXmlGuardado(dm.Conexao(), empresa, chave.trimmed(), static_cast<int>(xml.size()), Resumo(xml),
                            qCompress(xml, 9));
}

// Returns false without touching the database when the file is unreadable. Database errors from
// GuardarXmlNoBanco propagate to the caller.
bool GuardarArquivoNoBanco(data::TdmConexao& dm, int empresa, const QString& chave, const fs::path& arquivo) {
    const auto conteudo = LerArquivo(arquivo);
    if (!conteudo)
        return false;
    GuardarXmlNoBanco(dm, empresa, chave, *conteudo);
    return true;
}

// Reads the database first. If a stored row fails decompression, the size check or the digest
// check, it is marked danificado and the file is read instead. The file then overwrites the stored
// row. For example, a stored tamanho of 5000 with 4999 decompressed bytes falls back to the file
// and logs a repair warning.
std::optional<QByteArray> LerXmlDocumento(data::TdmConexao& dm, int empresa, const QString& chave, bool cte) {
    bool danificado = false;
    if (const auto guardado = data::LerXmlGuardado(dm.Conexao(), empresa, chave.trimmed())) {
        // qUncompress confere o tamanho declarado; o resumo confere o conteúdo.
        const QByteArray& comprimido = guardado->comprimido;
        // qUncompress expects a 4-byte length prefix, so 4 bytes or fewer can hold no data. Such a
        // row is treated as empty, which counts as damaged.
        const QByteArray xml = comprimido.size() > 4 ? qUncompress(comprimido) : QByteArray();
        if (!xml.isEmpty() && xml.size() == guardado->tamanho && Resumo(xml) == guardado->resumo)
            return xml;
        danificado = true;
    }
    const auto arquivo = ArquivoDaPasta(dm, empresa, chave, cte);
    const auto doArquivo = LerArquivo(arquivo);
    // With no readable file the result is empty either way. The error is logged only when a
    // damaged database row was also found.
    if (!doArquivo) {
        if (danificado)
            spdlog::error("XML do documento {} danificado no banco e sem arquivo neste computador",
                          chave.toStdString());
        return std::nullopt;
    }
    // The file content is returned even when saving it back fails. Only TErroBanco is caught here.
    try {
        GuardarXmlNoBanco(dm, empresa, chave, *doArquivo);
        if (danificado)
            spdlog::warn("XML do documento {} danificado no banco: reparado com o arquivo {}", chave.toStdString(),
                         arquivo.string());
    } catch (const data::TErroBanco& e) {
        // O arquivo serve agora; o banco fica para a próxima leitura.
        spdlog::warn("XML do documento {} não guardado no banco: {}", chave.toStdString(), e.what());
    }
    return doArquivo;
}

// Prefers the local file when its bytes equal the XML that LerXmlDocumento returned. Otherwise the
// checked XML goes into a QTemporaryFile whose name ends with the document file name, and the
// returned struct keeps that file alive.
std::optional<TArquivoDocumento> ArquivoDoDocumento(data::TdmConexao& dm, int empresa, const QString& chave, bool cte) {
    const auto xml = LerXmlDocumento(dm, empresa, chave, cte);
    if (!xml)
        return std::nullopt;
    TArquivoDocumento r;
    const auto local = ArquivoDaPasta(dm, empresa, chave, cte);
    // A local file that differs from the returned XML is not used, so the caller always reads the
    // checked content.
    if (const auto doArquivo = LerArquivo(local); doArquivo && *doArquivo == *xml) {
        r.caminho = local;
        return r;
    }
    r.temporario = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quenvar-XXXXXX-") +
                                                    NomeArquivoDocumento(chave, cte));
    // The file stays open, and flush makes its bytes readable by path before the name is handed
    // out.
    if (!r.temporario->open() || r.temporario->write(*xml) != xml->size() || !r.temporario->flush())
        throw data::TErroBanco(
            QStringLiteral("Não foi possível gravar o XML do documento %1 num arquivo temporário: %2")
                .arg(chave, r.temporario->errorString()));
    r.caminho = r.temporario->fileName().toStdString();
    return r;
}

// Collects all candidate rows before saving any of them. A failure while listing returns 0. A
// database failure for one document is logged and skips only that document.
int CompletarXmlNoBanco(data::TdmConexao& dm) {
    struct TFalta {
        int empresa;
        QString chave;
        QString pasta;
    };
    std::vector<TFalta> faltas;
    try {
        QSqlQuery q(dm.Conexao());
        data::SelecionarSemXmlNoBanco(q);
        while (q.next())
            faltas.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString()});
    } catch (const data::TErroBanco& e) {
        spdlog::warn("documentos sem XML no banco não procurados: {}", e.what());
        return 0;
    }
    int guardados = 0;
    for (const auto& f : faltas) {
        // The model comes from the key itself through EhCTe.
        const auto arquivo =
            PastaDocumentos(f.pasta, dm.PastaAplicacao()) / NomeArquivoDocumento(f.chave, EhCTe(f.chave)).toStdString();
        try {
            if (GuardarArquivoNoBanco(dm, f.empresa, f.chave, arquivo))
                ++guardados;
        } catch (const data::TErroBanco& e) {
            spdlog::warn("XML do documento {} não guardado no banco: {}", f.chave.toStdString(), e.what());
        }
    }
    if (guardados > 0)
        spdlog::info("{} XML(s) de documentos guardados no banco a partir dos arquivos deste computador", guardados);
    return guardados;
}

} // namespace quenvar::workspace
