// SPDX-License-Identifier: Apache-2.0
#include "data/OpcoesVarredura.h"

#include "data/ArquivoIni.h"

namespace quenvar::data {

namespace {

QString Secao() {
    return QStringLiteral("VARREDURA");
}
QString Chave() {
    return QStringLiteral("CONTINUAR_ATE_ULTIMO_NSU");
}

} // namespace

bool LerContinuarAteUltimoNSU(const std::filesystem::path& configIni) {
    return TArquivoIni::Ler(configIni).Valor(Secao(), Chave()).trimmed() == QStringLiteral("1");
}

void GravarContinuarAteUltimoNSU(const std::filesystem::path& configIni, bool valor) {
    auto ini = TArquivoIni::Ler(configIni);
    ini.Definir(Secao(), Chave(), valor ? QStringLiteral("1") : QStringLiteral("0"));
    ini.Gravar(configIni);
}

} // namespace quenvar::data
