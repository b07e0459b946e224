// SPDX-License-Identifier: Apache-2.0
// quenvar-cli dacte: o DACTE dos arquivos de CT-e em PDF ou em imagens PNG por página.
#include "cli/Comando.h"
#include "cli/DocumentosPelaChave.h"
#include "dfe/xml/PastaAplicacao.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
#include "workspace/janelas/MargemConfigurada.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace quenvar::cli {

namespace {

// A pintura de texto precisa de uma aplicação gráfica; sem tela, a plataforma fora de tela.
std::unique_ptr<QGuiApplication> AplicacaoGrafica() {
    // Returns null when an application already exists.
    if (QCoreApplication::instance())
        return nullptr;
    // Offscreen is forced only when none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
    // With a display available, the normal platform is used.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char nome[] = "quenvar-cli";
    static char* argv[] = {nome, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int Dacte(Contexto& c) {
    QStringList arquivos;
    // --pdf, --png, --dpi and --chave skip their values, and any other "--" argument is rejected.
    // The remaining arguments are CT-e files.
    for (size_t i = 0; i < c.args.size(); ++i) {
        const std::string& a = c.args[i];
        if (a == "--pdf" || a == "--png" || a == "--dpi" || a == "--chave")
            ++i;
        else if (a.starts_with("--"))
            throw ErroUso("Opção desconhecida: " + a);
        else
            arquivos << QString::fromStdString(a);
    }
    const std::string pdf = Opcao(c.args, "--pdf");
    const std::string png = Opcao(c.args, "--png");
    const std::string dpiTexto = Opcao(c.args, "--dpi");
    const auto chaves = ChavesDasOpcoes(c.args);
    if (arquivos.isEmpty() && chaves.empty())
        throw ErroUso("Informe ao menos um arquivo XML de CT-e ou --chave CHAVE.");
    // Exactly one of --pdf and --png is required. Both, or neither, is a usage error.
    if (pdf.empty() == png.empty())
        throw ErroUso("Informe --pdf SAIDA.pdf ou --png PASTA.");
    int dpi = 96;
    if (!dpiTexto.empty()) {
        char* fim = nullptr;
        // The whole text must be a base-10 integer from 10 to 1200. For example, "300x" stops at
        // 'x' and throws, while "300" gives 300.
        const long v = std::strtol(dpiTexto.c_str(), &fim, 10);
        if (*fim != '\0' || v < 10 || v > 1200)
            throw ErroUso("--dpi deve ser um número de 10 a 1200.");
        dpi = static_cast<int>(v);
    }
    // app lives until the function returns, which covers rendering and writing.
    const auto app = AplicacaoGrafica();
    workspace::AplicarMargemRelatorios(dfe::PastaAplicacao());
    // Runs before MontarDACTEs, which reads arquivos. The result is kept in doBanco until the
    // function returns.
    const auto doBanco = ArquivosDasChaves(chaves, true, arquivos);
    const auto documentos = documents::relatorios::MontarDACTEs(arquivos);
    if (!pdf.empty()) {
        documents::relatorios::GravarPDF(documentos, QString::fromStdString(pdf));
        c.saida << pdf << '\n';
    } else {
        // Prints one line for each PNG path written.
        for (const QString& p : documents::relatorios::GravarPNG(documentos, QString::fromStdString(png), dpi))
            c.saida << p.toStdString() << '\n';
    }
    return 0;
}

RegistrarComando dacte{"dacte", Dacte};

} // namespace

} // namespace quenvar::cli
