// SPDX-License-Identifier: Apache-2.0
#include "data/ArquivoIni.h"

#include "data/ErroBanco.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace quenvar::data {

namespace {

QString NomeArquivo(const std::filesystem::path& caminho) {
    return QString::fromStdString(caminho.filename().string());
}

} // namespace

TArquivoIni TArquivoIni::Ler(const std::filesystem::path& caminho) {
    QFile arquivo(QString::fromStdString(caminho.string()));
    if (!arquivo.exists())
        return {};
    if (!arquivo.open(QIODevice::ReadOnly))
        throw TErroBanco(
            QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(NomeArquivo(caminho), arquivo.errorString()));
    const QByteArray bytes = arquivo.readAll();
    if (bytes.contains('\0'))
        throw TErroBanco(
            QStringLiteral("O arquivo %1 está danificado (contém dados binários).").arg(NomeArquivo(caminho)));
    // Arquivos antigos do Windows vêm em ANSI; sem UTF-8 válido, lê como Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString texto = utf8(bytes);
    if (utf8.hasError())
        texto = QString::fromLatin1(bytes);
    return DeTexto(texto, NomeArquivo(caminho));
}

TArquivoIni TArquivoIni::DeTexto(const QString& texto, const QString& nomeArquivo) {
    TArquivoIni ini;
    QString secao;
    int numero = 0;
    QString t = texto;
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    const auto linhas = t.split(QLatin1Char('\n'));
    for (int i = 0; i < linhas.size(); ++i) {
        QString linha = linhas[i];
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        ++numero;
        if (i == linhas.size() - 1 && linha.isEmpty())
            break; // fim de arquivo com quebra de linha
        const QString aparada = linha.trimmed();
        TLinha l{linha, secao, {}, {}};
        if (aparada.isEmpty() || aparada.startsWith(QLatin1Char(';')) || aparada.startsWith(QLatin1Char('#'))) {
            // comentário ou linha em branco
        } else if (aparada.startsWith(QLatin1Char('['))) {
            if (!aparada.endsWith(QLatin1Char(']')) || aparada.size() < 3)
                throw TErroBanco(
                    QStringLiteral("O arquivo %1 tem uma seção malformada na linha %2.").arg(nomeArquivo).arg(numero));
            secao = aparada.mid(1, aparada.size() - 2).trimmed();
            l.secao = secao;
        } else {
            const auto igual = aparada.indexOf(QLatin1Char('='));
            if (igual <= 0)
                throw TErroBanco(QStringLiteral("O arquivo %1 tem uma linha inválida (linha %2): esperado CHAVE=valor.")
                                     .arg(nomeArquivo)
                                     .arg(numero));
            l.chave = aparada.left(igual).trimmed();
            l.valor = aparada.mid(igual + 1).trimmed();
        }
        ini.FLinhas.push_back(std::move(l));
    }
    return ini;
}

QString TArquivoIni::Valor(const QString& secao, const QString& chave) const {
    for (const auto& l : FLinhas)
        if (!l.chave.isEmpty() && l.secao.compare(secao, Qt::CaseInsensitive) == 0 &&
            l.chave.compare(chave, Qt::CaseInsensitive) == 0)
            return l.valor;
    return {};
}

void TArquivoIni::Definir(const QString& secao, const QString& chave, const QString& valor) {
    int ultimaDaSecao = -1;
    for (int i = 0; i < static_cast<int>(FLinhas.size()); ++i) {
        auto& l = FLinhas[static_cast<size_t>(i)];
        if (l.secao.compare(secao, Qt::CaseInsensitive) != 0)
            continue;
        if (!l.chave.isEmpty() && l.chave.compare(chave, Qt::CaseInsensitive) == 0) {
            l.valor = valor;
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
    if (!FLinhas.empty() && !FLinhas.back().texto.trimmed().isEmpty())
        FLinhas.push_back({QString(), FLinhas.back().secao, {}, {}});
    FLinhas.push_back({QLatin1Char('[') + secao + QLatin1Char(']'), secao, {}, {}});
    FLinhas.push_back(std::move(nova));
}

QString TArquivoIni::Texto() const {
    QString t;
    for (const auto& l : FLinhas)
        t += l.texto + QLatin1Char('\n');
    return t;
}

void TArquivoIni::Gravar(const std::filesystem::path& caminho) const {
    QSaveFile arquivo(QString::fromStdString(caminho.string()));
    if (!arquivo.open(QIODevice::WriteOnly) ||
        !arquivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        arquivo.write(Texto().toUtf8()) < 0 || !arquivo.commit())
        throw TErroBanco(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                             .arg(NomeArquivo(caminho), arquivo.errorString()));
}

} // namespace quenvar::data
