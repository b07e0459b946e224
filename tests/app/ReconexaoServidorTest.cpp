// SPDX-License-Identifier: Apache-2.0
// A janela principal num servidor Firebird de verdade que reinicia ou para: o próximo tique (e a
// próxima operação) conecta de novo, sem fechar janela nenhuma; enquanto o servidor está fora do
// ar, a barra de status e as Ocorrências dizem isso (uma ocorrência por queda).
#include "Capturas.h"
#include "JanelasTemporarias.h"
#include "apoio/ServidorFirebird.h"
#include "app/FormOcorrencias.h"
#include "app/FormPrincipal.h"
#include "data/ReconexaoBanco.h"
#include "data/Varredura.h"

#include <QElapsedTimer>
#include <QToolButton>
#include <fstream>
#include <optional>

namespace quenvar::app::testes {
namespace {

constexpr int kEspera = 3;

/// Varredura que só registra as chamadas: o que se prova aqui é o banco antes dela.
class VarreduraRegistrada : public data::IVarredura {
public:
    std::vector<int> chamadas;
    std::optional<QDateTime> ProximaConsulta(int) override { return std::nullopt; }
    void BuscaDFe(int emitente) override { chamadas.push_back(emitente); }
    void BuscaDFeCTe(int emitente) override { chamadas.push_back(-emitente); }
};

class ReconexaoServidor : public JanelasTemporarias {
protected:
    void SetUp() override {
        JanelasTemporarias::SetUp();
        if (HasFatalFailure())
            return;
        dm.reset();
        std::ofstream(Pasta() / "config.ini", std::ios::trunc)
            << FServidor.SecaoConfig("RECONEXAO.FDB") << "ESPERA=" << kEspera << "\n";
        {
            data::TdmConexao criar(Pasta());
            criar.CriarBanco(criar.LerParametros());
        }
        dm = std::make_unique<data::TdmConexao>(Pasta());
        const QString erro = dm->DataModuleCreate();
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        FEmpresa = InserirEmpresa(QStringLiteral("Matriz"));
        for (int i = 0; i < 3; ++i)
            Sql(QStringLiteral("insert into xml (certificado, modelo, situacao) values (%1, '55', 'P')").arg(FEmpresa));
        empresa = FEmpresa;
        // A lista de documentos aberta, como a área de trabalho a deixa.
        dm->FDQueryXML().DefinirParametro(QStringLiteral("pEmpresa"), FEmpresa);
        dm->FDQueryXML().Abrir();
    }
    /// Um tique do agendador numa hora em que a busca da empresa já venceu.
    void TiqueNaVez(TFormPrincipal& janela) {
        FHora = FHora.addSecs(2 * 3600);
        const QDateTime hora = FHora;
        dm->DefinirRelogio([hora] { return hora; });
        janela.Timer1Timer();
    }

    teste::ServidorFirebird FServidor;
    int FEmpresa = 0;
    QDateTime FHora = QDateTime::currentDateTime();
};

TEST_F(ReconexaoServidor, ServidorReiniciadoOProximoTiqueConectaDeNovoEBusca) {
    VarreduraRegistrada varredura;
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    janela.show();
    TiqueNaVez(janela);
    ASSERT_EQ(varredura.chamadas, std::vector<int>{FEmpresa});

    // O servidor reinicia: a conexão do programa morre com ele.
    FServidor.Reiniciar();
    TiqueNaVez(janela);
    EXPECT_EQ(varredura.chamadas, (std::vector<int>{FEmpresa, FEmpresa})) << "o tique conectou de novo e buscou";
    EXPECT_EQ(janela.Ocorrencias()->Quantidade(), 0);
    // A lista aberta voltou com as suas linhas; o banco responde.
    EXPECT_TRUE(dm->FDQueryXML().Aberta());
    EXPECT_EQ(dm->FDQueryXML().rowCount(), 3);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from xml")).toInt(), 3);
}

TEST_F(ReconexaoServidor, ServidorParadoABarraAvisaUmaVezEAVoltaConectaSozinha) {
    VarreduraRegistrada varredura;
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    janela.resize(1024, 600);
    janela.show();

    FServidor.Pausar();
    QElapsedTimer relogio;
    relogio.start();
    TiqueNaVez(janela);
    EXPECT_LT(relogio.elapsed(), (kEspera + 5) * 1000) << "a conferência espera no máximo a ESPERA";
    EXPECT_TRUE(varredura.chamadas.empty());
    EXPECT_EQ(janela.Painel(1), QStringLiteral("Sem conexão com o banco de dados"));
    ASSERT_EQ(janela.Ocorrencias()->Quantidade(), 1);
    const QString esperado = QStringLiteral("Sem conexão com o servidor de banco de dados 127.0.0.1: O servidor de "
                                            "banco de dados 127.0.0.1 não respondeu em %1 segundos")
                                 .arg(kEspera);
    EXPECT_TRUE(janela.BotaoOcorrencias()->toolTip().startsWith(esperado))
        << janela.BotaoOcorrencias()->toolTip().toStdString();
    // Ainda parado: o tique seguinte tenta de novo, sem outra ocorrência.
    relogio.restart();
    TiqueNaVez(janela);
    EXPECT_LT(relogio.elapsed(), (kEspera + 5) * 1000);
    EXPECT_EQ(janela.Ocorrencias()->Quantidade(), 1);
    EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("principal-sem-conexao-banco")));
    // A busca pedida pela área de trabalho diz o mesmo numa caixa de erro.
    janela.RodaDFE();
    EXPECT_TRUE(varredura.chamadas.empty());
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("erro"));
    EXPECT_TRUE(dialogos.mostrados.back().texto.startsWith(
        QStringLiteral("Sem conexão com o servidor de banco de dados 127.0.0.1: ")))
        << dialogos.mostrados.back().texto.toStdString();

    FServidor.Continuar();
    TiqueNaVez(janela);
    EXPECT_EQ(varredura.chamadas, std::vector<int>{FEmpresa}) << "o servidor voltou: o tique conectou e buscou";
    EXPECT_TRUE(janela.Painel(1).startsWith(QStringLiteral("Banco de dados conectado de novo às ")))
        << janela.Painel(1).toStdString();
    EXPECT_EQ(dm->FDQueryXML().rowCount(), 3);
    EXPECT_TRUE(data::RestabelecerConexao(*dm).isEmpty());
    EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("principal-banco-conectado-de-novo")));
}

} // namespace
} // namespace quenvar::app::testes
