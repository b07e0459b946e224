// SPDX-License-Identifier: Apache-2.0
#include "app/FormPrimeiroAcesso.h"

#include "app/Globais.h"
#include "app/Logo.h"
#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/PastaInicial.h"
#include "data/SenhasSuporte.h"
#include "data/Usuarios.h"
#include "ui_FormPrimeiroAcesso.h"

#include <spdlog/spdlog.h>

namespace quenvar::app {

TFormPrimeiroAcesso::TFormPrimeiroAcesso(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFormPrimeiroAcesso>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    ui->ImageLogo->setPixmap(LogoQuenvar(72));
    try {
        // The support fields are requested only when config.ini has no support password yet. If
        // the check throws, it is only logged and FPedeSuporte keeps its earlier value.
        FPedeSuporte = !data::SenhaSuporteDefinida(data::CaminhoConfigIni(FDm.PastaAplicacao()));
    } catch (const data::TErroBanco& e) {
        spdlog::warn("senhas de suporte ilegíveis: {}", e.what());
    }
    ui->GroupSuporte->setVisible(FPedeSuporte);
    for (auto* campo : {ui->EditSenha, ui->EditSenha2, ui->EditSenhaSuporte, ui->EditSenhaSuporte2})
        campo->setMaxLength(data::kTamanhoMaximoLogin);
    ui->EditLogin->setMaxLength(data::kTamanhoMaximoLogin);
    connect(ui->btnCriar, &QPushButton::clicked, this, [this] { btnCriarClick(); });
    connect(ui->btnFechar, &QPushButton::clicked, this, [this] { reject(); });
    adjustSize();
    // The size is fixed after layout, so it fits whether the support group is shown or hidden.
    setFixedSize(sizeHint());
}

TFormPrimeiroAcesso::~TFormPrimeiroAcesso() = default;

// Checks run in order: matching passwords, then a filled and matching support password when one is
// required. Only then is the user created, and after that the support password is stored.
void TFormPrimeiroAcesso::btnCriarClick() {
    const QString login = ui->EditLogin->text();
    if (ui->EditSenha->text() != ui->EditSenha2->text()) {
        FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("senha não confere!"));
        return;
    }
    const QString suporte = ui->EditSenhaSuporte->text();
    if (FPedeSuporte) {
        if (suporte.isEmpty()) {
            FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("Digite a senha de suporte."));
            return;
        }
        if (suporte != ui->EditSenhaSuporte2->text()) {
            FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("senha de suporte não confere!"));
            return;
        }
    }
    try {
        // A failure here leaves nothing written: the support password has not been stored yet.
        data::AdicionarUsuario(FDm, login, ui->EditSenha->text());
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(),
                       MensagemErro(QStringLiteral("Ocorreu um erro ao adicionar o usuario!"), e.Texto()));
        return;
    }
    if (FPedeSuporte) {
        try {
            // The support password goes into slot 1.
            data::DefinirSenhaSuporte(data::CaminhoConfigIni(FDm.PastaAplicacao()), 1, suporte);
        } catch (const data::TErroBanco& e) {
            // Sem a senha de suporte o primeiro acesso não terminou: o usuário sai, para começar de novo.
            try {
                // Every user with this login is removed, not only the one just created. A failure
                // in this step is only logged, so the user may remain.
                for (const auto& u : data::ListarUsuarios(FDm))
                    if (u.login == login)
                        data::RemoverUsuario(FDm, u.id);
            } catch (const data::TErroBanco& e2) {
                spdlog::error("primeiro acesso: usuário não desfeito: {}", e2.what());
            }
            FDialogos.Erro(this, TituloPrograma(),
                           MensagemErro(QStringLiteral("Ocorreu um erro ao gravar a senha de suporte!"), e.Texto()));
            return;
        }
    }
    spdlog::info("primeiro acesso: usuário {} criado{}", login.toStdString(),
                 FPedeSuporte ? " e senha de suporte 1 definida" : "");
    // As in the login form, a successful first access greets the new user in status panel 1, sets
    // the token to "S" and accepts.
    FDm.EscreverStatus(1, QStringLiteral("Olá, ") + login + QStringLiteral(", seja bem-vindo!"));
    token = QStringLiteral("S");
    accept();
}

} // namespace quenvar::app
