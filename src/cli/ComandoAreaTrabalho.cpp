// SPDX-License-Identifier: Apache-2.0
// quenvar-cli empresa adicionar | empresa listar | buscar-nfe | buscar-cte | listar-docs: o cadastro
// de empresas e o mesmo passo de varredura da área de trabalho, para rodar do cron no servidor do
// banco enquanto as estações só consultam.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "comum/Dialogos.h"
#include "data/AplicacaoQt.h"
#include "data/CienciaAutomatica.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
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
#include <memory>
#include <ostream>

namespace quenvar::cli {
namespace {

using data::TErroBanco;

constexpr int kPuladoPelaHora = 3;

std::string Escapar(const QString& texto) {
    return cli::Escapar(texto.toStdString());
}

/// As caixas do passo viram linhas em stderr; perguntas são respondidas "não" (ninguém para
/// responder no cron) e seletores devolvem vazio.
class DialogosCli final : public app::IDialogos {
public:
    explicit DialogosCli(std::ostream& erro) : FErro(erro) {}
    void Mensagem(QWidget*, const QString& titulo, const QString& texto) override { Escrever(titulo, texto); }
    void Informacao(QWidget*, const QString& titulo, const QString& texto) override { Escrever(titulo, texto); }
    void Aviso(QWidget*, const QString& titulo, const QString& texto) override { Escrever(titulo, texto); }
    void Erro(QWidget*, const QString& titulo, const QString& texto) override { Escrever(titulo, texto); }
    bool Pergunta(QWidget*, const QString& titulo, const QString& texto) override {
        Escrever(titulo, texto + QStringLiteral(" (respondido: não)"));
        return false;
    }
    QString AbrirArquivo(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SalvarArquivo(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString EscolherPasta(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> PedirTexto(QWidget*, const QString&, const QString&, bool) override { return {}; }

private:
    void Escrever(const QString& titulo, const QString& texto) {
        // As caixas separam linhas com \r: no terminal cada uma fica numa linha.
        QString t = texto;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& linha : t.split(QLatin1Char('\n')))
            FErro << (titulo.isEmpty() ? std::string() : Escapar(titulo) + ": ") << Escapar(linha) << '\n';
    }
    std::ostream& FErro;
};

int Inteiro(const std::string& texto, const char* opcao) {
    bool ok = false;
    const int v = QString::fromStdString(texto).toInt(&ok);
    if (texto.empty() || !ok || v <= 0)
        throw ErroUso(std::string("Informe ") + opcao + " com um número de empresa.");
    return v;
}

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
    if (e.CNPJ.size() != 14 || !dfe::ValidarCNPJ(e.CNPJ.toStdString()))
        throw ErroUso("CNPJ inválido: " + Escapar(e.CNPJ));
    if (!data::UFsCadastro().contains(e.UF))
        throw ErroUso("UF inválida: " + Escapar(e.UF));
    e.empresa = e.nome;
    e.senha = QString::fromStdString(LerLinha(ctx.entrada));
    auto dm = ConectarBanco();
    data::IncluirEmpresa(*dm, e);
    QSqlQuery q(dm->Conexao());
    if (!q.exec(QStringLiteral("select max(id) from certificado")) || !q.next())
        throw TErroBanco(q.lastError().text());
    const int id = q.value(0).toInt();
    if (TemOpcao(ctx.args, "--ciencia-automatica"))
        data::GravarCienciaAutomatica(*dm, id, true);
    ctx.saida << "id=" << id << '\n';
    return 0;
}

int EmpresaListar(Contexto& ctx) {
    auto dm = ConectarBanco();
    QSqlQuery q(dm->Conexao());
    if (!q.exec(QStringLiteral(
            "select id, CNPJ, nome, UF, ultimonsu, ultimonsucte, ultimaconsulta from certificado order by id")))
        throw TErroBanco(q.lastError().text());
    while (q.next()) {
        const QDateTime ultima = q.value(6).toDateTime();
        ctx.saida << q.value(0).toInt();
        for (int i = 1; i < 6; ++i)
            ctx.saida << '\t' << Escapar(q.value(i).toString().trimmed());
        ctx.saida << '\t' << (ultima.isValid() ? ultima.toString(Qt::ISODate).toStdString() : std::string()) << '\n';
    }
    return 0;
}

/// Um passo de uma empresa: imprime o resultado e devolve o código de saída.
int Passo(Contexto& ctx, workspace::TVarreduraDFe& v, int empresa, bool cte) {
    const auto r = cte ? v.PassoCTe(empresa) : v.PassoNFe(empresa);
    if (!r.executado) {
        const auto proxima = v.ProximaConsulta(empresa);
        ctx.erro << "Empresa " << empresa << ": consulta NF-e ainda não permitida"
                 << (proxima ? " (próxima às " + proxima->toString(QStringLiteral("HH:mm:ss")).toStdString() + ")"
                             : std::string())
                 << ".\n";
        return kPuladoPelaHora;
    }
    ctx.saida << "cStat=" << r.cStat << "\nxMotivo=" << Escapar(r.xMotivo) << "\nultNSU=" << Escapar(r.ultNSU)
              << "\ninseridos=" << r.inseridos << "\ncolocados=" << r.colocados << '\n';
    return r.respondeu && r.falhas == 0 ? 0 : 1;
}

int Buscar(Contexto& ctx, bool cte) {
    const bool todas = !cte && TemOpcao(ctx.args, "--todas");
    const std::string opcaoEmpresa = Opcao(ctx.args, "--empresa");
    if (todas == !opcaoEmpresa.empty())
        throw ErroUso(cte ? "Informe --empresa ID." : "Informe --empresa ID ou --todas.");
    auto dm = ConectarBanco();
    DialogosCli dialogos(ctx.erro);
    workspace::TVarreduraDFe varredura(*dm, dialogos);
    if (!todas)
        return Passo(ctx, varredura, Inteiro(opcaoEmpresa, "--empresa"), cte);

    std::vector<int> ids;
    for (const auto& e : data::ListarEmpresas(*dm))
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    bool algumaFalhou = false, algumaRodou = false;
    for (const int id : ids) {
        ctx.saida << "empresa=" << id << '\n';
        try {
            const int codigo = Passo(ctx, varredura, id, false);
            algumaFalhou |= codigo != 0 && codigo != kPuladoPelaHora;
            algumaRodou |= codigo != kPuladoPelaHora;
        } catch (const std::exception& erro) {
            ctx.erro << "Empresa " << id << ": " << Escapar(QString::fromUtf8(erro.what())) << '\n';
            algumaFalhou = true;
        }
    }
    return algumaFalhou ? 1 : algumaRodou || ids.empty() ? 0 : kPuladoPelaHora;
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
    if (!modelo.empty() && modelo != "55" && modelo != "57")
        throw ErroUso("--modelo deve ser 55 ou 57.");
    auto dm = ConectarBanco();
    QSqlQuery q(dm->Conexao());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
                  "select id, modelo, chaveNFe, numNFe, emitenteCNPJ, emitenteNFe, valorNFe, dataemissao, "
                  "cStat, situacao, datadownload, dataciencia, dataconclusao from xml where certificado = :pEmpresa") +
              (modelo.empty() ? QString() : QStringLiteral(" and modelo = :pModelo")) + QStringLiteral(" order by id"));
    q.bindValue(QStringLiteral(":pEmpresa"), empresa);
    if (!modelo.empty())
        q.bindValue(QStringLiteral(":pModelo"), QString::fromStdString(modelo));
    if (!q.exec())
        throw TErroBanco(q.lastError().text());
    // As duas últimas colunas do select dão o texto da espera pelo XML completo (última coluna).
    const int colunas = q.record().count() - 2;
    while (q.next()) {
        for (int i = 0; i < colunas; ++i) {
            const QVariant v = q.value(i);
            const QString texto =
                v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().trimmed();
            ctx.saida << (i ? "\t" : "") << Escapar(texto);
        }
        const auto momento = [&](int i) { return q.value(i).isNull() ? QDateTime() : q.value(i).toDateTime(); };
        ctx.saida << '\t'
                  << Escapar(workspace::TextoAguardando(q.value(1).toString(), q.value(9).toString(), momento(colunas),
                                                        momento(colunas + 1)))
                  << '\n';
    }
    return 0;
}

RegistrarComando rAdicionar{"empresa adicionar", EmpresaAdicionar};
RegistrarComando rListar{"empresa listar", EmpresaListar};
RegistrarComando rBuscarNFe{"buscar-nfe", BuscarNFe};
RegistrarComando rBuscarCTe{"buscar-cte", BuscarCTe};
RegistrarComando rListarDocs{"listar-docs", ListarDocs};

} // namespace
} // namespace quenvar::cli
