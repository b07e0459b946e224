// SPDX-License-Identifier: Apache-2.0
#include "cli/VarreduraTodas.h"

#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "data/OpcoesVarredura.h"

#include <QDateTime>

namespace quenvar::cli {

namespace {

// Escaping keeps server and error text from breaking the one-line-per-field output.
std::string Texto(const QString& t) {
    return Escapar(t.toStdString());
}

const char* Tipo(const workspace::TResultadoTarefa& r) {
    return r.tarefa.cte ? "CT-e" : "NF-e";
}

} // namespace

// Without --paralelo the count comes from config.ini, and a TErroBanco from reading it is rethrown
// as ErroUso so the caller sees a usage error. A given value must parse as an integer from 1 to
// kMaximoTrabalhadores: "4" gives 4, while "0" or "abc" is refused.
int TrabalhadoresPedidos(const std::vector<std::string>& args) {
    const std::string valor = Opcao(args, "--paralelo");
    if (valor.empty()) {
        try {
            return data::LerTrabalhadoresVarredura(data::CaminhoConfigIni(dfe::PastaAplicacao()));
        } catch (const data::TErroBanco& e) {
            throw ErroUso(e.Texto().toStdString());
        }
    }
    bool ok = false;
    const int n = QString::fromStdString(valor).toInt(&ok);
    if (!ok || n < 1 || n > data::kMaximoTrabalhadores)
        throw ErroUso("--paralelo deve ser um número de 1 a " + std::to_string(data::kMaximoTrabalhadores) + ".");
    return n;
}

std::unique_ptr<data::TdmConexao> ConectarBancoTrabalhador() {
    // Unlike ConectarBanco, this neither starts the log nor prepares the folder. Only
    // DataModuleCreate runs inside AbrirBancoEsperando, and a non-empty error text becomes
    // TErroBanco.
    auto dm = std::make_unique<data::TdmConexao>(dfe::PastaAplicacao());
    AbrirBancoEsperando([&] {
        const QString erro = dm->DataModuleCreate();
        if (!erro.isEmpty())
            throw data::TErroBanco(erro);
    });
    return dm;
}

int PiorCodigo(int a, int b) {
    // Codes other than the three named ones, kErroLocal included, rank highest, and on a tie a is
    // kept. For example, PiorCodigo(kNadaPedido, kRecusado) gives 4, and kGravado with kErroLocal
    // gives 1.
    const auto gravidade = [](int codigo) {
        switch (codigo) {
        case kGravado:
            return 0;
        case kNadaPedido:
            return 1;
        case kRecusado:
            return 2;
        default:
            return 3;
        }
    };
    return gravidade(b) > gravidade(a) ? b : a;
}

int ImprimirPasso(const workspace::TResultadoTarefa& r, std::ostream& saida, std::ostream& erro) {
    const int empresa = r.tarefa.empresa;
    for (const QString& linha : r.mensagens)
        erro << Texto(linha) << '\n';
    if (!r.passo) {
        erro << "Empresa " << empresa << ": " << Texto(r.erro) << '\n';
        return kErroLocal;
    }
    const auto& p = *r.passo;
    if (p.recuperadas > 0)
        erro << "Empresa " << empresa << ": " << p.recuperadas
             << " resposta(s) de um passo interrompido gravada(s) agora.\n";
    // A step that did not run is explained in priority order: a pending saved response gives 1,
    // another scan holding the company gives 3, and otherwise the time rule gives 3, with the next
    // allowed time when it is known.
    if (!p.executado) {
        if (p.erroLocal) {
            erro << "Empresa " << empresa << ": nada foi pedido: uma resposta guardada de um passo anterior "
                 << "ainda não pôde ser gravada.\n";
            return kErroLocal;
        }
        if (p.ocupada) {
            erro << "Empresa " << empresa << ": outra varredura " << Tipo(r)
                 << " desta empresa está em andamento (outro processo ou computador); nada foi pedido.\n";
            return kNadaPedido;
        }
        erro << "Empresa " << empresa << ": consulta " << Tipo(r) << " ainda não permitida"
             << (r.proxima ? " (próxima às " + r.proxima->toString(QStringLiteral("HH:mm:ss")).toStdString() + ")"
                           : std::string())
             << ".\n";
        return kNadaPedido;
    }
    saida << "cStat=" << p.cStat << "\nxMotivo=" << Texto(p.xMotivo) << "\nultNSU=" << Texto(p.ultNSU)
          << "\ninseridos=" << p.inseridos << "\ncolocados=" << p.colocados << '\n';
    if (p.outroConsumidor)
        erro << "Empresa " << empresa << ": outro sistema está consultando os documentos deste CNPJ.\n";
    // The fields are printed even when the step then counts as an error. A missing response, a
    // local error or any failure gives 1. Only cStat 137 or 138 counts as recorded (0), and any
    // other cStat as refused (4). outroConsumidor only adds a warning and never changes the code.
    if (!p.respondeu || p.erroLocal || p.falhas > 0)
        return kErroLocal;
    return p.cStat == 137 || p.cStat == 138 ? kGravado : kRecusado;
}

std::string LinhaRegistro(const workspace::TResultadoTarefa& r) {
    std::string linha = "empresa=" + std::to_string(r.tarefa.empresa) + " " + Tipo(r);
    if (!r.passo) {
        linha += " erro=\"" + Texto(r.erro) + "\"";
    } else if (!r.passo->executado) {
        // Here ocupada is tested before erroLocal, the reverse of ImprimirPasso, so a step with
        // both flags is logged as "ocupada".
        linha += r.passo->ocupada ? " ocupada" : r.passo->erroLocal ? " resposta-guardada-pendente" : " pulada";
        if (r.proxima)
            linha += " proxima=" + r.proxima->toString(QStringLiteral("HH:mm:ss")).toStdString();
    } else {
        const auto& p = *r.passo;
        linha += " cStat=" + std::to_string(p.cStat) + " ultNSU=" + Texto(p.ultNSU) +
                 " inseridos=" + std::to_string(p.inseridos) + " colocados=" + std::to_string(p.colocados) +
                 " xMotivo=\"" + Texto(p.xMotivo) + "\"";
    }
    if (r.passo && r.passo->outroConsumidor)
        linha += " outro-consumidor";
    // Warnings are joined with " | " and escaped, so the whole entry stays on one line.
    if (!r.mensagens.isEmpty())
        linha += " avisos=\"" + Texto(r.mensagens.join(QStringLiteral(" | "))) + "\"";
    return linha;
}

} // namespace quenvar::cli
