// SPDX-License-Identifier: Apache-2.0
#include "data/ModulosPKCS11.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"

namespace quenvar::data {

namespace {

QString Secao() {
    return QStringLiteral("PKCS11");
}
QString Chave() {
    return QStringLiteral("MODULOS");
}

} // namespace

QStringList LerModulosPKCS11(const std::filesystem::path& configIni) {
    QStringList r;
    for (const QString& m : TArquivoIni::Ler(configIni).Valor(Secao(), Chave()).split(QLatin1Char(';')))
        if (!m.trimmed().isEmpty())
            r << m.trimmed();
    return r;
}

std::vector<std::string> ModulosPKCS11Configurados(const std::filesystem::path& configIni) {
    std::vector<std::string> r;
    for (const QString& m : LerModulosPKCS11(configIni))
        r.push_back(m.toStdString());
    return r;
}

void GravarModulosPKCS11(const std::filesystem::path& configIni, const QStringList& modulos) {
    for (const QString& m : modulos)
        if (m.contains(QLatin1Char(';')) || m.contains(QLatin1Char('\n')) || m.contains(QLatin1Char('\r')))
            throw TErroBanco(QStringLiteral("O caminho do módulo PKCS#11 não pode conter \";\" nem quebra de "
                                            "linha: %1")
                                 .arg(m));
    auto ini = TArquivoIni::Ler(configIni);
    ini.Definir(Secao(), Chave(), modulos.join(QLatin1Char(';')));
    ini.Gravar(configIni);
}

} // namespace quenvar::data
