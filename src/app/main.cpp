// SPDX-License-Identifier: Apache-2.0
// quenvar: o programa de janelas. Ordem de início: módulo de dados, janela principal (login e
// seleção de empresa), laço de mensagens.
//
// Opção de medição: `quenvar --medir-inicio [captura.png]` é um início sem login (primeiro argumento
// não vazio) que, logo depois de mostrar a janela, escreve na saída "janela-mostrada <ms desde o
// main> <memória residente máxima em KiB>", grava a imagem da janela se pedida e sai.
#include "app/FormPrincipal.h"
#include "app/Globais.h"
#include "app/Logo.h"
#include "app/SinaisTermino.h"
#include "comum/Dialogos.h"
#include "comum/DialogosDesvio.h"
#include "comum/Mensagens.h"
#include "comum/TraducoesQt.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
#include "data/PastaInicial.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/PastaAplicacao.h"
#include "workspace/DocumentosNoBanco.h"
#include "workspace/Execucao.h"
#include "workspace/Varredura.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/janelas/ImpressaoRelatorios.h"
#include "workspace/janelas/MargemConfigurada.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

int main(int argc, char** argv) {
    QElapsedTimer relogio;
    relogio.start();
    // Um limite de tamanho de arquivo vira erro de gravação com mensagem, não morte silenciosa.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenvar"));
    QApplication::setOrganizationName(QStringLiteral("quenvar"));
    QApplication::setWindowIcon(quenvar::app::LogoQuenvar(64));
    quenvar::app::InstalarTraducoesQt(aplicacao);
    auto& dialogos = quenvar::app::DialogosPadrao();
    const QString titulo = quenvar::app::TituloPrograma();

    quenvar::dfe::DefinirPastaExecutavel(QCoreApplication::applicationDirPath().toStdString());
    std::filesystem::path pasta;
    try {
        pasta = quenvar::dfe::PastaAplicacao();
    } catch (const std::exception& e) {
        dialogos.Erro(nullptr, titulo,
                      QStringLiteral("Não foi possível criar a pasta da aplicação: %1")
                          .arg(QString::fromStdString(quenvar::dfe::MensagemErro(e))));
        return 1;
    }
    quenvar::data::IniciarLog(pasta, "quenvar");
    spdlog::info("início; pasta da aplicação {}", pasta.string());
    try {
        if (quenvar::data::PrepararPastaAplicacao(pasta))
            spdlog::info("primeiro início: config.ini padrão gravado");
    } catch (const quenvar::data::TErroBanco& e) {
        dialogos.Erro(nullptr, titulo, e.Texto());
    }
    try {
        quenvar::workspace::AplicarMargemRelatorios(pasta);
    } catch (const std::exception& e) {
        // Os relatórios seguem com a margem padrão; a mensagem diz o que corrigir em Configurações.
        dialogos.Erro(nullptr, titulo, QString::fromStdString(e.what()));
    }

    const QStringList argumentos = QCoreApplication::arguments().mid(1);
    const bool medir = !argumentos.isEmpty() && argumentos.first() == QStringLiteral("--medir-inicio");

    quenvar::data::TdmConexao dm(pasta);
    const QString erro = dm.DataModuleCreate(quenvar::app::empresa);
    if (!erro.isEmpty()) {
        if (medir)
            std::fprintf(stderr, "%s\n", erro.toLocal8Bit().constData());
        else
            dialogos.Erro(nullptr, titulo, erro);
    } else {
        // Documentos antigos ganham no banco o XML dos arquivos deste computador.
        quenvar::workspace::CompletarXmlNoBanco(dm);
    }

    quenvar::app::EncerrarComSinais(&aplicacao);
    quenvar::app::empresa = 0;
    // As chamadas à autoridade rodam num trabalhador; a janela se redesenha enquanto espera.
    quenvar::workspace::TExecucaoFundo execucao;
    // As caixas da varredura passam por um desvio: quando o agendador busca sozinho, viram
    // "Ocorrências" em vez de uma caixa que pararia as buscas seguintes até alguém clicar.
    quenvar::app::TDialogosDesvio dialogosVarredura(dialogos);
    quenvar::workspace::TVarreduraDFe varredura(dm, dialogosVarredura, quenvar::workspace::RelogioSistema(), execucao);
    quenvar::app::TFormPrincipal principal(dm, dialogos, &varredura, argumentos);
    principal.DefinirDialogosVarredura(&dialogosVarredura);
    varredura.DefinirJanela(&principal);
    QObject::connect(&execucao, &quenvar::workspace::TExecucaoFundo::Ocupado, &principal,
                     [&principal](bool ocupado, const QString& status) {
                         principal.statusBar()->showMessage(ocupado ? status : QString());
                     });
    quenvar::workspace::TImpressaoRelatorios impressao;
    principal.DefinirAreaTrabalho([&](QWidget* pai) {
        quenvar::workspace::TFormXML FormXML(dm, dialogos, quenvar::app::empresa, &impressao, pai);
        FormXML.DefinirBuscas([&principal] { principal.RodaDFE(); }, [&principal] { principal.RodaDFECte(); });
        FormXML.DefinirExecucao(&execucao);
        FormXML.DefinirProximaConsulta([&varredura] { return varredura.ProximaConsulta(quenvar::app::empresa); });
        varredura.DefinirJanela(&FormXML);
        FormXML.exec();
        varredura.DefinirJanela(&principal);
    });
    const auto sairDepoisDeSinal = [] {
        if (const int sinal = quenvar::app::SinalRecebido()) {
            spdlog::info("fim por sinal {}", sinal);
            spdlog::shutdown();
            std::_Exit(0);
        }
    };
    if (!principal.FormCreate()) {
        sairDepoisDeSinal();
        spdlog::info("login não concluído; fim");
        return 0;
    }
    principal.showMaximized();

    if (medir) {
        QTimer::singleShot(0, &principal, [&] {
            const qint64 ms = relogio.elapsed();
            rusage uso{};
            ::getrusage(RUSAGE_SELF, &uso);
            if (argumentos.size() > 1)
                principal.grab().save(argumentos.at(1));
            std::printf("janela-mostrada %lld %ld\n", static_cast<long long>(ms), uso.ru_maxrss);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    const int codigo = QApplication::exec();
    sairDepoisDeSinal();
    quenvar::app::token.clear();
    spdlog::info("fim");
    return codigo;
}
