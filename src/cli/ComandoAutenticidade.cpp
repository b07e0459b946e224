// SPDX-License-Identifier: Apache-2.0
// quenvar-cli verificar | exportar: a autenticidade dos documentos recebidos (arquivos ou as linhas
// de uma empresa, com o resultado gravado) e o ZIP do período para o contador.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "dfe/xml/PastaAplicacao.h"
#include "security/VerificacaoAutenticidade.h"
#include "workspace/Autenticidade.h"
#include "workspace/Exportacao.h"
#include "workspace/janelas/GeradorPDF.h"
#include "workspace/janelas/MargemConfigurada.h"

#include <QDate>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace quenvar::cli {

namespace {

// Exit code used when at least one document fails verification.
constexpr int kFalhaVerificacao = 4;

using security::TSituacaoAssinatura;

// Rejects non-numeric, zero and negative text with the --empresa usage message.
int EmpresaDe(const std::string& texto) {
    bool ok = false;
    const int v = QString::fromStdString(texto).toInt(&ok);
    if (!ok || v <= 0)
        throw ErroUso("Informe --empresa com um número de empresa.");
    return v;
}

// Only the invalid and not-verified situations count as failures. Every other situation keeps the
// exit code at 0.
bool Falhou(TSituacaoAssinatura s) {
    return s == TSituacaoAssinatura::saInvalida || s == TSituacaoAssinatura::saNaoVerificada;
}

// Writes one tab-separated line: the escaped identifier, the key, the situation text and the
// escaped reason.
void Linha(std::ostream& saida, const std::string& primeiro, const security::TResultadoAutenticidade& r) {
    saida << Escapar(primeiro) << '\t' << r.Chave << '\t' << security::TextoSituacao(r.Situacao) << '\t'
          << Escapar(r.Motivo) << '\n';
}

int Verificar(Contexto& ctx) {
    const std::string empresa = Opcao(ctx.args, "--empresa");
    std::vector<std::string> arquivos;
    // Skips --empresa together with its value and rejects any other "--" argument. Everything else
    // is treated as a file path.
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        if (ctx.args[i] == "--empresa") {
            ++i;
            continue;
        }
        if (ctx.args[i].rfind("--", 0) == 0)
            throw ErroUso("Opção desconhecida: " + ctx.args[i]);
        arquivos.push_back(ctx.args[i]);
    }
    // Files and --empresa are mutually exclusive, and one of them is required.
    if (empresa.empty() == arquivos.empty())
        throw ErroUso("Informe os arquivos XML ou --empresa ID (um dos dois).");
    bool falhou = false;
    if (!arquivos.empty()) {
        security::TVerificadorAutenticidade verificador(dfe::PastaAplicacao() / "certs");
        for (const auto& a : arquivos) {
            const auto r = verificador.VerificarArquivo(a);
            Linha(ctx.saida, a, r);
            // Verification continues after a failure, so every file still gets its line.
            falhou = falhou || Falhou(r.Situacao);
        }
    } else {
        auto dm = ConectarBanco();
        for (const auto& l : workspace::VerificarDocumentos(*dm, EmpresaDe(empresa))) {
            Linha(ctx.saida, std::to_string(l.id), l.resultado);
            falhou = falhou || Falhou(l.resultado.Situacao);
        }
    }
    // Returns 4 if any line failed and 0 otherwise.
    return falhou ? kFalhaVerificacao : 0;
}

QDate Data(const std::vector<std::string>& args, const char* opcao) {
    const std::string texto = Opcao(args, opcao);
    const QDate d = QDate::fromString(QString::fromStdString(texto), QStringLiteral("dd/MM/yyyy"));
    // The text must match the dd/MM/yyyy format exactly. An empty option gets the message without
    // the "recebido" part.
    if (!d.isValid())
        throw ErroUso(std::string("Informe ") + opcao + " com uma data válida no formato DD/MM/AAAA" +
                      (texto.empty() ? std::string() : " (recebido: " + Escapar(texto) + ")") + ".");
    return d;
}

// Fontes e pintura dos PDFs precisam de uma aplicação Qt gráfica; sem tela, a plataforma offscreen.
std::unique_ptr<QGuiApplication> AplicacaoGrafica() {
    // Returns null when an application already exists, and the existing one is used.
    if (QCoreApplication::instance())
        return nullptr;
    // Selects offscreen only when QT_QPA_PLATFORM is unset. An overwrite flag of 0 keeps any value
    // already set.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // These are static because QGuiApplication keeps references to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char nome[] = "quenvar-cli";
    static char* argv[] = {nome, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int Exportar(Contexto& ctx) {
    // Validation pass: --empresa, --de, --ate and --zip skip their values. Only --pdf and --cte
    // are accepted as flags.
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        const std::string& a = ctx.args[i];
        if (a == "--empresa" || a == "--de" || a == "--ate" || a == "--zip")
            ++i;
        else if (a != "--pdf" && a != "--cte")
            throw ErroUso("Argumento desconhecido: " + a);
    }
    const int empresa = EmpresaDe(Opcao(ctx.args, "--empresa"));
    const QDate de = Data(ctx.args, "--de");
    const QDate ate = Data(ctx.args, "--ate");
    const std::string zip = Opcao(ctx.args, "--zip");
    if (zip.empty())
        throw ErroUso("Informe --zip ARQUIVO.zip.");
    // Equal dates are allowed and give a one-day period.
    if (de > ate)
        throw ErroUso("A data --de é posterior à data --ate.");
    const bool pdf = TemOpcao(ctx.args, "--pdf");
    // Holding app until the function returns keeps the application alive while PDFs are generated.
    const auto app = pdf ? AplicacaoGrafica() : nullptr;
    auto dm = ConectarBanco();
    const auto documentos = workspace::DocumentosDoPeriodo(*dm, empresa, de, ate, TemOpcao(ctx.args, "--cte"));
    // With no documents, nothing is written and the exit code is 1.
    if (documentos.empty()) {
        ctx.erro << "Nenhum documento da empresa " << empresa << " emitido de "
                 << de.toString(QStringLiteral("dd/MM/yyyy")).toStdString() << " a "
                 << ate.toString(QStringLiteral("dd/MM/yyyy")).toStdString() << "; nenhum ZIP foi gravado.\n";
        return 1;
    }
    workspace::TOpcoesExportacao opcoes;
    if (pdf) {
        workspace::AplicarMargemRelatorios(dfe::PastaAplicacao());
        opcoes.gerador = workspace::GeradorPDFRelatorios();
    }
    int ultimo = 0;
    // Prints at every multiple of 100 and at the end. ultimo prevents printing the same count
    // twice. For 250 documents, the lines are 100, 200 and 250.
    opcoes.progresso = [&](int feitos, int total) {
        if (feitos != ultimo && (feitos % 100 == 0 || feitos == total)) {
            ctx.saida << feitos << " de " << total << " documentos\n" << std::flush;
            ultimo = feitos;
        }
    };
    const auto r = workspace::ExportarZip(documentos, zip, opcoes);
    // Warnings go to the error stream and do not change the exit code.
    for (const QString& aviso : r.avisos)
        ctx.erro << "aviso: " << Escapar(aviso.toStdString()) << '\n';
    ctx.saida << "ZIP gravado: " << zip << " (" << r.documentos << " documento(s) no índice, " << r.xmls << " XML, "
              << r.pdfs << " PDF)\n";
    return 0;
}

RegistrarComando registroVerificar{"verificar", Verificar};
RegistrarComando registroExportar{"exportar", Exportar};

} // namespace

} // namespace quenvar::cli
