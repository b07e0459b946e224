// SPDX-License-Identifier: Apache-2.0
#include "data/ReconexaoBanco.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/VigiaBanco.h"

#include <QSqlQuery>
#include <map>
#include <spdlog/spdlog.h>

namespace quenvar::data {

namespace {

/// Uma ida e volta ao servidor, dentro da espera limitada.
bool Responde(const QSqlDatabase& banco) {
    const TEsperaServidor espera;
    QSqlQuery q(banco);
    const bool ok = q.exec(QStringLiteral("select 1 from rdb$database")) && q.next();
    q.finish();
    return ok;
}

/// Reabre a lista que estava aberta e traz de novo pelo menos as linhas que estavam na tela.
void Reabrir(TConsultaLista& lista, bool aberta, int linhas) {
    if (!aberta)
        return;
    lista.Abrir();
    while (lista.rowCount() < linhas && lista.canFetchMore())
        lista.fetchMore();
}

/// As consultas permanentes abertas quando a conexão se perdeu (e quantas linhas as listas
/// mostravam), por conexão, até ela voltar: uma tentativa que falha fecha tudo, e a que dá certo
/// depois ainda precisa saber o que reabrir. Só a thread da interface usa.
struct TAbertas {
    bool certificados = false, usuarios = false, configuracoes = false, xml = false, cte = false;
    int linhasXml = 0, linhasCte = 0;
};
std::map<QString, TAbertas>& Pendentes() {
    static std::map<QString, TAbertas> pendentes;
    return pendentes;
}

} // namespace

QString RestabelecerConexao(TdmConexao& dm) {
    TParametrosConexao p;
    try {
        p = dm.LerParametros();
    } catch (const TErroBanco& e) {
        spdlog::warn("config.ini ilegível; conexão não conferida: {}", e.what());
        return {};
    }
    if (p.Embarcado())
        return {};
    const QString servidor = p.Server.trimmed();
    const auto foraDoAr = [&servidor](const QString& motivo) {
        return QStringLiteral("Sem conexão com o servidor de banco de dados %1: %2\nO programa tenta conectar de "
                              "novo na próxima operação.")
            .arg(servidor, motivo);
    };
    const bool interrompida = !InterrupcaoServidor().isEmpty();
    if (dm.Conectado() && !interrompida && Responde(dm.Conexao()))
        return {};
    // O servidor parou agora, durante esta conferência: conectar de novo esperaria outra vez.
    if (!interrompida && !InterrupcaoServidor().isEmpty())
        return foraDoAr(InterrupcaoServidor());
    spdlog::warn("conexão com o servidor de banco {} perdida; conectando de novo", servidor.toStdString());
    auto& certificados = dm.FDQueryCertificados();
    auto& usuarios = dm.FDQueryUsuarios();
    auto& configuracoes = dm.FDQueryConfiguracoes();
    auto& xml = dm.FDQueryXML();
    auto& cte = dm.FDQueryXMLCTe();
    const QString nome = dm.Conexao().connectionName();
    if (!Pendentes().count(nome))
        Pendentes()[nome] = {certificados.Aberta(), usuarios.Aberta(), configuracoes.Aberta(), xml.Aberta(),
                             cte.Aberta(),          xml.rowCount(),    cte.rowCount()};
    const TAbertas abertas = Pendentes()[nome];
    try {
        dm.Conectar(p);
        Pendentes().erase(nome);
        if (abertas.certificados)
            certificados.Abrir();
        if (abertas.usuarios)
            usuarios.Abrir();
        if (abertas.configuracoes)
            configuracoes.Abrir();
        Reabrir(xml, abertas.xml, abertas.linhasXml);
        Reabrir(cte, abertas.cte, abertas.linhasCte);
    } catch (const TErroBanco& e) {
        spdlog::error("servidor de banco {} ainda fora do ar: {}", servidor.toStdString(), e.what());
        return foraDoAr(e.Texto());
    }
    spdlog::info("conexão com o servidor de banco {} restabelecida", servidor.toStdString());
    return {};
}

} // namespace quenvar::data
