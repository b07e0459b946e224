// SPDX-License-Identifier: Apache-2.0
// Busca das listas pelo índice de palavras dos nomes, pelo começo do CNPJ e pelo número exato, num
// banco embarcado: os mesmos resultados do LIKE para palavras inteiras, sem acento nem caixa, por
// prefixo de palavra; linhas gravadas depois achadas; linha alterada ou apagada sem palavra velha;
// banco antigo preenchido na conexão.
#include "app/DialogosRoteirizados.h"
#include "data/BancoTemporario.h"
#include "data/ConsultaLista.h"
#include "data/Empresas.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/Varredura.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

using namespace quenvar;

class BuscaTexto : public data::testes::BancoTemporario {
protected:
    void SetUp() override {
        BancoTemporario::SetUp();
        dm = Abrir();
        for (int e = 1; e <= 3; ++e) {
            data::TEmpresa emp;
            emp.CNPJ = QStringLiteral("11222333000181");
            emp.nome = QStringLiteral("Empresa %1").arg(e);
            emp.empresa = QStringLiteral("EMPRESA %1 LTDA").arg(e);
            emp.UF = QStringLiteral("SP");
            emp.senha = QStringLiteral("1234");
            data::IncluirEmpresa(*dm, emp);
        }
        Inserir(1, "55", "000000011", "Padaria São João Ltda", "12345678000195");
        Inserir(1, "55", "000000012", "JOÃO DA SILVA ME", "98765432000110");
        Inserir(1, "65", "000000013", "Silvana Comércio de Pães", "11222333000181");
        Inserir(1, "55", "000000014", "Mercado Pão de Açúcar S/A", "11444777000161");
        Inserir(1, "55", "000000015", "Açougue Bom Preço", "12345678909");
        Inserir(1, "57", "000000016", "Transportes São João", "22333444000155");
        Inserir(2, "55", "000000021", "Padaria São João Ltda", "12345678000195");
    }

    void Comando(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    long long Inteiro(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        EXPECT_TRUE(q.exec(sql) && q.next()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q.value(0).toLongLong();
    }

    void Inserir(int empresa, const char* modelo, const char* numero, const char* emitente, const char* cnpj) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("insert into xml (certificado, modelo, chaveNFe, numNFe, emitenteNFe, emitenteCNPJ, "
                                 "cStat, situacao) values (:e, :m, :c, :n, :en, :ec, 'Autorizado', 'P')"));
        q.bindValue(QStringLiteral(":e"), empresa);
        q.bindValue(QStringLiteral(":m"), QString::fromLatin1(modelo));
        q.bindValue(QStringLiteral(":c"), QStringLiteral("3526%1%2").arg(empresa).arg(QString::fromLatin1(numero)));
        q.bindValue(QStringLiteral(":n"), QString::fromLatin1(numero));
        q.bindValue(QStringLiteral(":en"), QString::fromUtf8(emitente));
        q.bindValue(QStringLiteral(":ec"), QString::fromLatin1(cnpj));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    /// Números da lista NF-e (ou CT-e) da empresa com os filtros, em ordem crescente.
    QStringList Numeros(int empresa, const QString& nome, const QString& numero = {}, bool cte = false) {
        workspace::TFiltroDocumentos f;
        f.nome = nome;
        f.numero = numero;
        auto& lista = cte ? dm->FDQueryXMLCTe() : dm->FDQueryXML();
        if (cte)
            workspace::AtualizarListaCTe(lista, empresa, f);
        else
            workspace::AtualizarListaNFe(lista, empresa, f);
        lista.BuscarTodas();
        QStringList r;
        for (int i = 0; i < lista.rowCount(); ++i)
            r << lista.Valor(i, QStringLiteral("NUMNFE")).toString();
        r.sort();
        return r;
    }

    /// O filtro de antes: nome ou CNPJ do emitente contendo o texto (LIKE), lista NF-e da empresa 1.
    QStringList NumerosPeloLike(const QString& texto) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("select numNFe from xml where certificado = 1 and modelo in ('55', '65') and "
                                 "(emitenteNFe like :p or emitenteCNPJ like cast(:p2 as varchar(250)))"));
        q.bindValue(QStringLiteral(":p"), QLatin1Char('%') + texto + QLatin1Char('%'));
        q.bindValue(QStringLiteral(":p2"), QLatin1Char('%') + texto + QLatin1Char('%'));
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList r;
        while (q.next())
            r << q.value(0).toString();
        r.sort();
        return r;
    }

    long long PalavrasDoNome(int empresa, const QString& nome) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("select count(*) from xml_palavra where certificado = :e and nome = :n"));
        q.bindValue(QStringLiteral(":e"), empresa);
        q.bindValue(QStringLiteral(":n"), nome);
        EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toLongLong();
    }

    std::unique_ptr<data::TdmConexao> dm;
};

QStringList L(std::initializer_list<const char*> v) {
    QStringList r;
    for (const char* s : v)
        r << QString::fromLatin1(s);
    return r;
}

