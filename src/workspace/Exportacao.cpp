// SPDX-License-Identifier: Apache-2.0
#include "workspace/Exportacao.h"

#include "data/ConsultaLista.h"
#include "data/ControleEmpresas.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "workspace/ArquivosDocumentos.h"
#include "workspace/Autenticidade.h"
#include "workspace/ListaDocumentos.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace quenvar::workspace {

namespace {

// Used as the deleter for ZipPtr. zip_discard frees the handle without writing anything. Any exit
// before zip_close therefore leaves the partial file as mkstemp created it. After a successful
// close the pointer is released, so the handle is not freed twice.
struct FecharZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, FecharZip>;

QString TextoCaminho(const fs::path& p) {
    return QString::fromStdString(p.string());
}

QString ErroZip(zip_t* z) {
    return QString::fromUtf8(zip_strerror(z));
}

// Pasta temporária com os PDFs já gerados e o índice, apagada no fim (o ZIP lê deles ao ser gravado).
class TPastaTemporaria {
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a mutable
    // std::string passed through data(). It creates the directory with mode 0700, and the caller
    // gets the finished name.
    TPastaTemporaria() {
        std::string modelo = (fs::temp_directory_path() / "quenvar-exportacao-XXXXXX").string();
        if (!::mkdtemp(modelo.data()))
            throw std::runtime_error(QStringLiteral("Não foi possível criar a pasta temporária da exportação: %1")
                                         .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                         .toStdString());
        FCaminho = modelo;
    }
    // The error_code overload makes the recursive removal swallow failures, so the destructor
    // never throws while an exception is already unwinding.
    ~TPastaTemporaria() {
        std::error_code ec;
        fs::remove_all(FCaminho, ec);
    }
    TPastaTemporaria(const TPastaTemporaria&) = delete;
    TPastaTemporaria& operator=(const TPastaTemporaria&) = delete;
    const fs::path& Caminho() const { return FCaminho; }

private:
    fs::path FCaminho;
};

// O arquivo parcial ao lado do destino: removido no fim, a não ser que vire o destino.
class TArquivoParcial {
public:
    // The partial file sits in the destination's own directory and is hidden by a leading dot. For
    // example, "out/a.zip" gives "out/.a.zip.parcial-XXXXXX". This keeps the later rename on the
    // same filesystem. The descriptor is closed at once because libzip reopens the file by its
    // path.
    explicit TArquivoParcial(const fs::path& destino) {
        std::string modelo = (destino.parent_path() / ("." + destino.filename().string() + ".parcial-XXXXXX")).string();
        const int fd = ::mkstemp(modelo.data());
        if (fd < 0)
            throw std::runtime_error(
                QStringLiteral("Não é possível gravar em %1: %2")
                    .arg(TextoCaminho(destino.parent_path()), QString::fromLocal8Bit(std::strerror(errno)))
                    .toStdString());
        ::close(fd);
        FCaminho = modelo;
    }
    // An empty path means Publicar already renamed the file, so there is nothing left to unlink.
    ~TArquivoParcial() {
        if (!FCaminho.empty())
            ::unlink(FCaminho.c_str());
    }
    TArquivoParcial(const TArquivoParcial&) = delete;
    TArquivoParcial& operator=(const TArquivoParcial&) = delete;
    const fs::path& Caminho() const { return FCaminho; }
    /// Grava no disco e troca pelo destino de uma vez.
    void Publicar(const fs::path& destino) {
        // The fsync runs before the rename, so the destination name never points at data that is
        // not yet on disk. errno is saved straight away because close can overwrite it.
        const int fd = ::open(FCaminho.c_str(), O_RDONLY | O_CLOEXEC);
        const bool gravado = fd >= 0 && ::fsync(fd) == 0;
        const int erro = errno;
        if (fd >= 0)
            ::close(fd);
        // If the fsync failed, the saved errno is reported. If the rename failed, the live errno
        // from rename is reported.
        if (!gravado || ::rename(FCaminho.c_str(), destino.c_str()) != 0)
            throw std::runtime_error(
                QStringLiteral("Não foi possível gravar %1: %2")
                    .arg(TextoCaminho(destino), QString::fromLocal8Bit(std::strerror(gravado ? errno : erro)))
                    .toStdString());
        // After the rename the partial name no longer exists, so clearing it stops the destructor
        // from unlinking anything.
        FCaminho.clear();
        // Syncing the directory makes the rename itself durable. A failure here is ignored because
        // the destination is already in place.
        if (const int dir = ::open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    fs::path FCaminho;
};

// A field is quoted only when it contains ';', '"', CR or LF, and inner quotes are doubled. For
// example, a;b"c becomes "a;b""c", while a plain value passes through unchanged.
QString CampoCSV(QString t) {
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
}

// Each line is UTF-8 and ends in CRLF. The caller prepends the BOM only once, in CabecalhoCSV.
QByteArray LinhaCSV(const QStringList& campos) {
    QStringList c;
    for (const auto& campo : campos)
        c << CampoCSV(campo);
    return c.join(QLatin1Char(';')).toUtf8() + "\r\n";
}

QByteArray CabecalhoCSV() {
    // BOM: as planilhas em português abrem o arquivo como UTF-8.
    return QByteArray("\xEF\xBB\xBF") +
           LinhaCSV({QStringLiteral("Chave"), QStringLiteral("Modelo"), QStringLiteral("Número"),
                     QStringLiteral("Série"), QStringLiteral("Emissão"), QStringLiteral("Emitente"),
                     QStringLiteral("CNPJ emitente"), QStringLiteral("Destinatário"),
                     QStringLiteral("CNPJ destinatário"), QStringLiteral("Total"), QStringLiteral("Situação"),
                     QStringLiteral("Manifestação"), QStringLiteral("Assinatura"),
                     QStringLiteral("Motivo da assinatura")});
}

// The columns follow the order of CabecalhoCSV. The series is the three characters at positions 22
// to 24 of a 44-character key and is left empty for any other length. The value uses the pt-BR
// locale with two decimals, so 1234.5 becomes "1.234,50".
QByteArray LinhaDocumento(const TDocumentoExportacao& d) {
    // This static local is initialised once, in a thread-safe way, and then shared by every call.
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return LinhaCSV({d.chave, d.modelo, d.numero, d.chave.size() == 44 ? d.chave.mid(22, 3) : QString(),
                     d.emissao.isValid() ? d.emissao.toString(QStringLiteral("dd/MM/yyyy")) : QString(), d.emitente,
                     d.emitenteCNPJ, d.destinatario, d.destinatarioCNPJ, brasil.toString(d.valor, 'f', 2), d.situacao,
                     d.manifestacao, d.assinatura, d.motivoAssinatura});
}

// Um PDF gerado numa thread de trabalho: o arquivo na pasta temporária, ou o erro.
struct TPDFGerado {
    fs::path arquivo;
    QString erro;
};

// Runs on pool threads. Every std::exception from the generator becomes text in erro, so the
// future never carries an exception. A write failure only shows after close, which is why the
// stream is tested then. Exactly one of the two fields is set.
TPDFGerado GerarPDF(const TGeradorPDF& gerador, const TDocumentoExportacao& d, const fs::path& arquivo) {
    try {
        const QByteArray pdf = gerador(TextoCaminho(d.arquivo), d.cte());
        std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
        out.write(pdf.constData(), pdf.size());
        out.close();
        if (!out)
            return {{}, QStringLiteral("Não foi possível gravar o PDF temporário de %1.").arg(d.chave)};
        return {arquivo, {}};
    } catch (const std::exception& e) {
        return {{}, QStringLiteral("PDF do documento %1 não gerado: %2").arg(d.chave, QString::fromUtf8(e.what()))};
    }
}

// Como o arquivo entra no ZIP: o PDF já vem comprimido por dentro (e o deflate dele de novo só
// gastaria tempo na gravação final, para ganhar quase nada), então é guardado como está (método 0,
// que todo leitor de ZIP aceita); XML e índice são texto e vão comprimidos.
enum class TCompressao { Comprimir, Guardar };

// The offsets 0 and -1 cover the whole file. libzip reads the data only at zip_close, so the file
// must still exist then. The source passes to the archive only when zip_file_add succeeds, which
// is why it is freed on failure. ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry.
void Adicionar(zip_t* z, const QString& nome, const fs::path& arquivo, TCompressao modo = TCompressao::Comprimir) {
    zip_source_t* fonte = zip_source_file(z, arquivo.c_str(), 0, -1);
    if (!fonte)
        throw std::runtime_error(
            QStringLiteral("Não foi possível ler %1: %2").arg(TextoCaminho(arquivo), ErroZip(z)).toStdString());
    const QByteArray n = nome.toUtf8();
    const zip_int64_t indice = zip_file_add(z, n.constData(), fonte, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (indice < 0) {
        zip_source_free(fonte);
        throw std::runtime_error(
            QStringLiteral("Não foi possível acrescentar %1 ao ZIP: %2").arg(nome, ErroZip(z)).toStdString());
    }
    if (modo == TCompressao::Guardar &&
        zip_set_file_compression(z, static_cast<zip_uint64_t>(indice), ZIP_CM_STORE, 0) != 0)
        throw std::runtime_error(
            QStringLiteral("Não foi possível acrescentar %1 ao ZIP: %2").arg(nome, ErroZip(z)).toStdString());
}

// Threads dos PDFs, uma por núcleo; saem sozinhas depois de um tempo ociosas.
QThreadPool& PoolPDF() {
    // The pool is built once, on the first call, with at least one thread. Its parent is the
    // application object, which deletes it. Every export shares it.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// Passed as user data to the cancel callback. It lives on ExportarZip's stack until zip_close
// returns, which covers every call libzip can make.
struct TEstadoGravacao {
    const TOpcoesExportacao* opcoes;
    int total;
};

} // namespace

// Every character that is not a letter or digit is removed from the CNPJ, so a formatted CNPJ
// keeps only its digits. If nothing remains, the folder is "sem-cnpj". The month folder is
// "yyyy-MM", or "sem-data" when there is no valid emission date.
QString CaminhoNoZip(const TDocumentoExportacao& d, const QString& sufixo) {
    QString cnpj = d.destinatarioCNPJ.trimmed();
    cnpj.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]")));
    if (cnpj.isEmpty())
        cnpj = QStringLiteral("sem-cnpj");
    const QString mes =
        d.emissao.isValid() ? d.emissao.toString(QStringLiteral("yyyy-MM")) : QStringLiteral("sem-data");
    return cnpj + QLatin1Char('/') + mes + QLatin1Char('/') + d.chave + sufixo;
}

TResultadoExportacao ExportarZip(const std::vector<TDocumentoExportacao>& documentos, const fs::path& destino,
                                 const TOpcoesExportacao& opcoes) {
    // An empty list is rejected before any temporary folder or partial file is created.
    if (documentos.empty())
        throw std::runtime_error("Nenhum documento para exportar.");
    const auto cancelado = [&] { return opcoes.cancelado && opcoes.cancelado(); };
    const auto progresso = [&](int feitos) {
        if (opcoes.progresso)
            opcoes.progresso(feitos, static_cast<int>(documentos.size()));
    };
    std::error_code ec;
    // A bare file name has an empty parent, so "." is checked instead. Any error from is_directory
    // also counts as a missing folder.
    if (!fs::is_directory(destino.parent_path().empty() ? fs::path(".") : destino.parent_path(), ec))
        throw std::runtime_error(
            QStringLiteral("A pasta de destino não existe: %1").arg(TextoCaminho(destino.parent_path())).toStdString());

    TResultadoExportacao r;
    // The declaration order matters. Objects are destroyed in reverse, so the zip handle is
    // discarded first, then the partial file is unlinked, and the temporary folder, which
    // zip_close reads from, is removed last.
    TPastaTemporaria temporaria;
    TArquivoParcial parcial(fs::absolute(destino));
    int erro = 0;
    // ZIP_TRUNCATE is needed because mkstemp has already created the file, empty.
    ZipPtr zip(zip_open(parcial.Caminho().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro));
    if (!zip) {
        // zip_open returns only an error code, so a temporary zip_error_t turns it into text.
        zip_error_t ze;
        zip_error_init_with_code(&ze, erro);
        const QString texto = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw std::runtime_error(QStringLiteral("Não foi possível criar o arquivo ZIP %1: %2")
                                     .arg(TextoCaminho(destino), texto)
                                     .toStdString());
    }

    // O índice vai para um arquivo temporário linha a linha, como os PDFs.
    const fs::path indice = temporaria.Caminho() / "indice.csv";
    // Write errors on the index are checked only once, after the close that follows the loop.
    std::ofstream csv(indice, std::ios::binary);
    const QByteArray cabecalho = CabecalhoCSV();
    csv.write(cabecalho.constData(), cabecalho.size());

    // PDFs em paralelo, no máximo alguns por núcleo adiante do que já entrou no ZIP (a memória não
    // cresce com a quantidade); cada um entra no ZIP na ordem dos documentos.
    QThreadPool& pool = PoolPDF();
    // opcoes.threads sets the limit when it is positive, otherwise the core count is used. The
    // shared pool's maximum is only ever raised, never lowered.
    const int threads = opcoes.threads > 0 ? opcoes.threads : std::max(1, QThread::idealThreadCount());
    if (pool.maxThreadCount() < threads)
        pool.setMaxThreadCount(threads);
    const bool comPDF = static_cast<bool>(opcoes.gerador);
    std::deque<std::pair<size_t, QFuture<TPDFGerado>>> emAndamento;
    size_t proximo = 0;
    const auto encomendar = [&] {
        // At most twice as many PDFs as threads are queued, so 4 threads allow 8. A document
        // without a readable XML is skipped, but proximo still advances, so the indices in the
        // deque increase yet can have gaps.
        while (comPDF && proximo < documentos.size() && emAndamento.size() < static_cast<size_t>(threads) * 2) {
            const auto& d = documentos[proximo];
            if (d.completo && fs::exists(d.arquivo, ec)) {
                const fs::path arquivo = temporaria.Caminho() / (std::to_string(proximo) + ".pdf");
                // The task holds references to d and to the generator, both owned by the caller.
                // Every exit path therefore waits for the tasks before returning.
                emAndamento.emplace_back(proximo, QtConcurrent::run(&pool, [&gerador = opcoes.gerador, &d, arquivo] {
                                             return GerarPDF(gerador, d, arquivo);
                                         }));
            }
            ++proximo;
        }
    };
    const auto esperarTodos = [&] {
        for (auto& [i, f] : emAndamento)
            f.waitForFinished();
        emAndamento.clear();
    };

    try {
        for (size_t i = 0; i < documentos.size(); ++i) {
            if (cancelado())
                throw EExportacaoCancelada();
            // Scheduling runs before document i is handled, so i's PDF, if it has one, is already
            // queued or running.
            encomendar();
            const auto& d = documentos[i];
            if (d.completo) {
                if (!fs::exists(d.arquivo, ec)) {
                    r.avisos << QStringLiteral("Arquivo do documento %1 não encontrado na pasta da empresa: %2")
                                    .arg(d.chave, TextoCaminho(d.arquivo));
                } else {
                    Adicionar(zip.get(),
                              CaminhoNoZip(d, d.cte() ? QStringLiteral("-cte.xml") : QStringLiteral("-nfe.xml")),
                              d.arquivo);
                    ++r.xmls;
                }
            }
            // The front matches i only when i's PDF was scheduled. PDFs are queued and consumed in
            // index order, so the front is never behind i.
            if (!emAndamento.empty() && emAndamento.front().first == i) {
                // result() blocks until that document's PDF is finished. The PDFs after it keep
                // running in the meantime.
                const TPDFGerado pdf = emAndamento.front().second.result();
                emAndamento.pop_front();
                if (!pdf.erro.isEmpty()) {
                    r.avisos << pdf.erro;
                } else {
                    Adicionar(zip.get(),
                              CaminhoNoZip(d, d.cte() ? QStringLiteral("-dacte.pdf") : QStringLiteral("-danfe.pdf")),
                              pdf.arquivo, TCompressao::Guardar);
                    ++r.pdfs;
                }
            }
            const QByteArray linha = LinhaDocumento(d);
            csv.write(linha.constData(), linha.size());
            ++r.documentos;
            // Progress is reported once per document, ending with (n, n) before the long
            // zip_close.
            progresso(static_cast<int>(i + 1));
        }
    } catch (...) {
        // Tasks already running are not interrupted. They are waited for so that none writes into
        // the temporary folder, or reads a document, after unwinding destroys them.
        esperarTodos();
        throw;
    }
    csv.close();
    if (!csv)
        throw std::runtime_error("Não foi possível gravar o índice temporário da exportação.");
    // The index goes in last and compressed, after every row has been written and the stream has
    // been checked.
    Adicionar(zip.get(), QStringLiteral("indice.csv"), indice);

    // A gravação do ZIP lê os arquivos agora; o cancelamento ainda vale durante ela.
    TEstadoGravacao estado{&opcoes, static_cast<int>(documentos.size())};
    // libzip polls this callback while zip_close writes the archive. Returning 1 makes the close
    // fail with ZIP_ER_CANCELLED.
    zip_register_cancel_callback_with_state(
        zip.get(),
        [](zip_t*, void* ud) -> int {
            const auto* e = static_cast<TEstadoGravacao*>(ud);
            return e->opcoes->cancelado && e->opcoes->cancelado() ? 1 : 0;
        },
        nullptr, &estado);
    // When zip_close fails, the handle stays valid. ZipPtr then discards it, and the partial file
    // is unlinked.
    if (zip_close(zip.get()) != 0) {
        const bool foiCancelado = zip_error_code_zip(zip_get_error(zip.get())) == ZIP_ER_CANCELLED;
        const QString texto = ErroZip(zip.get());
        if (foiCancelado)
            throw EExportacaoCancelada();
        throw std::runtime_error(QStringLiteral("Não foi possível gravar o arquivo ZIP %1: %2")
                                     .arg(TextoCaminho(destino), texto)
                                     .toStdString());
    }
    zip.release(); // zip_close já liberou
    // This is the last cancellation check before the destination appears. Throwing here leaves the
    // destination untouched and lets TArquivoParcial remove the written file.
    if (cancelado())
        throw EExportacaoCancelada();
    parcial.Publicar(destino);
    return r;
}

namespace {

/// Lê as linhas que `selecionar` escolhe na consulta.
std::vector<TDocumentoExportacao> Ler(data::TdmConexao& dm, int empresa,
                                      const std::function<void(QSqlQuery&)>& selecionar) {
    // The company folder is looked up through the same query object before selecionar reuses it
    // for the document rows.
    auto& q = dm.FDQuery3();
    const QString pasta = data::PastaDaEmpresa(q, empresa);
    const fs::path pastaDocs = PastaDocumentos(pasta, dm.PastaAplicacao());

    std::vector<TDocumentoExportacao> r;
    selecionar(q);
    while (q.next()) {
        TDocumentoExportacao d;
        // Fields are read by position, so the selection must return these 14 columns in exactly
        // this order.
        d.id = q.value(0).toInt();
        d.chave = q.value(1).toString().trimmed();
        d.modelo = q.value(2).toString().trimmed();
        d.numero = q.value(3).toString().trimmed();
        d.emissao = q.value(4).toDate();
        d.emitente = q.value(5).toString().trimmed();
        d.emitenteCNPJ = q.value(6).toString().trimmed();
        d.destinatario = q.value(7).toString().trimmed();
        d.destinatarioCNPJ = q.value(8).toString().trimmed();
        d.valor = q.value(9).toDouble();
        d.situacao = q.value(10).toString().trimmed();
        // Column 11 is the manifestation code, which drives manifestacao, assinatura and completo.
        // Column 10 is the status text written to the index.
        const QString situacao = q.value(11).toString().trimmed();
        // Any code other than "M", including an empty one, becomes "Pendente".
        d.manifestacao = situacao == u"M" ? QStringLiteral("Manifestada") : QStringLiteral("Pendente");
        d.assinatura = TextoAssinatura(q.value(12), situacao);
        d.motivoAssinatura = q.value(13).toString();
        // The path is built whether or not the file exists. ExportarZip checks for it and records
        // a warning when it is missing.
        d.arquivo = pastaDocs / NomeArquivoDocumento(d.chave, d.cte()).toStdString();
        // A NF-e "P" só tem o resumo: nada a exportar além da linha do índice. O CT-e chega completo.
        d.completo = situacao == u"M" || d.cte();
        r.push_back(std::move(d));
    }
    data::Fechar(q);
    return r;
}

} // namespace

std::vector<TDocumentoExportacao> DocumentosDoPeriodo(data::TdmConexao& dm, int empresa, const QDate& de,
                                                      const QDate& ate, bool cte) {
    return Ler(dm, empresa, [&](QSqlQuery& q) { data::SelecionarExportacaoPeriodo(q, empresa, de, ate, cte); });
}

std::vector<TDocumentoExportacao> DocumentosDaLista(data::TdmConexao& dm, int empresa,
                                                    const data::TConsultaLista& lista) {
    // The parameters are copied into a map, and when a name repeats, the first value is kept.
    const std::map<QString, QVariant> params(lista.Parametros().begin(), lista.Parametros().end());
    const QString condicao = CondicaoDaLista(lista);
    // This decides whether the export takes only the marked rows or every row matching the list's
    // condition.
    const bool marcadas = RegistroSelecionado(dm, lista);
    return Ler(dm, empresa, [&](QSqlQuery& q) { data::SelecionarExportacaoLista(q, condicao, marcadas, params); });
}

} // namespace quenvar::workspace
