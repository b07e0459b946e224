// SPDX-License-Identifier: Apache-2.0
// Listas da área de trabalho sobre uma tabela xml grande: abrir a lista NF-e e a primeira tela,
// ordenar pelos títulos, cada filtro, "marcar todos" numa lista de 50.000 linhas e gravar uma
// resposta de 50 documentos pela função da varredura. Os filtros de texto (nome, CNPJ, número) são
// medidos também pelo LIKE de antes, com o cache do sistema quente e frio (banco reaberto depois de
// descartar o cache do sistema: precisa de root), e o preenchimento do índice de palavras de um
// banco antigo na conexão.
//   QUENVAR_BENCH_LINHAS=1000000 bench_workspace --benchmark_min_time=0.5
// O banco (QUENVAR_BENCH_LINHAS linhas, padrão 1.000.000, em 20 empresas, a primeira com metade)
// é gerado uma vez por EXECUTE BLOCK, que cria as linhas no próprio servidor, e reaproveitado.
#include "../apoio/Razoes.h"
#include "comum/Dialogos.h"
#include "data/AplicacaoQt.h"
#include "data/ConsultaLista.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/PastaInicial.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/Varredura.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenvar;

namespace {

constexpr int kEmpresas = 20;
constexpr int kLinhasMarcar = 50000; ///< linhas da segunda empresa

long long LinhasPedidas() {
    const char* v = std::getenv("QUENVAR_BENCH_LINHAS");
    return v && *v ? std::atoll(v) : 1000000;
}

/// Caixas das medições: nenhuma deve aparecer; se aparecer, a medição falha.
class SemDialogos final : public app::IDialogos {
public:
    void Informacao(QWidget*, const QString&, const QString& t) override { Falhar(t); }
    void Aviso(QWidget*, const QString&, const QString& t) override { Falhar(t); }
    void Erro(QWidget*, const QString&, const QString& t) override { Falhar(t); }
    bool Pergunta(QWidget*, const QString&, const QString& t) override { return Falhar(t), false; }
    QString AbrirArquivo(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SalvarArquivo(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString EscolherPasta(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> PedirTexto(QWidget*, const QString&, const QString&, bool) override { return {}; }

private:
    static void Falhar(const QString& t) { throw std::runtime_error("caixa inesperada: " + t.toStdString()); }
};

void Sql(data::TdmConexao& dm, const QString& sql) {
    QSqlQuery q(dm.Conexao());
    if (!q.exec(sql))
        throw std::runtime_error(sql.left(200).toStdString() + ": " + q.lastError().text().toStdString());
}

/// Linhas da empresa `e` (1 = metade, 2 = 50.000 se couber, as outras dividem o resto).
long long LinhasDaEmpresa(int e, long long total) {
    const long long metade = total / 2;
    const long long segunda = std::min<long long>(kLinhasMarcar, (total - metade) / 2);
    const long long resto = total - metade - segunda;
    if (e == 1)
        return metade;
    if (e == 2)
        return segunda;
    return resto / (kEmpresas - 2) + (e - 3 < resto % (kEmpresas - 2) ? 1 : 0);
}

/// Gera as linhas de uma empresa no servidor, em blocos de uma transação cada.
void GerarEmpresa(data::TdmConexao& dm, int e, long long linhas, long long& chave) {
    constexpr long long kBloco = 100000;
    for (long long feito = 0; feito < linhas; feito += kBloco) {
        const long long n = std::min(kBloco, linhas - feito);
        dm.Conexao().transaction();
        Sql(dm, QStringLiteral(
                    "execute block as declare i integer = 0; declare k bigint = %1; begin "
                    "while (i < %2) do begin "
                    "insert into xml (certificado, modelo, chaveNFe, numNFe, dataemissao, emitenteNFe, emitenteCNPJ, "
                    "destNFe, destCNPJ, valorNFe, cStat, situacao, datadownload, selecao) values (%3, "
                    "iif(mod(:i, 10) = 9, '57', iif(mod(:i, 10) = 8, '65', '55')), "
                    "'3524011122233300018155001' || lpad(:k, 19, '0'), mod(:k, 999999999) + 1, "
                    "dateadd(mod(:k, 1500) day to date '2022-01-01'), "
                    "'EMITENTE ' || mod(:k * 7, 5000) || ' LTDA', lpad(mod(:k * 13, 99999999), 14, '0'), "
                    "'EMPRESA %3', '11222333000181', mod(:k * 31, 100000) / 10.0, "
                    "iif(mod(:k, 17) = 0, 'Cancelado', iif(mod(:k, 53) = 0, 'Denegado', 'Autorizado')), "
                    "iif(mod(:k, 3) = 0, 'M', 'P'), iif(mod(:k, 3) = 0, '01/01/24', ''), 0); "
                    "i = i + 1; k = k + 1; end end")
                    .arg(chave)
                    .arg(n)
                    .arg(e));
        dm.Conexao().commit();
        chave += n;
    }
}

struct Banco {
    fs::path pasta;
    std::unique_ptr<data::TdmConexao> dm;
    SemDialogos dialogos;
    std::unique_ptr<workspace::TVarreduraDFe> varredura;
    long long linhas = 0;
    long long proximaChave = 0;
};

Banco& BancoGrande() {
    static Banco b = [] {
        Banco r;
        r.linhas = LinhasPedidas();
        const fs::path pasta = fs::path(QUENVAR_CACHE_BENCH) / std::to_string(r.linhas);
        const fs::path pronto = pasta / "gerado.ok";
        ::setenv("XDG_CONFIG_HOME", (pasta / "xdg").c_str(), 1);
        data::GarantirAplicacaoQt();
        if (!fs::exists(pronto) && fs::exists(pasta))
            fs::remove_all(pasta);
        fs::create_directories(pasta);
        data::PrepararPastaAplicacao(pasta);
        r.pasta = pasta;
        r.dm = std::make_unique<data::TdmConexao>(pasta);
        QElapsedTimer conexao;
        conexao.start();
        const QString erro = r.dm->DataModuleCreate();
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
        // Num banco gerado antes do índice de palavras, esta conexão o preenche.
        std::fprintf(stderr, "primeira conexão ao banco do cache: %lld ms\n",
                     static_cast<long long>(conexao.elapsed()));
        if (!fs::exists(pronto)) {
            for (int e = 1; e <= kEmpresas; ++e) {
                data::TEmpresa emp;
                emp.CNPJ = QStringLiteral("11222333000181");
                emp.nome = QStringLiteral("EMPRESA %1").arg(e);
                emp.empresa = emp.nome;
                emp.UF = QStringLiteral("SP");
                emp.senha = QStringLiteral("1234");
                emp.ultimonsu = QStringLiteral("1");
                emp.pasta = QString::fromStdString((pasta / "docs").string());
                data::IncluirEmpresa(*r.dm, emp);
            }
            // Os índices da tabela xml ficam inativos durante a geração e são refeitos no fim (cada
            // um ordenado uma vez, em vez de um milhão de inclusões em cada um).
            QStringList indices;
            {
                QSqlQuery q(r.dm->Conexao());
                q.exec(QStringLiteral("select trim(rdb$index_name) from rdb$indices where rdb$relation_name = 'XML' "
                                      "and rdb$index_name not starting with 'RDB$'"));
                while (q.next())
                    indices << q.value(0).toString();
            }
            for (const auto& i : indices)
                Sql(*r.dm, QStringLiteral("alter index %1 inactive").arg(i));
            long long chave = 1;
            for (int e = 1; e <= kEmpresas; ++e)
                GerarEmpresa(*r.dm, e, LinhasDaEmpresa(e, r.linhas), chave);
            for (const auto& i : indices)
                Sql(*r.dm, QStringLiteral("alter index %1 active").arg(i));
            Sql(*r.dm, QStringLiteral("set statistics index IX_XML_EMPRESA_MODELO_ID"));
            std::ofstream(pronto) << chave << '\n';
        }
        // Chaves das respostas gravadas nas medições: únicas por execução (o banco é reaproveitado) e
        // acima das geradas.
        r.proximaChave = QDateTime::currentMSecsSinceEpoch() * 1000;
        r.varredura = std::make_unique<workspace::TVarreduraDFe>(*r.dm, r.dialogos);
        return r;
    }();
    return b;
}

/// Abre a lista da empresa grande e lê a primeira tela (30 linhas, 16 colunas).
void PrimeiraTela(data::TConsultaLista& lista) {
    for (int l = 0; l < 30 && l < lista.rowCount(); ++l)
        for (int c = 0; c < lista.columnCount(); ++c)
            benchmark::DoNotOptimize(lista.data(lista.index(l, c)));
}

/// Linha de base: o mínimo que o banco precisa para uma tela — as 200 primeiras linhas da empresa
/// grande pelo índice da ordem padrão, pedidas com limite explícito, sem o modelo da lista.
void BM_LinhaDeBasePrimeiraTela(benchmark::State& st) {
    auto& b = BancoGrande();
    QSqlQuery q(b.dm->Conexao());
    q.setForwardOnly(true);
    for (auto _ : st) {
        if (!q.exec(QStringLiteral("select first 200 * from xml where certificado = 1 order by id desc")))
            st.SkipWithError(q.lastError().text().toStdString().c_str());
        const int colunas = q.record().count();
        int linhas = 0;
        while (linhas < 30 && q.next()) {
            for (int c = 0; c < colunas; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++linhas;
        }
        q.finish();
    }
}
BENCHMARK(BM_LinhaDeBasePrimeiraTela)->Unit(benchmark::kMillisecond);

void BM_AbrirListaNFe(benchmark::State& st) {
    auto& b = BancoGrande();
    auto& lista = b.dm->FDQueryXML();
    for (auto _ : st) {
        workspace::AtualizarListaNFe(lista, 1, {});
        PrimeiraTela(lista);
    }
    st.counters["linhas"] = static_cast<double>(b.linhas);
}
BENCHMARK(BM_AbrirListaNFe)->Unit(benchmark::kMillisecond);

// Os títulos que a grade deixa clicar (as colunas visíveis com campo).
const char* const kTitulos[] = {"DATAEMISSAO", "NUMNFE",   "EMITENTENFE", "EMITENTECNPJ",
                                "DESTNFE",     "DESTCNPJ", "CHAVENFE",    "SITUACAO"};

void BM_OrdenarPeloTitulo(benchmark::State& st) {
    auto& b = BancoGrande();
    auto& lista = b.dm->FDQueryXML();
    workspace::AtualizarListaNFe(lista, 1, {});
    const QString campo = QString::fromLatin1(kTitulos[st.range(0)]);
    st.SetLabel(campo.toStdString());
    bool desc = false;
    for (auto _ : st) {
        workspace::OrdenarLista(lista, campo, desc);
        PrimeiraTela(lista);
        desc = !desc;
    }
}
BENCHMARK(BM_OrdenarPeloTitulo)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

workspace::TFiltroDocumentos Filtro(int n) {
    workspace::TFiltroDocumentos f;
    switch (n) {
    case 0:
        f.nome = QStringLiteral("EMITENTE 4321");
        break;
    case 1:
        // Começo de CNPJ que a empresa grande tem (cerca de 700 linhas NF-e).
        f.nome = QStringLiteral("0000000123");
        break;
    case 2:
        f.numero = QStringLiteral("12345");
        break;
    case 3:
        f.status = QStringLiteral("Cancelado");
        break;
    case 4:
        f.situacao = QStringLiteral("Manifestadas");
        break;
    default:
        f.dataInicial = QDate(2023, 3, 1);
        f.dataFinal = QDate(2023, 3, 31);
    }
    return f;
}
const char* const kFiltros[] = {"nome", "CNPJ", "numero", "status", "situacao", "datas"};

void BM_Filtro(benchmark::State& st) {
    auto& b = BancoGrande();
    auto& lista = b.dm->FDQueryXML();
    const auto f = Filtro(static_cast<int>(st.range(0)));
    st.SetLabel(kFiltros[st.range(0)]);
    for (auto _ : st) {
        workspace::AtualizarListaNFe(lista, 1, f);
        PrimeiraTela(lista);
    }
    st.counters["primeira_tela"] = lista.rowCount();
}
BENCHMARK(BM_Filtro)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

/// A lista NF-e da empresa grande com o filtro de texto de antes: nome ou CNPJ contendo o texto e
/// número contendo o texto (LIKE '%...%', que lê todas as linhas da empresa).
void AbrirComLike(data::TConsultaLista& lista, const workspace::TFiltroDocumentos& f) {
    QString sql = data::TdmConexao::SelectListaXML() +
                  QStringLiteral(" WHERE ((modelo = '55') or (modelo = '65')) and certificado = :pEmpresa");
    if (!f.nome.isEmpty())
        sql +=
            QStringLiteral("\n AND ((emitenteNFe LIKE :pBusca) or (emitenteCNPJ LIKE cast(:pBusca2 as varchar(250))))");
    if (!f.numero.isEmpty())
        sql += QStringLiteral("\n AND numNFE LIKE cast(:pNum as varchar(250))");
    lista.DefinirSQL(sql + QStringLiteral("\n order by id desc"));
    lista.DefinirParametro(QStringLiteral("pEmpresa"), 1);
    if (!f.nome.isEmpty()) {
        lista.DefinirParametro(QStringLiteral("pBusca"), QLatin1Char('%') + f.nome + QLatin1Char('%'));
        lista.DefinirParametro(QStringLiteral("pBusca2"), QLatin1Char('%') + f.nome + QLatin1Char('%'));
    }
    if (!f.numero.isEmpty())
        lista.DefinirParametro(QStringLiteral("pNum"), QLatin1Char('%') + f.numero + QLatin1Char('%'));
    lista.Abrir();
}

void BM_FiltroLike(benchmark::State& st) {
    auto& b = BancoGrande();
    auto& lista = b.dm->FDQueryXML();
    const auto f = Filtro(static_cast<int>(st.range(0)));
    st.SetLabel(kFiltros[st.range(0)]);
    for (auto _ : st) {
        AbrirComLike(lista, f);
        PrimeiraTela(lista);
    }
    st.counters["primeira_tela"] = lista.rowCount();
}
BENCHMARK(BM_FiltroLike)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

/// Fecha o banco (o cache de páginas do Firebird vai junto), descarta o cache do sistema e reabre
/// como o programa ao iniciar. Falso se o sistema não deixar descartar o cache.
bool ReabrirFrio(Banco& b) {
    b.varredura.reset();
    b.dm.reset();
    ::sync();
    std::ofstream cache("/proc/sys/vm/drop_caches");
    cache << "3\n";
    cache.close();
    const bool descartado = !cache.fail();
    b.dm = std::make_unique<data::TdmConexao>(b.pasta);
    const QString erro = b.dm->DataModuleCreate();
    if (!erro.isEmpty())
        throw std::runtime_error(erro.toStdString());
    b.varredura = std::make_unique<workspace::TVarreduraDFe>(*b.dm, b.dialogos);
    return descartado;
}

/// O primeiro filtro depois de abrir o programa, com o banco fora do cache do sistema.
void FiltroFrio(benchmark::State& st, bool like) {
    auto& b = BancoGrande();
    const auto f = Filtro(static_cast<int>(st.range(0)));
    st.SetLabel(kFiltros[st.range(0)]);
    for (auto _ : st) {
        st.PauseTiming();
        if (!ReabrirFrio(b)) {
            st.SkipWithError("sem permissão para descartar o cache do sistema (/proc/sys/vm/drop_caches)");
            break;
        }
        st.ResumeTiming();
        auto& lista = b.dm->FDQueryXML();
        if (like)
            AbrirComLike(lista, f);
        else
            workspace::AtualizarListaNFe(lista, 1, f);
        PrimeiraTela(lista);
    }
}
void BM_FiltroFrio(benchmark::State& st) {
    FiltroFrio(st, false);
}
void BM_FiltroFrioLike(benchmark::State& st) {
    FiltroFrio(st, true);
}
BENCHMARK(BM_FiltroFrio)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiltroFrioLike)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MarcarTodos(benchmark::State& st) {
    auto& b = BancoGrande();
    auto& lista = b.dm->FDQueryXML();
    // A lista NF-e da segunda empresa (55 e 65: 9 de cada 10 das suas linhas).
    workspace::AtualizarListaNFe(lista, 2, {});
    bool marcar = true;
    for (auto _ : st) {
        workspace::MarcarTodos(*b.dm, lista, marcar);
        marcar = !marcar;
    }
    // Quantas linhas uma marcação cobre (conferido, e não suposto).
    workspace::MarcarTodos(*b.dm, lista, true);
    QSqlQuery q(b.dm->Conexao());
    q.exec(QStringLiteral("select count(*) from xml_marca"));
    q.next();
    st.counters["linhas_marcadas"] = q.value(0).toDouble();
    workspace::MarcarTodos(*b.dm, lista, false);
}
BENCHMARK(BM_MarcarTodos)->Unit(benchmark::kMillisecond);

void BM_GravarResposta50(benchmark::State& st) {
    auto& b = BancoGrande();
    b.dm->FDQueryXML().Fechar();
    auto empresa = b.varredura->LerEmpresa(1);
    std::uint64_t nsu = 1;
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<workspace::TVarreduraDFe::TItem> itens(50);
        for (auto& it : itens) {
            it.nsu = ++nsu;
            it.chave = QStringLiteral("3524011122233300018155001%1").arg(b.proximaChave++, 19, 10, QLatin1Char('0'));
            it.modelo = QStringLiteral("55");
            it.numero = QString::number(nsu % 999999999);
            it.emitenteCNPJ = QStringLiteral("11444777000161");
            it.emitenteNome = QStringLiteral("EMITENTE DA RESPOSTA");
            it.situacao = QStringLiteral("Autorizado");
            it.emissao = QDate(2024, 1, 15);
            it.valor = 1234.56;
        }
        // Metade da resposta já está no banco (existência verificada, nada inserido).
        for (int i = 0; i < 25; ++i)
            itens[static_cast<size_t>(i)].chave =
                QStringLiteral("3524011122233300018155001%1").arg(1 + i, 19, 10, QLatin1Char('0'));
        st.ResumeTiming();
        const auto g = b.varredura->Gravar(empresa, itens, false, nsu);
        if (g.inseridos != 25 || !g.erros.isEmpty())
            st.SkipWithError(("gravação da resposta: " + std::to_string(g.inseridos) + " inseridos; " +
                              g.erros.join(QLatin1Char('|')).toStdString())
                                 .c_str());
    }
}
BENCHMARK(BM_GravarResposta50)->Unit(benchmark::kMillisecond);

/// A mesma gravação com o gatilho das palavras desligado: o custo do índice de palavras na gravação.
void BM_GravarResposta50SemPalavras(benchmark::State& st) {
    auto& b = BancoGrande();
    Sql(*b.dm, QStringLiteral("alter trigger XML_PALAVRAS_NOMES inactive"));
    BM_GravarResposta50(st);
    Sql(*b.dm, QStringLiteral("alter trigger XML_PALAVRAS_NOMES active"));
}
BENCHMARK(BM_GravarResposta50SemPalavras)->Unit(benchmark::kMillisecond);

/// Como a anterior, mas cada documento novo de um emitente que a empresa nunca teve: o gatilho
/// separa as palavras do nome e grava-as (o pior caso do índice de palavras).
void BM_GravarResposta50NomesNovos(benchmark::State& st) {
    auto& b = BancoGrande();
    b.dm->FDQueryXML().Fechar();
    auto empresa = b.varredura->LerEmpresa(1);
    std::uint64_t nsu = 1;
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<workspace::TVarreduraDFe::TItem> itens(50);
        for (auto& it : itens) {
            it.nsu = ++nsu;
            const long long chave = b.proximaChave++;
            it.chave = QStringLiteral("3524011122233300018155001%1").arg(chave, 19, 10, QLatin1Char('0'));
            it.modelo = QStringLiteral("55");
            it.numero = QString::number(nsu % 999999999);
            it.emitenteCNPJ = QStringLiteral("11444777000161");
            it.emitenteNome = QStringLiteral("COMÉRCIO DE PEÇAS E SERVIÇOS %1 IRMÃOS LTDA").arg(chave);
            it.situacao = QStringLiteral("Autorizado");
            it.emissao = QDate(2024, 1, 15);
            it.valor = 1234.56;
        }
        for (int i = 0; i < 25; ++i)
            itens[static_cast<size_t>(i)].chave =
                QStringLiteral("3524011122233300018155001%1").arg(1 + i, 19, 10, QLatin1Char('0'));
        st.ResumeTiming();
        const auto g = b.varredura->Gravar(empresa, itens, false, nsu);
        if (g.inseridos != 25 || !g.erros.isEmpty())
            st.SkipWithError(("gravação da resposta: " + std::to_string(g.inseridos) + " inseridos; " +
                              g.erros.join(QLatin1Char('|')).toStdString())
                                 .c_str());
    }
}
BENCHMARK(BM_GravarResposta50NomesNovos)->Unit(benchmark::kMillisecond);

/// Um banco de antes do índice de palavras (sem as tabelas, o procedimento e o gatilho) aberto pelo
/// programa: a conexão cria tudo e preenche as palavras dos nomes já gravados.
void BM_PreencherPalavrasNaConexao(benchmark::State& st) {
    auto& b = BancoGrande();
    for (auto _ : st) {
        st.PauseTiming();
        b.dm->FDQueryXML().Fechar();
        b.dm->FDQueryXMLCTe().Fechar();
        for (const char* sql : {"drop trigger XML_PALAVRAS_NOMES", "drop procedure XML_PALAVRAS",
                                "drop table XML_PALAVRA", "drop table XML_PALAVRA_PENDENTE"})
            Sql(*b.dm, QString::fromLatin1(sql));
        b.varredura.reset();
        b.dm.reset();
        b.dm = std::make_unique<data::TdmConexao>(b.pasta);
        st.ResumeTiming();
        const QString erro = b.dm->DataModuleCreate();
        st.PauseTiming();
        if (!erro.isEmpty())
            st.SkipWithError(erro.toStdString().c_str());
        b.varredura = std::make_unique<workspace::TVarreduraDFe>(*b.dm, b.dialogos);
        QSqlQuery q(b.dm->Conexao());
        q.exec(QStringLiteral("select count(*), count(distinct nome) from xml_palavra"));
        q.next();
        st.counters["palavras"] = q.value(0).toDouble();
        st.counters["nomes"] = q.value(1).toDouble();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_PreencherPalavrasNaConexao)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RodarComRazoes(argc, argv,
                                 {{"BM_AbrirListaNFe", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_OrdenarPeloTitulo", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_Filtro", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_FiltroLike", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_FiltroFrio", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_FiltroFrioLike", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_MarcarTodos", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_GravarResposta50", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_GravarResposta50NomesNovos", "BM_LinhaDeBasePrimeiraTela", ""},
                                  {"BM_GravarResposta50", "BM_GravarResposta50SemPalavras", ""}});
}
