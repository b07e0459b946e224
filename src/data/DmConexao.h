// SPDX-License-Identifier: Apache-2.0
// TdmConexao: o módulo de dados. Dono da conexão Firebird, das consultas de uso geral, das consultas
// permanentes das listas e do relógio de um segundo da barra de status.
#pragma once

#include "data/ConsultaLista.h"
#include "data/ConsultaMemoria.h"
#include "data/Firebird.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace quenvar::dfe {
class TFiscalNFe;
class TFiscalCTe;
} // namespace quenvar::dfe

namespace quenvar::data {

class TdmConexao : public QObject {
    Q_OBJECT
public:
    /// Prepara o módulo para a pasta da aplicação; não conecta (veja DataModuleCreate).
    explicit TdmConexao(std::filesystem::path pastaAplicacao, QObject* pai = nullptr);
    ~TdmConexao() override;
    TdmConexao(const TdmConexao&) = delete;
    TdmConexao& operator=(const TdmConexao&) = delete;

    /// Lê config.ini, conecta (criando o banco embarcado se o arquivo não existir), roda
    /// AlteraTabelas e abre as consultas permanentes. Devolve vazio se tudo deu certo; senão
    /// "Banco de dados não conectado!" seguido do texto do erro, para a janela mostrar. Nunca lança.
    QString DataModuleCreate(int empresaAtual = 0);

    /// Atualização do esquema: acrescenta configuracoes.versaobd ("23.6.13.0") e
    /// certificado.ultimaconsulta quando versaobd não existe. Lança TErroBanco se falhar.
    void AlteraTabelas();

    /// Cria as tabelas base num banco vazio (roteiro share/sql/criar-banco.sql). Lança TErroBanco.
    void CriarTabelas();
    /// CREATE DATABASE + tabelas base, e fica conectado. Se algo falhar num banco embarcado, o arquivo
    /// criado é apagado (nada pela metade). Lança TErroBanco.
    void CriarBanco(const TParametrosConexao& p);

    /// Parâmetros lidos do config.ini (DATABASE relativo já resolvido na pasta da aplicação).
    /// Lança TErroBanco se o arquivo estiver danificado.
    TParametrosConexao LerParametros() const;
    /// Conecta sem criar nada nem atualizar. Lança TErroBanco.
    void Conectar(const TParametrosConexao& p);

    bool Conectado() const { return FBanco.isOpen(); }
    /// A conexão (QIBASE). Consultas novas podem ser criadas sobre ela: QSqlQuery q(dm.Conexao()).
    QSqlDatabase Conexao() const { return FBanco; }
    const std::filesystem::path& PastaAplicacao() const { return FPasta; }

    /// Consultas de uso geral: quem usa fecha (finish), troca o SQL (prepare), define os
    /// parâmetros por nome (":pid") e executa (exec). Nunca intercale dois usos da mesma consulta.
    QSqlQuery& FDQuery() { return *FConsultas[0]; }
    QSqlQuery& FDQuery1() { return *FConsultas[1]; }
    QSqlQuery& FDQuery2() { return *FConsultas[2]; }
    QSqlQuery& FDQuery3() { return *FConsultas[3]; }

    /// Consultas permanentes das listas (modelos das grades).
    TConsultaMemoria& FDQueryCertificados() { return FCertificados; }
    TConsultaMemoria& FDQueryUsuarios() { return FUsuarios; }
    /// NF-e/NFC-e da empresa (parâmetro pEmpresa), mais novas primeiro. Lista grande: as linhas
    /// chegam aos poucos e a ordem é a do comando (a janela troca o ORDER BY).
    TConsultaLista& FDQueryXML() { return FXML; }
    /// CT-e da empresa (parâmetro pEmpresa).
    TConsultaLista& FDQueryXMLCTe() { return FXMLCTe; }
    /// Comandos iniciais das duas listas de documentos (a janela volta a eles quando quer).
    static QString SQLInicialXML();
    static QString SQLInicialXMLCTe();
    /// Início dos comandos das listas: as colunas da tabela xml, com SELECAO vinda das marcas desta
    /// conexão (tabela temporária XML_MARCA), e "from xml".
    static QString SelectListaXML();

    /// Componentes DF-e do programa, com a configuração de fábrica (log no arquivo do programa,
    /// pasta "Docs" da aplicação); quem chama a autoridade completa a configuração da empresa.
    dfe::TFiscalNFe& FiscalNFe1() { return *FFiscalNFe1; }
    dfe::TFiscalCTe& FiscalCTe1() { return *FFiscalCTe1; }

    /// Cria a tabela temporária das marcas e os índices que as listas e as varreduras usam, se
    /// faltarem (procurados nas tabelas de sistema, de modo que um banco antigo também os ganhe).
    /// Lança TErroBanco se a tabela das marcas não puder ser criada (um índice que falha só é
    /// registrado no log).
    void GarantirIndices();
    /// A linha única de configuracoes; lida só na abertura.
    TConsultaMemoria& FDQueryConfiguracoes() { return FConfiguracoes; }

    /// Relógio de um segundo (escreve o painel 0 da barra de status, "hh:mm:ss").
    QTimer& Timer1() { return FTimer1; }
    void Timer1Timer();

    /// De onde vem a hora do painel do relógio e das marcas de hora da janela principal; os testes
    /// trocam por uma hora fixa. Um relógio vazio volta ao do sistema.
    using TRelogio = std::function<QDateTime()>;
    void DefinirRelogio(TRelogio relogio);
    QDateTime Agora() const { return FRelogio(); }

    /// Escreve um painel da barra de status da janela principal (0 a 3), por sinal.
    void EscreverStatus(int painel, const QString& texto) { Q_EMIT Status(painel, texto); }
    /// Alguém mostra a barra de status (a janela principal, um teste): sem ninguém (linha de
    /// comando, serviço) não vale a pena calcular o que iria nela.
    bool StatusMostrado() const { return isSignalConnected(QMetaMethod::fromSignal(&TdmConexao::Status)); }

Q_SIGNALS:
    void Status(int painel, const QString& texto);

private:
    void Desconectar();

    std::filesystem::path FPasta;
    QString FNomeConexao;
    QSqlDatabase FBanco;
    std::unique_ptr<QSqlQuery> FConsultas[4];
    TConsultaMemoria FCertificados;
    TConsultaMemoria FUsuarios;
    TConsultaLista FXML;
    TConsultaLista FXMLCTe;
    TConsultaMemoria FConfiguracoes;
    QTimer FTimer1;
    TRelogio FRelogio;
    std::unique_ptr<dfe::TFiscalNFe> FFiscalNFe1;
    std::unique_ptr<dfe::TFiscalCTe> FFiscalCTe1;
};

/// Executa um comando na consulta geral: prepara, liga os parâmetros por nome e executa.
/// Lança TErroBanco com o texto do banco se falhar.
void Executar(QSqlQuery& consulta, const QString& sql, const std::map<QString, QVariant>& parametros = {});
/// Fecha a consulta e encerra a sua transação (o QIBASE só confirma ao descartar o resultado).
void Fechar(QSqlQuery& consulta);

} // namespace quenvar::data