TEST_F(BuscaTexto, PalavrasInteirasDaoOMesmoQueOLike) {
    // Textos escritos como nos nomes (o LIKE distingue caixa e acento): mesmas linhas.
    for (const char* texto : {"São João", "Silvana", "Pão de Açúcar", "Bom Preço", "Ltda", "JOÃO DA SILVA", "12345678",
                              "11444777000161", "Mercado"}) {
        const QString t = QString::fromUtf8(texto);
        const QStringList like = NumerosPeloLike(t);
        EXPECT_FALSE(like.isEmpty()) << texto; // o caso mostra alguma coisa
        EXPECT_EQ(Numeros(1, t), like) << texto;
    }
}

TEST_F(BuscaTexto, AcentoCaixaPrefixoVariasPalavrasCnpjENumero) {
    struct Caso {
        const char* nome;
        const char* numero;
        QStringList esperado;
    };
    const std::vector<Caso> casos{
        {"joao", "", L({"000000011", "000000012"})},
        {"JOÃO", "", L({"000000011", "000000012"})},
        {"são joão", "", L({"000000011"})},
        {"SAO JOAO", "", L({"000000011"})},
        {"silv", "", L({"000000012", "000000013"})}, // começo de palavra: SILVA e Silvana
        {"ilva", "", {}},                            // meio de palavra não
        {"acucar pao", "", L({"000000014"})},        // em qualquer ordem
        {"joao silva", "", L({"000000012"})},
        {"comercio paes", "", L({"000000013"})},
        {"açougue", "", L({"000000015"})},
        {"123.456.78", "", L({"000000011", "000000015"})}, // começo do CNPJ/CPF, com pontuação
        {"11444777", "", L({"000000014"})},
        {"000195", "", {}}, // fim do CNPJ não
        {"zzz", "", {}},
        {"-", "", {}},
        {"", "11", L({"000000011"})}, // número exato, com ou sem os zeros
        {"", "000000014", L({"000000014"})},
        {"", "1", {}},
        {"", "0000000011", L({"000000011"})},
        {"joao", "12", L({"000000012"})},
        {"padaria", "12", {}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Numeros(1, QString::fromUtf8(c.nome), QString::fromLatin1(c.numero)), c.esperado)
            << c.nome << "|" << c.numero;
    // CT-e e a outra empresa: cada lista só com as suas linhas.
    EXPECT_EQ(Numeros(1, QStringLiteral("sao joao"), {}, true), L({"000000016"}));
    EXPECT_EQ(Numeros(2, QStringLiteral("joao")), L({"000000021"}));
    EXPECT_EQ(Numeros(3, QStringLiteral("joao")), QStringList{});
}

TEST_F(BuscaTexto, LinhasGravadasDepoisSaoAchadas) {
    EXPECT_EQ(Numeros(1, QStringLiteral("distribuidora")), QStringList{});
    // Pela gravação da varredura.
    app::testes::DialogosRoteirizados dialogos;
    workspace::TVarreduraDFe varredura(*dm, dialogos);
    const auto empresa = varredura.LerEmpresa(1);
    workspace::TVarreduraDFe::TItem item;
    item.nsu = 7;
    item.chave = QStringLiteral("35260112345678000195550010000000311000000317");
    item.modelo = QStringLiteral("55");
    item.numero = QStringLiteral("000000031");
    item.emitenteCNPJ = QStringLiteral("55666777000188");
    item.emitenteNome = QStringLiteral("Nova Distribuidora Irmãos Ltda");
    item.situacao = QStringLiteral("Autorizado");
    item.emissao = QDate(2026, 1, 5);
    item.valor = 10;
    const auto g = varredura.Gravar(empresa, {item}, false, 7);
    ASSERT_EQ(g.inseridos, 1) << g.erros.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Numeros(1, QStringLiteral("nova irmaos")), L({"000000031"}));
    EXPECT_EQ(Numeros(1, QStringLiteral("556667")), L({"000000031"}));
    // Por qualquer outro comando no banco (outro programa, outro computador).
    Inserir(1, "55", "000000032", "Distribuidora Ômega", "66777888000199");
    EXPECT_EQ(Numeros(1, QStringLiteral("distribuidora")), L({"000000031", "000000032"}));
    EXPECT_EQ(Numeros(1, QStringLiteral("omega")), L({"000000032"}));
}

