// SPDX-License-Identifier: Apache-2.0
#include "data/ArquivoIni.h"

#include "data/ErroBanco.h"
#include "dfe/xml/Erros.h"
#include "dfe/xml/LinhasIni.h"

#include <QSaveFile>

namespace quenvar::data {

namespace {

// Error messages carry only the file name, not the full path.
QString NomeArquivo(const std::filesystem::path& caminho) {
    return QString::fromStdString(caminho.filename().string());
}

} // namespace

// Leitura e regras das linhas são as comuns (dfe/xml/LinhasIni.h), que o quenvar-cli usa sem Qt; uma
// falha vira TErroBanco com o mesmo texto.

TArquivoIni TArquivoIni::Ler(const std::filesystem::path& caminho) {
    std::string texto;
    try {
        // Failures from the shared reader become TErroBanco with the same text, so callers catch a
        // single exception type.
        texto = dfe::LerTextoIni(caminho);
    } catch (const dfe::EFiscalDFeException& e) {
        throw TErroBanco(QString::fromStdString(e.what()));
    }
    return DeTexto(QString::fromStdString(texto), NomeArquivo(caminho));
}

TArquivoIni TArquivoIni::DeTexto(const QString& texto, const QString& nomeArquivo) {
    TArquivoIni ini;
    try {
        // Each parsed line keeps its raw text along with section, key and value, so Texto writes
        // untouched lines back exactly as read.
        for (const auto& l : dfe::LinhasIni(texto.toStdString(), nomeArquivo.toStdString()))
            ini.FLinhas.push_back({QString::fromStdString(l.texto), QString::fromStdString(l.secao),
                                   QString::fromStdString(l.chave), QString::fromStdString(l.valor)});
    } catch (const dfe::EFiscalDFeException& e) {
        throw TErroBanco(QString::fromStdString(e.what()));
    }
    return ini;
}

QString TArquivoIni::Valor(const QString& secao, const QString& chave) const {
    // Comparison ignores case, lines without a key are skipped, and the first match wins; an empty
    // result means either a missing key or an empty value.
    for (const auto& l : FLinhas)
        if (!l.chave.isEmpty() && l.secao.compare(secao, Qt::CaseInsensitive) == 0 &&
            l.chave.compare(chave, Qt::CaseInsensitive) == 0)
            return l.valor;
    return {};
}

void TArquivoIni::Definir(const QString& secao, const QString& chave, const QString& valor) {
    // Holds the last non-blank line of the section, so a new key goes after it and before the
    // blank lines that separate the next section. Example: lines "[db]", "host=a", "", "[x]" with
    // Definir("db", "port", "1") insert "port=1" at index 2.
    int ultimaDaSecao = -1;
    for (int i = 0; i < static_cast<int>(FLinhas.size()); ++i) {
        auto& l = FLinhas[static_cast<size_t>(i)];
        if (l.secao.compare(secao, Qt::CaseInsensitive) != 0)
            continue;
        if (!l.chave.isEmpty() && l.chave.compare(chave, Qt::CaseInsensitive) == 0) {
            l.valor = valor;
            // The rewritten line uses the stored spelling of the key, and any other text that was
            // on the line is lost.
            l.texto = l.chave + QLatin1Char('=') + valor;
            return;
        }
        if (!l.texto.trimmed().isEmpty())
            ultimaDaSecao = i;
    }
    TLinha nova{chave + QLatin1Char('=') + valor, secao, chave, valor};
    if (ultimaDaSecao >= 0) {
        FLinhas.insert(FLinhas.begin() + ultimaDaSecao + 1, std::move(nova));
        return;
    }
    // When the section is missing, a blank separator is added first unless the last line is
    // already blank; it carries the previous line's section. The header then uses the caller's
    // spelling.
    if (!FLinhas.empty() && !FLinhas.back().texto.trimmed().isEmpty())
        FLinhas.push_back({QString(), FLinhas.back().secao, {}, {}});
    FLinhas.push_back({QLatin1Char('[') + secao + QLatin1Char(']'), secao, {}, {}});
    FLinhas.push_back(std::move(nova));
}

QString TArquivoIni::Texto() const {
    QString t;
    // Each line ends with a newline, the last one included.
    for (const auto& l : FLinhas)
        t += l.texto + QLatin1Char('\n');
    return t;
}

void TArquivoIni::Gravar(const std::filesystem::path& caminho) const {
    QSaveFile arquivo(QString::fromStdString(caminho.string()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure in
    // any step throws and leaves the existing file as it was.
    if (!arquivo.open(QIODevice::WriteOnly) ||
        !arquivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        arquivo.write(Texto().toUtf8()) < 0 || !arquivo.commit())
        throw TErroBanco(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                             .arg(NomeArquivo(caminho), arquivo.errorString()));
}

} // namespace quenvar::data
