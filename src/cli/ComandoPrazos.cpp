// SPDX-License-Identifier: Apache-2.0
// quenvar-cli prazos | historico | empresa alterar: os prazos de manifestação para o cron avisar
// por e-mail (saída 4 quando algum venceu), a linha do tempo de uma chave e a Ciência automática
// da empresa.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "data/CienciaAutomatica.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/ErroBanco.h"
#include "workspace/EventosDocumento.h"
#include "workspace/Prazos.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <ostream>
#include <vector>

namespace quenvar::cli {
namespace {

using data::TErroBanco;

/// Saída de `prazos` quando algum documento já passou do prazo (o cron manda o e-mail).
constexpr int kAlgumVencido = 4;

// Trims spaces at both ends and then escapes through cli::Escapar, so each value stays inside its
// TAB column.
std::string Texto(const QString& t) {
    return cli::Escapar(t.trimmed().toStdString());
}

// An invalid date becomes an empty column; a valid one is local time with no zone, e.g.
// 2026-12-15T09:00:00.
std::string Iso(const QDateTime& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() : std::string();
}

// toInt sets ok to false for empty, non-numeric or out-of-range text; a number below minimo, such
// as 0 for --empresa, is also rejected.
int Numero(const std::string& texto, const char* opcao, int minimo) {
    bool ok = false;
    const int v = QString::fromStdString(texto).toInt(&ok);
    if (!ok || v < minimo)
        throw ErroUso(std::string("O valor de ") + opcao + " deve ser um número inteiro a partir de " +
                      std::to_string(minimo) + ".");
    return v;
}

// Without --em the deadline is measured from now; with it, any ISO date and time can be tested.
QDateTime Momento(const std::string& texto) {
    if (texto.empty())
        return QDateTime::currentDateTime();
    const QDateTime d = QDateTime::fromString(QString::fromStdString(texto), Qt::ISODate);
    if (!d.isValid())
        throw ErroUso("--em deve ser uma data e hora como 2026-12-15T09:00:00.");
    return d;
}

int Prazos(Contexto& ctx) {
    const std::string opcaoEmpresa = Opcao(ctx.args, "--empresa");
    // Without --empresa the query receives 0.
    const int empresa = opcaoEmpresa.empty() ? 0 : Numero(opcaoEmpresa, "--empresa", 1);
    const std::string opcaoDias = Opcao(ctx.args, "--dias");
    // --dias may be 0; without it kDiasAvisoPadrao is used.
    const int dias = opcaoDias.empty() ? workspace::kDiasAvisoPadrao : Numero(opcaoDias, "--dias", 0);
    const QDateTime agora = Momento(Opcao(ctx.args, "--em"));

    auto dm = ConectarBanco();
    QSqlQuery q(dm->Conexao());
    q.setForwardOnly(true);
    data::SelecionarPrazosAbertos(q, empresa);
    bool vencido = false;
    int semData = 0;
    while (q.next()) {
        // Columns 2, 5, 6 and 7 supply the facts for the deadline; columns 0 to 4 are only
        // printed.
        const auto fatos = workspace::FatosDoRegistro(q.value(2).toString(), q.value(5), q.value(6), q.value(7));
        const auto p = workspace::CalcularPrazo(fatos, agora, dias);
        // Documents without an authorization date are not printed; they are only counted for the
        // single notice after the loop.
        if (p.estado == workspace::TEstadoPrazo::SemData) {
            ++semData;
            continue;
        }
        // Only a warning on stderr: the row is still judged by the state CalcularPrazo returned.
        if (p.relogioAntesDaAutorizacao)
            ctx.erro << "Aviso: o documento " << Texto(q.value(1).toString()) << " foi autorizado em "
                     << Iso(fatos.autorizacao) << ", depois de " << Iso(agora)
                     << "; confira a data e a hora deste computador.\n";
        // Only expired and soon-to-expire documents are printed; every other state is skipped
        // silently.
        if (p.estado != workspace::TEstadoPrazo::Vencido && p.estado != workspace::TEstadoPrazo::VenceEm)
            continue;
        // Any expired row makes the exit code 4; rows that will expire soon still leave it at 0.
        vencido |= p.estado == workspace::TEstadoPrazo::Vencido;
        ctx.saida << q.value(0).toInt() << '\t' << Texto(q.value(1).toString()) << '\t' << Texto(q.value(2).toString())
                  << '\t' << Texto(q.value(3).toString()) << '\t' << Texto(q.value(4).toString()) << '\t'
                  << Iso(fatos.autorizacao) << '\t' << Texto(workspace::NomeEvento(p.evento)) << '\t' << Iso(p.limite)
                  << '\t' << Texto(workspace::PalavraEstado(p.estado)) << '\n';
    }
    if (semData > 0)
        ctx.erro << semData
                 << " documento(s) sem data de autorização: os prazos deles não podem ser calculados "
                    "(veja a coluna \"Prazo\" da área de trabalho).\n";
    return vencido ? kAlgumVencido : 0;
}

// The one positional argument is the key; --empresa and its value are skipped, and any other
// option text is taken as the key and then fails the 44-digit check.
int Historico(Contexto& ctx) {
    std::string chave;
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        if (ctx.args[i] == "--empresa") {
            // If --empresa is the last argument, i moves past the end and the loop just stops.
            ++i;
            continue;
        }
        if (!chave.empty())
            throw ErroUso("Informe uma chave de acesso só.");
        chave = ctx.args[i];
    }
    // Checks only length and digits here, not the check digit.
    if (chave.size() != 44 || !std::all_of(chave.begin(), chave.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw ErroUso("Informe a chave de acesso (44 dígitos).");
    const std::string opcaoEmpresa = Opcao(ctx.args, "--empresa");
    const int empresa = opcaoEmpresa.empty() ? 0 : Numero(opcaoEmpresa, "--empresa", 1);

    auto dm = ConectarBanco();
    // Rows are collected inside the block, so the query is destroyed before HistoricoDocumento
    // uses the same connection.
    std::vector<std::pair<int, int>> linhas; // id, empresa
    {
        QSqlQuery q(dm->Conexao());
        data::SelecionarLinhasDaChavePorEmpresa(q, QString::fromStdString(chave), empresa);
        while (q.next())
            linhas.emplace_back(q.value(0).toInt(), q.value(1).toInt());
    }
    // A key with no rows gives exit code 1 and a message on stderr, with nothing on stdout.
    if (linhas.empty()) {
        ctx.erro << "A chave " << chave << " não está gravada" << (empresa > 0 ? " para esta empresa" : "") << ".\n";
        return 1;
    }
    // A key stored for several companies prints each one's history in turn, with the owning
    // company id as the first column.
    for (const auto& [id, dona] : linhas)
        for (const auto& passo : workspace::HistoricoDocumento(*dm, id))
            ctx.saida << dona << '\t' << Iso(passo.quando) << '\t' << Texto(passo.descricao) << '\t'
                      << Texto(passo.protocolo) << '\n';
    return 0;
}

int EmpresaAlterar(Contexto& ctx) {
    const int empresa = Numero(Opcao(ctx.args, "--empresa"), "--empresa", 1);
    const bool ligar = TemOpcao(ctx.args, "--ciencia-automatica");
    const bool desligar = TemOpcao(ctx.args, "--sem-ciencia-automatica");
    // Giving both options or neither one is a usage error.
    if (ligar == desligar)
        throw ErroUso("Informe --ciencia-automatica ou --sem-ciencia-automatica.");
    auto dm = ConectarBanco();
    data::GravarCienciaAutomatica(*dm, empresa, ligar);
    // The notice goes to stderr and only when the feature is turned on.
    if (ligar)
        ctx.erro << "Ciência automática ligada: cada resumo novo recebe a Ciência da Emissão, e então a "
                    "manifestação conclusiva passa a ser obrigatória em até 180 dias da autorização.\n";
    return 0;
}

RegistrarComando rPrazos{"prazos", Prazos};
RegistrarComando rHistorico{"historico", Historico};
// The name has two words, so it is registered as "empresa alterar".
RegistrarComando rEmpresaAlterar{"empresa alterar", EmpresaAlterar};

} // namespace
} // namespace quenvar::cli
