// SPDX-License-Identifier: Apache-2.0
#include "data/MargemRelatorios.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"

namespace quenvar::data {

namespace {

QString Secao() {
    return QStringLiteral("RELATORIOS");
}
QString Chave() {
    return QStringLiteral("MARGEM_MM");
}

} // namespace

std::optional<double> LerMargemRelatorios(const std::filesystem::path& configIni) {
    const QString valor = TArquivoIni::Ler(configIni).Valor(Secao(), Chave()).trimmed();
    if (valor.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A copy is replaced because valor is const; if the text is not a number after the swap, it
    // throws with the original text.
    const double mm = QString(valor).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw TErroBanco(
            QStringLiteral("[RELATORIOS] MARGEM_MM do config.ini deve ser a margem em milímetros: \"%1\".").arg(valor));
    return mm;
}

void GravarMargemRelatorios(const std::filesystem::path& configIni, double mm) {
    auto ini = TArquivoIni::Ler(configIni);
    ini.Definir(Secao(), Chave(), QString::number(mm, 'f', 1));
    ini.Gravar(configIni);
}

} // namespace quenvar::data