TEST_F(BuscaTexto, LinhaAlteradaOuApagadaNaoDeixaPalavraVelha) {
    const QString silva = QStringLiteral("JOÃO DA SILVA ME");
    ASSERT_GT(PalavrasDoNome(1, silva), 0);
    Comando(QStringLiteral("update xml set emitenteNFe = 'José Pereira' where numNFe = '000000012'"));
    EXPECT_EQ(PalavrasDoNome(1, silva), 0);
    EXPECT_EQ(Numeros(1, QStringLiteral("joao silva")), QStringList{});
    EXPECT_EQ(Numeros(1, QStringLiteral("jose pereira")), L({"000000012"}));
    // Outra empresa que ganha a linha: as palavras mudam de empresa.
    Comando(QStringLiteral("update xml set certificado = 3 where numNFe = '000000012'"));
    EXPECT_EQ(PalavrasDoNome(1, QStringLiteral("José Pereira")), 0);
    EXPECT_EQ(Numeros(3, QStringLiteral("pereira")), L({"000000012"}));
    // Apagada a última linha do nome na empresa, as palavras saem; as da outra empresa ficam.
    const QString padaria = QStringLiteral("Padaria São João Ltda");
    Comando(QStringLiteral("delete from xml where numNFe = '000000011'"));
    EXPECT_EQ(PalavrasDoNome(1, padaria), 0);
    EXPECT_GT(PalavrasDoNome(2, padaria), 0);
    EXPECT_EQ(Numeros(1, QStringLiteral("padaria")), QStringList{});
    // Nome ainda usado por outra linha da empresa: as palavras ficam até a última sair.
    Inserir(1, "55", "000000041", "Mercado Pão de Açúcar S/A", "11444777000161");
    Comando(QStringLiteral("delete from xml where numNFe = '000000014'"));
    EXPECT_EQ(Numeros(1, QStringLiteral("pao acucar")), L({"000000041"}));
    Comando(QStringLiteral("delete from xml where numNFe = '000000041'"));
    EXPECT_EQ(PalavrasDoNome(1, QStringLiteral("Mercado Pão de Açúcar S/A")), 0);
}

TEST_F(BuscaTexto, PalavraComumEMuitasLinhasDaoAsMesmasLinhas) {
    // 6.000 linhas da empresa 3 com 600 fornecedores: palavra de todos (conferida linha a linha),
    // de 111 nomes (lista de nomes, poucas linhas) e começo de CNPJ de todas (muitas linhas).
    Comando(QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < 6000) do begin "
        "insert into xml (certificado, modelo, chaveNFe, numNFe, emitenteNFe, emitenteCNPJ, cStat, situacao) "
        "values (3, '55', 'F' || :i, lpad(:i, 9, '0'), 'Fornecedor ' || mod(:i, 600), "
        "'9' || lpad(mod(:i, 600), 13, '0'), 'Autorizado', 'P'); i = i + 1; end end"));
    EXPECT_EQ(Numeros(3, QStringLiteral("fornecedor")).size(), 6000);
    EXPECT_EQ(Numeros(3, QStringLiteral("fornecedor 1")).size(), 1110); // 1, 10-19, 100-199
    EXPECT_EQ(Numeros(3, QStringLiteral("9")).size(), 6000);
    EXPECT_EQ(Numeros(3, QStringLiteral("90000000000599")).size(), 10);
    EXPECT_EQ(Numeros(3, QStringLiteral("fornecedor"), QStringLiteral("5999")), L({"000005999"}));
    // Marcar todos usa a mesma condição.
    workspace::TFiltroDocumentos f;
    f.nome = QStringLiteral("fornecedor 59");
    workspace::AtualizarListaNFe(dm->FDQueryXML(), 3, f);
    workspace::MarcarTodos(*dm, dm->FDQueryXML(), true);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from xml_marca")), 110); // 59, 590-599
    EXPECT_TRUE(workspace::RegistroSelecionado(*dm, dm->FDQueryXML()));
    workspace::OrdenarLista(dm->FDQueryXML(), QStringLiteral("EMITENTENFE"), true);
    EXPECT_EQ(dm->FDQueryXML().Valor(0, QStringLiteral("EMITENTENFE")).toString(), QStringLiteral("Fornecedor 599"));
}

TEST_F(BuscaTexto, BancoAntigoGanhaAsPalavrasNaConexao) {
    // Um banco de antes do índice: sem gatilho, procedimento e tabelas das palavras.
    for (const char* sql : {"drop trigger XML_PALAVRAS_NOMES", "drop procedure XML_PALAVRAS", "drop table XML_PALAVRA",
                            "drop table XML_PALAVRA_PENDENTE"})
        Comando(QString::fromLatin1(sql));
    Inserir(1, "55", "000000051", "Cerâmica Antiga", "33444555000166");
    dm.reset();
    dm = Abrir();
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from xml_palavra_pendente")), 0);
    EXPECT_EQ(Numeros(1, QStringLiteral("ceramica")), L({"000000051"}));
    EXPECT_EQ(Numeros(1, QStringLiteral("joao")), L({"000000011", "000000012"}));
    EXPECT_EQ(Numeros(2, QStringLiteral("joao")), L({"000000021"}));
}

TEST_F(BuscaTexto, EmpresaPendenteUsaOLike) {
    // Enquanto as palavras da empresa não foram preenchidas, a busca é a de antes (o LIKE).
    Comando(QStringLiteral("insert into xml_palavra_pendente (certificado) values (1)"));
    EXPECT_EQ(Numeros(1, QStringLiteral("joao")), QStringList{});
    EXPECT_EQ(Numeros(1, QStringLiteral("João")), L({"000000011"}));
    EXPECT_EQ(Numeros(1, QStringLiteral("ilva")), L({"000000013"}));
    EXPECT_EQ(Numeros(2, QStringLiteral("joao")), L({"000000021"}));
}

} // namespace
