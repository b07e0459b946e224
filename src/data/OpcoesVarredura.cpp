// SPDX-License-Identifier: Apache-2.0
#include "data/OpcoesVarredura.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"

namespace quenvar::data {

namespace {

// Stores scan options under [VARREDURA] of config.ini through TArquivoIni.
// CONTINUAR_ATE_ULTIMO_NSU counts as on only when its trimmed value is exactly "1", and it is
// written as "1" or "0". PARALELO falls back to kTrabalhadoresPadrao when blank and must otherwise
// parse as an integer from 1 to kMaximoTrabalhadores.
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

int LerTrabalhadoresVarredura(const std::filesystem::path& configIni) {
    const QString valor = TArquivoIni::Ler(configIni).Valor(Secao(), QStringLiteral("PARALELO")).trimmed();
    if (valor.isEmpty())
        return kTrabalhadoresPadrao;
    bool ok = false;
    const int n = valor.toInt(&ok);
    // Examples: " 12 " trims to 12 and is accepted, while "0", "65" or "oito" throw with the raw
    // text.
    if (!ok || n < 1 || n > kMaximoTrabalhadores)
        throw TErroBanco(QStringLiteral("[VARREDURA] PARALELO do config.ini deve ser um número de 1 a %1: \"%2\".")
                             .arg(kMaximoTrabalhadores)
                             .arg(valor));
    return n;
}

} // namespace quenvar::data
