// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/CoordenacaoChaves.h"

#include "data/ChavesEmUso.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <spdlog/spdlog.h>
#include <unistd.h>

namespace quenvar::workspace {

const QString& DonoDestePrograma() {
    static const QString dono = QStringLiteral("%1:%2:%3")
                                    .arg(QSysInfo::machineHostName().left(60))
                                    .arg(::getpid())
                                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return dono;
}

bool TomarChave(data::TdmConexao& dm, const QString& chave, const QString& operacao, std::chrono::seconds prazo) {
    const int segundos = static_cast<int>(prazo.count());
    // A hora é a do servidor: os relógios dos computadores não precisam concordar.
    try {
        data::InserirChaveEmUso(dm.Conexao(), chave.trimmed(), operacao, DonoDestePrograma(), segundos);
        return true;
    } catch (const data::TErroBanco&) {
        // A chave já está na tabela: só é tomada se o prazo de quem a tem venceu (ou se é nossa).
    }
    try {
        return data::RenovarChaveEmUso(dm.Conexao(), chave.trimmed(), operacao, DonoDestePrograma(), segundos) == 1;
    } catch (const data::TErroBanco& e) {
        // Outro computador a tomou ao mesmo tempo (conflito de atualização): é dele.
        spdlog::info("chave {} ({}) tomada por outro computador: {}", chave.toStdString(), operacao.toStdString(),
                     e.what());
        return false;
    }
}

void DevolverChave(data::TdmConexao& dm, const QString& chave, const QString& operacao) noexcept {
    try {
        data::ApagarChaveEmUso(dm.Conexao(), chave.trimmed(), operacao, DonoDestePrograma());
    } catch (const std::exception& e) {
        // O prazo a devolve sozinho.
        spdlog::warn("chave {} ({}) não devolvida: {}", chave.toStdString(), operacao.toStdString(), e.what());
    }
}

bool EventoAceito(int cStat) {
    return cStat == 135 || cStat == 136 || cStat == 573;
}

std::optional<TEventoRegistrado> EventoRegistrado(data::TdmConexao& dm, const QString& chave, int codigo) {
    const auto l =
        data::LerEventoRegistrado(dm.Conexao(), chave.trimmed(), codigo, DonoDestePrograma(), kMinutosEventoRecente);
    if (!l)
        return std::nullopt;
    return TEventoRegistrado{l->cStat, l->xMotivo, l->recenteDeOutro};
}

void RegistrarEvento(data::TdmConexao& dm, const QString& chave, int codigo, int cStat, const QString& xMotivo) {
    if (!EventoAceito(cStat))
        return;
    data::GravarEventoRegistrado(dm.Conexao(), chave.trimmed(), codigo, cStat, xMotivo.left(255), DonoDestePrograma());
}

} // namespace quenvar::workspace
