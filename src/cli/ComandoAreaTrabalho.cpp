// SPDX-License-Identifier: Apache-2.0
// quenvar-cli empresa adicionar | empresa listar | buscar-nfe | buscar-cte | listar-docs: o cadastro
// de empresas e o mesmo passo de varredura da área de trabalho, para rodar do cron no servidor do
// banco enquanto as estações só consultam.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "cli/VarreduraTodas.h"
#include "comum/Dialogos.h"
#include "data/AplicacaoQt.h"
#include "data/CienciaAutomatica.h"
#include "data/ControleEmpresas.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
#include "data/NsuRetidos.h"
#include "data/PastaInicial.h"
#include "dfe/xml/PastaAplicacao.h"
#include "dfe/xml/Texto.h"
#include "workspace/EventosDocumento.h"
#include "workspace/Varredura.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <ostream>

namespace quenvar::cli {
namespace {

using data::TErroBanco;

// Converts to std::string and calls the cli::Escapar overload.
std::string Escapar(const QString& texto) {
    return cli::Escapar(texto.toStdString());
}

// Rejects empty, non-numeric, zero and negative text. For example, "0" and "abc" both throw
// ErroUso.
int Inteiro(const std::string& texto, const char* opcao) {
    bool ok = false;
    const int v = QString::fromStdString(texto).toInt(&ok);
    if (texto.empty() || !ok || v <= 0)
        throw ErroUso(std::string("Informe ") + opcao + " com um número de empresa.");
    return v;
}

// Creates a company from the options. The password is the first line of the input, not an
// argument. The printed id is read back after the insert.
int EmpresaAdicionar(Contexto& ctx) {
    data::TEmpresa e;
    e.CNPJ = QString::fromStdString(Opcao(ctx.args, "--cnpj"));
    e.nome = QString::fromStdString(Opcao(ctx.args, "--nome"));
    e.UF = QString::fromStdString(Opcao(ctx.args, "--uf")).toUpper();
    e.numserie = QString::fromStdString(Opcao(ctx.args, "--serie"));
    e.pasta = QString::fromStdString(Opcao(ctx.args, "--pasta"));
    e.email = QString::fromStdString(Opcao(ctx.args, "--email"));
    if (e.CNPJ.isEmpty() || e.nome.isEmpty() || e.UF.isEmpty() || e.numserie.isEmpty())
        throw ErroUso("Informe --cnpj, --nome, --uf e --serie.");
    // The CNPJ must have exactly 14 characters and also pass ValidarCNPJ. A 14-digit string with
    // wrong check digits is still rejected.
    if (e.CNPJ.size() != 14 || !dfe::ValidarCNPJ(e.CNPJ.toStdString()))
        throw ErroUso("CNPJ inválido: " + Escapar(e.CNPJ));
    if (!data::UFsCadastro().contains(e.UF))
        throw ErroUso("UF inválida: " + Escapar(e.UF));
    // The empresa field gets the same text as nome.
    e.empresa = e.nome;
    e.senha = QString::fromStdString(LerLinha(ctx.entrada));
    auto dm = ConectarBanco();
    data::IncluirEmpresa(*dm, e);
    QSqlQuery q(dm->Conexao());
    // The new company's id is taken as the largest id in the table after IncluirEmpresa.
    const int id = data::MaiorIdEmpresa(q);
    if (TemOpcao(ctx.args, "--ciencia-automatica"))
        data::GravarCienciaAutomatica(*dm, id, true);
    ctx.saida << "id=" << id << '\n';
    return 0;
}

int EmpresaListar(Contexto& ctx) {
    auto dm = ConectarBanco();
    QSqlQuery q(dm->Conexao());
    data::SelecionarEmpresasParaListagem(q);
    while (q.next()) {
        // Output columns: column 0 is an integer, columns 1–5 are trimmed and escaped text, and
        // column 6 is printed in ISO format, or left empty when it is null or invalid.
        const QDateTime ultima = q.value(6).toDateTime();
        ctx.saida << q.value(0).toInt();
        for (int i = 1; i < 6; ++i)
            ctx.saida << '\t' << Escapar(q.value(i).toString().trimmed());
        ctx.saida << '\t' << (ultima.isValid() ? ultima.toString(Qt::ISODate).toStdString() : std::string()) << '\n';
    }
    return 0;
}

int Buscar(Contexto& ctx, bool cte) {
    const bool todas = TemOpcao(ctx.args, "--todas");
    const std::string opcaoEmpresa = Opcao(ctx.args, "--empresa");
    // Exactly one of --todas and --empresa is required. Giving both, or neither, makes the two
    // sides equal and throws.
    if (todas == !opcaoEmpresa.empty())
        throw ErroUso("Informe --empresa ID ou --todas.");
    // A single company runs in this thread, so the worker count only matters for --todas.
    const int trabalhadores = todas ? TrabalhadoresPedidos(ctx.args) : 1;
    auto dm = ConectarBanco();
    if (!todas) {
        workspace::TResultadoTarefa r;
        r.tarefa = {Inteiro(opcaoEmpresa, "--empresa"), cte};
        workspace::TDialogosColetados dialogos(r.mensagens);
        workspace::TVarreduraDFe varredura(*dm, dialogos);
        r.passo = cte ? varredura.PassoCTe(r.tarefa.empresa) : varredura.PassoNFe(r.tarefa.empresa);
        // The next query time is worked out only when the step did not execute.
        if (!r.passo->executado)
            r.proxima = varredura.ProximaConsulta(r.tarefa.empresa, cte);
        return ImprimirPasso(r, ctx.saida, ctx.erro);
    }

    std::vector<workspace::TTarefaVarredura> tarefas;
    for (const auto& e : data::ListarEmpresas(*dm))
        tarefas.push_back({e.id, cte, e.CNPJ});
    // Tasks are sorted by company id, which fixes the printing order below.
    std::sort(tarefas.begin(), tarefas.end(), [](const auto& a, const auto& b) { return a.empresa < b.empresa; });
    // Os passos terminam em qualquer ordem; a saída sai na ordem das empresas, cada uma assim que
    // ela e as anteriores terminarem.
    std::map<int, workspace::TResultadoTarefa> prontos;
    size_t impressos = 0;
    // The exit code starts at kGravado and is combined with each company's code through
    // PiorCodigo.
    int pior = kGravado;
    workspace::TVarreduraParalela paralela(ConectarBancoTrabalhador, trabalhadores);
    // Each finished result is parked in prontos. The loop then prints every consecutive company
    // from the current position. Example: with tasks 1, 2, 3, if 3 finishes first it waits; when 1
    // finishes, 1 is printed; when 2 finishes, 2 and then 3 are printed.
    paralela.Executar(tarefas, [&](const workspace::TResultadoTarefa& r) {
        prontos.emplace(r.tarefa.empresa, r);
        while (impressos < tarefas.size()) {
            const auto it = prontos.find(tarefas[impressos].empresa);
            if (it == prontos.end())
                break;
            ctx.saida << "empresa=" << it->first << '\n';
            pior = PiorCodigo(pior, ImprimirPasso(it->second, ctx.saida, ctx.erro));
            // Flushing after each company makes its output visible before the remaining companies
            // finish.
            ctx.saida.flush();
            prontos.erase(it);
            ++impressos;
        }
    });
    return pior;
}

int BuscarNFe(Contexto& ctx) {
    return Buscar(ctx, false);
}
int BuscarCTe(Contexto& ctx) {
    return Buscar(ctx, true);
}

int ListarDocs(Contexto& ctx) {
    const int empresa = Inteiro(Opcao(ctx.args, "--empresa"), "--empresa");
    const std::string modelo = Opcao(ctx.args, "--modelo");
    // An empty --modelo passes no model filter. Any other value must be "55" or "57".
    if (!modelo.empty() && modelo != "55" && modelo != "57")
        throw ErroUso("--modelo deve ser 55 ou 57.");
    auto dm = ConectarBanco();
    QSqlQuery q(dm->Conexao());
    q.setForwardOnly(true);
    data::SelecionarDocumentosDaEmpresa(q, empresa, QString::fromStdString(modelo));
    // As duas últimas colunas do select dão o texto da espera pelo XML completo (última coluna).
    const int colunas = q.record().count() - 2;
    while (q.next()) {
        for (int i = 0; i < colunas; ++i) {
            const QVariant v = q.value(i);
            const QString texto =
                v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().trimmed();
            ctx.saida << (i ? "\t" : "") << Escapar(texto);
        }
        // A null column becomes an invalid QDateTime instead of a converted value.
        const auto momento = [&](int i) { return q.value(i).isNull() ? QDateTime() : q.value(i).toDateTime(); };
        // The last field comes from columns 1 and 9 together with the two hidden time columns.
        ctx.saida << '\t'
                  << Escapar(workspace::TextoAguardando(q.value(1).toString(), q.value(9).toString(), momento(colunas),
                                                        momento(colunas + 1)))
                  << '\n';
    }
    return 0;
}

/// Os NSU que a varredura não conseguiu gravar: na fila ("Retido") ou desistidos ("Rejeitado").
int NsuRetidos(Contexto& ctx) {
    const std::string opcaoEmpresa = Opcao(ctx.args, "--empresa");
    auto dm = ConectarBanco();
    QSqlQuery q(dm->Conexao());
    q.setForwardOnly(true);
    // Without --empresa, std::nullopt is passed, so no company filter is applied.
    data::SelecionarNSURetidos(q, opcaoEmpresa.empty() ? std::nullopt
                                                       : std::optional<int>(Inteiro(opcaoEmpresa, "--empresa")));
    // A nonzero column 1 prints "CT-e", and a nonzero column 4 prints "Rejeitado".
    while (q.next())
        ctx.saida << q.value(0).toInt() << '\t' << (q.value(1).toInt() ? "CT-e" : "NF-e") << '\t'
                  << q.value(2).toULongLong() << '\t' << q.value(3).toInt() << '\t'
                  << (q.value(4).toInt() ? "Rejeitado" : "Retido") << '\t' << Escapar(q.value(5).toString().trimmed())
                  << '\n';
    return 0;
}

// These namespace-scope objects register during program load. A name missing from ListaComandos
// throws std::logic_error before main runs.
RegistrarComando rAdicionar{"empresa adicionar", EmpresaAdicionar};
RegistrarComando rListar{"empresa listar", EmpresaListar};
RegistrarComando rBuscarNFe{"buscar-nfe", BuscarNFe};
RegistrarComando rBuscarCTe{"buscar-cte", BuscarCTe};
RegistrarComando rListarDocs{"listar-docs", ListarDocs};
RegistrarComando rNsuRetidos{"nsu-retidos", NsuRetidos};

} // namespace
} // namespace quenvar::cli
