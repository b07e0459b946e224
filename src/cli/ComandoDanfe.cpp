// SPDX-License-Identifier: Apache-2.0
// quenvar-cli danfe: o DANFE de um ou mais arquivos XML em PDF (um só, com as folhas de cada
// documento numeradas a partir de 1) ou em imagens PNG por página.
#include "cli/Comando.h"
#include "cli/DocumentosPelaChave.h"
#include "dfe/xml/PastaAplicacao.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"
#include "workspace/janelas/MargemConfigurada.h"

#include <QGuiApplication>
#include <QStringList>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace quenvar::cli {

namespace {

// Fontes e pintura precisam de uma aplicação Qt; sem tela, a plataforma offscreen basta.
void GarantirAplicacaoGrafica() {
    // Unlike the DACTE version, the application is kept in a function-local static, so it lives
    // until the program exits. Later calls return at the first test.
    if (QCoreApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char nome[] = "quenvar-cli";
    static char* argv[] = {nome, nullptr};
    // Initialized only on the first call that reaches this line.
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

int Danfe(Contexto& ctx) {
    using namespace quenvar::documents::relatorios;
    QStringList arquivos;
    // --pdf, --png, --dpi and --chave skip their values, and other "--" arguments are rejected.
    // The rest are NF-e files.
    for (size_t i = 0; i < ctx.args.size(); ++i) {
        const std::string& a = ctx.args[i];
        if (a == "--pdf" || a == "--png" || a == "--dpi" || a == "--chave") {
            ++i;
            continue;
        }
        if (a.rfind("--", 0) == 0)
            throw ErroUso("Opção desconhecida: " + a);
        arquivos << QString::fromStdString(a);
    }
    const std::string pdf = Opcao(ctx.args, "--pdf");
    const std::string png = Opcao(ctx.args, "--png");
    const std::string dpiTexto = Opcao(ctx.args, "--dpi");
    const auto chaves = ChavesDasOpcoes(ctx.args);
    if (arquivos.isEmpty() && chaves.empty())
        throw ErroUso("Informe ao menos um arquivo XML de NF-e ou --chave CHAVE.");
    // At least one output is required. Both can be given, and then the PDF and the PNGs are both
    // written.
    if (pdf.empty() && png.empty())
        throw ErroUso("Informe --pdf SAIDA.pdf ou --png PASTA [--dpi N].");
    double dpi = 96;
    if (!dpiTexto.empty()) {
        char* fim = nullptr;
        // strtod accepts fractions, so "150.5" is valid. fim equal to the start of the text
        // catches input with no number at all.
        dpi = std::strtod(dpiTexto.c_str(), &fim);
        if (fim == dpiTexto.c_str() || *fim != '\0' || dpi < 10 || dpi > 1200)
            throw ErroUso("--dpi deve ser um número entre 10 e 1200.");
    }
    GarantirAplicacaoGrafica();
    workspace::AplicarMargemRelatorios(dfe::PastaAplicacao());
    // Runs before MontarDANFEs reads arquivos. Its result is held in doBanco until the function
    // returns.
    const auto doBanco = ArquivosDasChaves(chaves, false, arquivos);
    const auto documentos = MontarDANFEs(arquivos);
    if (!pdf.empty()) {
        GravarPDF(documentos, QString::fromStdString(pdf));
        // The page count is the total across all documents in the single PDF.
        ctx.saida << "PDF gravado: " << pdf << " (" << TotalPaginas(documentos) << " página(s))\n";
    }
    if (!png.empty()) {
        const QStringList caminhos = GravarPNG(documentos, QString::fromStdString(png), dpi);
        // Reports only the number of images and the folder, not each path.
        ctx.saida << caminhos.size() << " imagem(ns) gravada(s) em " << png << '\n';
    }
    return 0;
}

RegistrarComando registro{"danfe", Danfe};

} // namespace

} // namespace quenvar::cli
