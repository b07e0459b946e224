// SPDX-License-Identifier: Apache-2.0
#include "data/ModulosPKCS11.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"
#include "dfe/xml/Erros.h"
#include "security/ModulosPKCS11.h"

namespace quenvar::data {

namespace {

// Connects the PKCS#11 module list in config.ini to Qt callers. Reading delegates to
// security::ModulosPKCS11DoConfig and converts its EFiscalDFeException into TErroBanco;
// LerModulosPKCS11 then turns each path into a QString, keeping the order. Writing joins the paths
// with ';' under the section and key named by the security constants.
QString Secao() {
    return QString::fromUtf8(security::kSecaoPKCS11);
}
QString Chave() {
    return QString::fromUtf8(security::kChaveModulosPKCS11);
}

} // namespace

QStringList LerModulosPKCS11(const std::filesystem::path& configIni) {
    QStringList r;
    for (const auto& m : ModulosPKCS11Configurados(configIni))
        r << QString::fromStdString(m);
    return r;
}

std::vector<std::string> ModulosPKCS11Configurados(const std::filesystem::path& configIni) {
    try {
        return security::ModulosPKCS11DoConfig(configIni);
    } catch (const dfe::EFiscalDFeException& e) {
        throw TErroBanco(QString::fromStdString(e.what()));
    }
}

void GravarModulosPKCS11(const std::filesystem::path& configIni, const QStringList& modulos) {
    // Every path is checked before the file is read. ';' would split a path, and a line break
    // would break the INI line, so "/a;b.so" throws.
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
