// SPDX-License-Identifier: Apache-2.0
#include "workspace/Varredura.h"

#include "comum/Dialogos.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/OpcoesVarredura.h"
#include "data/PastaInicial.h"
#include "data/Segredos.h"
#include "data/Transacao.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "workspace/AcompanhamentoPasso.h"
#include "workspace/ArquivosDocumentos.h"

#include <QDate>
#include <QSqlQuery>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <spdlog/spdlog.h>
#include <vector>

namespace quenvar::workspace {

namespace fs = std::filesystem;
using data::Executar;
using data::Fechar;

namespace {

const QString kTitulo = QStringLiteral("Quenvar");

/// "000000000001234" → 1234. Vazio ou não numérico → nullopt.
std::optional<std::uint64_t> LerNSU(const std::string& texto) {
    std::uint64_t n = 0;
    const char* fim = texto.data() + texto.size();
    if (texto.empty())
        return std::nullopt;
    const auto [p, ec] = std::from_chars(texto.data(), fim, n);
    if (ec != std::errc() || p != fim)
        return std::nullopt;
    return n;
}

QString PalavraSituacao(dfe::TSituacaoDFe s) {
    switch (s) {
    case dfe::snAutorizado:
        return QStringLiteral("Autorizado");
    case dfe::snDenegado:
        return QStringLiteral("Denegado");
    case dfe::snCancelado:
        return QStringLiteral("Cancelado");
    default:
        return QStringLiteral("Encerrado");
    }
}

bool SoDigitos(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

/// "dd/mm/yy" de hoje, como a coluna datadownload guarda.
QString DataDownload(const QDateTime& agora) {
    return agora.date().toString(QStringLiteral("dd/MM/yy"));
}

/// Ambiente, esquemas, UF e certificado da empresa no componente (NF-e ou CT-e) antes de um pedido.
template <typename TComponente>
void ConfigurarParaEmpresa(TComponente& componente, const fs::path& pastaAplicacao, const char* esquemas,
                           const TVarreduraDFe::TEmpresaVarredura& e) {
    auto& cfg = componente.Configuracoes();
    cfg.WebServices().Ambiente = dfe::taProducao;
    cfg.Arquivos().PathSchemas((pastaAplicacao / "Schemas" / esquemas).string() + "/");
    cfg.WebServices().UF(e.UF.toStdString());
    cfg.Certificados().NumeroSerie(e.numserie.toStdString());
    cfg.Certificados().Senha(e.senha.toStdString());
}

} // namespace

TVarreduraDFe::TVarreduraDFe(data::TdmConexao& dm, app::IDialogos& dialogos, IRelogio& relogio, IExecucao& execucao)
    : FDm(dm), FDialogos(dialogos), FRelogio(relogio), FExecucao(&execucao) {}

int TVarreduraDFe::RetornacUFAutor(const QString& UF) {
    static const std::pair<const char*, int> tabela[] = {
        {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17}, {"MA", 21}, {"PI", 22},
        {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27}, {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32},
        {"RJ", 33}, {"SP", 35}, {"PR", 41}, {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
    const QString uf = UF.toUpper();
    for (const auto& [sigla, codigo] : tabela)
        if (uf == QLatin1String(sigla))
            return codigo;
    return 0;
}

TVarreduraDFe::TEmpresaVarredura TVarreduraDFe::LerEmpresa(int emitente) {
    auto& q = FDm.FDQuery();
    Executar(q, QStringLiteral("select * from certificado where id = :pid"), {{QStringLiteral("pid"), emitente}});
    if (!q.next()) {
        Fechar(q);
        throw data::TErroBanco(QStringLiteral("A empresa %1 não existe.").arg(emitente));
    }
    const auto texto = [&](const char* campo) { return q.value(QString::fromLatin1(campo)).toString().trimmed(); };
    TEmpresaVarredura e;
    e.id = emitente;
    e.CNPJ = texto("CNPJ");
    e.ultimonsu = texto("ULTIMONSU");
    e.ultimonsucte = texto("ULTIMONSUCTE");
    e.UF = texto("UF");
    e.empresa = q.value(QStringLiteral("EMPRESA")).toString();
    e.numserie = texto("NUMSERIE");
    const QString senhaGuardada = q.value(QStringLiteral("SENHA")).toString();
    e.pasta = q.value(QStringLiteral("PASTA")).toString();
    const QVariant ultima = q.value(QStringLiteral("ULTIMACONSULTA"));
    if (!ultima.isNull())
        e.ultimaconsulta = ultima.toDateTime();
    Fechar(q);
    e.senha = data::RevelarSenhaCertificado(senhaGuardada);
    return e;
}

std::optional<QDateTime> TVarreduraDFe::ProximaConsulta(int emitente) {
    auto& q = FDm.FDQuery();
    Executar(q, QStringLiteral("select ultimaconsulta from certificado where id = :pid"),
             {{QStringLiteral("pid"), emitente}});
    QDateTime ultima;
    if (q.next() && !q.value(0).isNull())
        ultima = q.value(0).toDateTime();
    Fechar(q);
    if (!ultima.isValid())
        return std::nullopt;
    const QDateTime proxima = ultima.addSecs(3600);
    if (proxima <= FRelogio.Agora())
        return std::nullopt;
    return proxima;
}

void TVarreduraDFe::MostrarErroConsulta(const QString& erro) {
    FDialogos.Mensagem(FJanela, kTitulo, QStringLiteral("Ocorreu um erro ao consultar o XML!\rErro:\r") + erro);
}

void TVarreduraDFe::MostrarErroAdicionar(const QString& erro) {
    FDialogos.Mensagem(FJanela, kTitulo, QStringLiteral("Ocorreu um erro ao adicionar o XML!\rErro:\r") + erro);
}

void TVarreduraDFe::EscreverPendentes() {
    // Conta no banco: a lista pode estar fechada (passo do agendador antes de a janela abrir).
    auto& q = FDm.FDQuery();
    Executar(q, QStringLiteral("select count(*) from xml where situacao = :psituacao"),
             {{QStringLiteral("psituacao"), QStringLiteral("P")}});
    const int pendentes = q.next() ? q.value(0).toInt() : 0;
    Fechar(q);
    FDm.EscreverStatus(2, QStringLiteral("%1 XMLs Pendentes").arg(pendentes));
}

std::vector<TVarreduraDFe::TItem> TVarreduraDFe::Itens(bool cte, TResultadoPasso& r, QStringList& erros) {
    auto& ret = cte ? FDm.FiscalCTe1().WebServices().DistribuicaoDFe().retDistDFeInt()
                    : FDm.FiscalNFe1().WebServices().DistribuicaoDFe().retDistDFeInt();
    r.cStat = ret.cStat;
    r.xMotivo = QString::fromStdString(ret.xMotivo);
    std::vector<TItem> itens;
    for (const auto& doc : ret.docZip) {
        if (doc.resDFe.chDFe.empty())
            continue; // eventos
        TItem it;
        it.nsu = LerNSU(doc.NSU).value_or(0);
        it.chave = QString::fromStdString(doc.resDFe.chDFe).trimmed();
        it.modelo = it.chave.mid(20, 2);
        if (it.chave.size() != 44 || !SoDigitos(it.chave)) {
            erros << QStringLiteral(
                         "A chave de acesso \"%1\" (NSU %2) não tem 44 dígitos; o documento não foi gravado.")
                         .arg(it.chave)
                         .arg(it.nsu);
            continue;
        }
        static const QStringList modelos{QStringLiteral("55"), QStringLiteral("65"), QStringLiteral("57"),
                                         QStringLiteral("67")};
        if (!modelos.contains(it.modelo)) {
            erros << QStringLiteral("A chave de acesso %1 (NSU %2) é do modelo %3, que não é NF-e, NFC-e nem CT-e; "
                                    "o documento não foi gravado.")
                         .arg(it.chave)
                         .arg(it.nsu)
                         .arg(it.modelo);
            continue;
        }
        it.numero = it.chave.mid(25, 9);
        it.emitenteCNPJ = QString::fromStdString(doc.resDFe.CNPJCPF);
        it.emitenteNome = QString::fromStdString(doc.resDFe.xNome);
        const auto& d = doc.resDFe.dhEmi;
        it.emissao = d.DataZero() ? QDate() : QDate(d.Ano, d.Mes, d.Dia);
        if (!it.emissao.isValid())
            erros << QStringLiteral(
                         "O documento %1 (NSU %2) veio sem uma data de emissão válida; foi gravado sem data.")
                         .arg(it.chave)
                         .arg(it.nsu);
        it.valor = static_cast<double>(doc.resDFe.vNF.Escalado) / 10000.0;
        it.situacao = PalavraSituacao(doc.resDFe.cSitDFe);
        itens.push_back(std::move(it));
    }
    return itens;
}

TVarreduraDFe::TGravacao TVarreduraDFe::Gravar(const TEmpresaVarredura& e, const std::vector<TItem>& itens, bool cte,
                                               std::optional<std::uint64_t> ultNSU) {
    TGravacao g;
    const fs::path docs(FDm.FiscalNFe1().Configuracoes().Arquivos().PathSalvar());
    const fs::path pasta = PastaDocumentos(e.pasta, FDm.PastaAplicacao());
    const QDateTime agora = FRelogio.Agora();
    std::vector<fs::path> colocados;
    auto& q = FDm.FDQuery();
    auto& q2 = FDm.FDQuery2();

    const auto reter = [&](const TItem& it, const QString& erro) {
        g.erros << erro;
        if (!g.retido || it.nsu < *g.retido)
            g.retido = it.nsu;
        g.retidos.push_back(it.nsu);
    };
    // Coloca o arquivo e, copiado, marca a linha "M". Falso quando o motivo local impediu.
    const auto colocar = [&](const TItem& it) {
        const QString nome = NomeArquivoDocumento(it.chave, cte);
        const fs::path destino = pasta / nome.toStdString();
        const auto c = ColocarDocumento(docs / nome.toStdString(), destino);
        if (c.resultado == TColocacao::ErroLocal) {
            reter(it, c.erro);
            return;
        }
        if (c.resultado != TColocacao::Colocado)
            return;
        colocados.push_back(destino);
        try {
            Executar(q2,
                     QStringLiteral("UPDATE xml set cStat = :pcStat, situacao = :pSituacao, datadownload =:pData "
                                    "WHERE chaveNFe = :pID and certificado + 0 = :pEmpresa"),
                     {{QStringLiteral("pcStat"), it.situacao},
                      {QStringLiteral("pSituacao"), QStringLiteral("M")},
                      {QStringLiteral("pData"), DataDownload(agora)},
                      {QStringLiteral("pID"), it.chave},
                      {QStringLiteral("pEmpresa"), e.id}});
            Fechar(q2);
            ++g.colocados;
        } catch (const data::TErroBanco& erro) {
            // A linha continua "P": o arquivo sai, para a próxima resposta colocá-lo de novo.
            std::error_code ec;
            fs::remove(destino, ec);
            colocados.pop_back();
            reter(it, erro.Texto());
        }
    };

    try {
        data::TTransacao transacao(FDm.Conexao());
        for (const auto& it : itens) {
            try {
                // "certificado + 0": a chave decide o índice. Com as estatísticas de um banco que cresceu
                // do zero o otimizador escolhe o índice da empresa e lê todas as linhas dela.
                Executar(
                    q2,
                    QStringLiteral("Select chaveNFe from xml where chaveNFe = :pchave and certificado + 0 = :pEmpresa"),
                    {{QStringLiteral("pchave"), it.chave}, {QStringLiteral("pEmpresa"), e.id}});
                const bool existe = q2.next();
                Fechar(q2);
                if (existe) {
                    colocar(it);
                    continue;
                }
                Executar(q,
                         QStringLiteral("INSERT INTO xml (cStat, modelo, certificado,numNFe,emitenteNFe,emitenteCNPJ,"
                                        "destNFe,destCNPJ,valorNFe,dataemissao,chaveNFe,situacao,datadownload)VALUES "
                                        "(:pcStat, :pmodelo, :pcertificado,:numNFe,:emitenteNFe,:emitenteCNPJ,:destNFe,"
                                        ":destCNPJ,:valorNFe,:dataemissao,:chaveNFe,:situacao,:datadownload)"),
                         {{QStringLiteral("pcStat"), it.situacao},
                          {QStringLiteral("pmodelo"), it.modelo},
                          {QStringLiteral("pcertificado"), e.id},
                          {QStringLiteral("numNFe"), it.numero},
                          {QStringLiteral("emitenteNFe"), it.emitenteNome},
                          {QStringLiteral("emitenteCNPJ"), it.emitenteCNPJ},
                          {QStringLiteral("destNFe"), e.empresa},
                          {QStringLiteral("destCNPJ"), e.CNPJ},
                          {QStringLiteral("valorNFe"), it.valor},
                          {QStringLiteral("dataemissao"),
                           it.emissao.isValid() ? QVariant(it.emissao) : QVariant(QMetaType(QMetaType::QDate))},
                          {QStringLiteral("chaveNFe"), it.chave},
                          {QStringLiteral("situacao"), QStringLiteral("P")},
                          {QStringLiteral("datadownload"), QString()}});
                Fechar(q);
                ++g.inseridos;
                // O CT-e chega completo: o arquivo vai para a pasta no mesmo passo.
                if (cte)
                    colocar(it);
            } catch (const data::TErroBanco& erro) {
                Fechar(q);
                Fechar(q2);
                reter(it, erro.Texto());
            }
        }

        if (ultNSU) {
            // O que não foi gravado fica para ser pedido por NSU; a empresa segue em frente.
            for (const std::uint64_t nsu : g.retidos) {
                Executar(q,
                         QStringLiteral("update or insert into nsu_retido (certificado, cte, nsu) "
                                        "values (:pid, :pcte, :pnsu) matching (certificado, cte, nsu)"),
                         {{QStringLiteral("pid"), e.id},
                          {QStringLiteral("pcte"), cte ? 1 : 0},
                          {QStringLiteral("pnsu"), static_cast<qulonglong>(nsu)}});
                Fechar(q);
            }
            const std::uint64_t n = *ultNSU;
            if (n > 0) {
                if (cte)
                    Executar(q, QStringLiteral("UPDATE certificado set ultimonsucte = :pultimonsu where id = :pid"),
                             {{QStringLiteral("pultimonsu"), QString::number(n)}, {QStringLiteral("pid"), e.id}});
                else
                    Executar(q,
                             QStringLiteral("UPDATE certificado set ultimonsu = :pultimonsu, ULTIMACONSULTA = :phora "
                                            "where id = :pid"),
                             {{QStringLiteral("pultimonsu"), QString::number(n)},
                              {QStringLiteral("phora"), agora},
                              {QStringLiteral("pid"), e.id}});
                Fechar(q);
            }
        }
        transacao.Confirmar();
    } catch (...) {
        // Nada da resposta ficou no banco: os arquivos colocados saem, para voltar com o próximo pedido.
        Fechar(q);
        Fechar(q2);
        for (const auto& c : colocados) {
            std::error_code ec;
            fs::remove(c, ec);
        }
        throw;
    }
    return g;
}

void TVarreduraDFe::SomarGravacao(TResultadoPasso& r, const TGravacao& g, QStringList erros) {
    r.inseridos += g.inseridos;
    r.colocados += g.colocados;
    r.falhas += static_cast<int>(g.erros.size());
    erros << g.erros;
    for (const auto& erro : erros)
        MostrarErroAdicionar(erro);
}

bool TVarreduraDFe::ContinuarAteUltimo() const {
    if (FContinuarAteUltimo)
        return *FContinuarAteUltimo;
    try {
        return data::LerContinuarAteUltimoNSU(data::CaminhoConfigIni(FDm.PastaAplicacao()));
    } catch (const data::TErroBanco& erro) {
        // Um config.ini ilegível já é anunciado na conexão; aqui o passo segue com o padrão.
        spdlog::warn("opção \"Continuar até o último NSU\" não lida: {}", erro.what());
        return false;
    }
}

void TVarreduraDFe::RepetirRetidos(const TEmpresaVarredura& e, bool cte, TResultadoPasso& r) {
    constexpr int kRetidosPorPasso = 3;
    std::vector<std::uint64_t> nsus;
    auto& q = FDm.FDQuery();
    Executar(q,
             QStringLiteral("select first %1 nsu from nsu_retido where certificado = :pid and cte = :pcte order by nsu")
                 .arg(kRetidosPorPasso),
             {{QStringLiteral("pid"), e.id}, {QStringLiteral("pcte"), cte ? 1 : 0}});
    while (q.next())
        nsus.push_back(q.value(0).toULongLong());
    Fechar(q);
    const int cUFAutor = RetornacUFAutor(e.UF);
    for (const std::uint64_t nsu : nsus) {
        int cStat = 0;
        const auto pedir = [&](auto& componente, const char* esquemas) {
            ConfigurarParaEmpresa(componente, FDm.PastaAplicacao(), esquemas, e);
            ++r.pedidos;
            try {
                FExecucao->Executar(QStringLiteral("Consultando o documento do NSU %1...").arg(nsu), [&] {
                    componente.DistribuicaoDFePorNSU(cUFAutor, e.CNPJ.toStdString(), std::to_string(nsu));
                });
            } catch (const std::exception& erro) {
                MostrarErroConsulta(QString::fromUtf8(erro.what()));
            }
            cStat = componente.WebServices().DistribuicaoDFe().retDistDFeInt().cStat;
        };
        if (cte)
            pedir(FDm.FiscalCTe1(), "CTe");
        else
            pedir(FDm.FiscalNFe1(), "NFe");
        // Sem resposta ou recusa (656 incluído): o NSU espera o próximo passo.
        if (cStat != 137 && cStat != 138)
            break;
        if (cStat == 138) {
            TResultadoPasso parcial;
            QStringList erros;
            const auto itens = Itens(cte, parcial, erros);
            TGravacao g;
            try {
                g = Gravar(e, itens, cte, std::nullopt);
            } catch (const data::TErroBanco& erro) {
                MostrarErroAdicionar(erro.Texto());
                break;
            }
            SomarGravacao(r, g, erros);
            if (g.retido)
                continue;
        }
        // Gravado, ou a autoridade não tem mais nada nesse NSU (137).
        Executar(q, QStringLiteral("delete from nsu_retido where certificado = :pid and cte = :pcte and nsu = :pnsu"),
                 {{QStringLiteral("pid"), e.id},
                  {QStringLiteral("pcte"), cte ? 1 : 0},
                  {QStringLiteral("pnsu"), static_cast<qulonglong>(nsu)}});
        Fechar(q);
    }
}

TResultadoPasso TVarreduraDFe::PassoNFe(int emitente) {
    TResultadoPasso r;
    const TEmpresaVarredura e = LerEmpresa(emitente);
    if (e.ultimaconsulta.isValid() && e.ultimaconsulta.addSecs(3600) > FRelogio.Agora()) {
        spdlog::info("empresa {}: consulta NF-e dentro da hora da última; passo pulado", emitente);
        return r;
    }
    r.executado = true;
    // Acompanhamento até o XML completo e a manifestação conclusiva: chamado depois de cada
    // resposta gravada e uma vez no fim do passo.
    TAcompanhamentoPasso acompanhamento(FDm, FDialogos, FRelogio, *FExecucao, FJanela);
    RepetirRetidos(e, false, r);
    const bool continuarAteUltimo = ContinuarAteUltimo();
    auto& nfe = FDm.FiscalNFe1();
    std::string ult = e.ultimonsu.toStdString();
    for (;;) {
        const int cUFAutor = RetornacUFAutor(e.UF);
        ConfigurarParaEmpresa(nfe, FDm.PastaAplicacao(), "NFe", e);
        ++r.pedidos;
        try {
            FExecucao->Executar(QStringLiteral("Consultando a Distribuição DF-e da NF-e..."),
                                [&] { nfe.DistribuicaoDFePorUltNSU(cUFAutor, e.CNPJ.toStdString(), ult); });
        } catch (const std::exception& erro) {
            MostrarErroConsulta(QString::fromUtf8(erro.what()));
        }
        const auto& ret = nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
        if (ret.cStat == 0) {
            // Sem resposta (transporte, certificado, endereço): a caixa acima basta; nada é gravado.
            r.cStat = 0;
            return r;
        }
        r.respondeu = true;
        const auto n = LerNSU(ret.ultNSU);
        const auto maximo = LerNSU(ret.maxNSU);
        if (ret.cStat == 656)
            FDialogos.Mensagem(FJanela, kTitulo,
                               QStringLiteral("Status: %1\rMotivo: %2\rÚltimo NSU: %3")
                                   .arg(ret.cStat)
                                   .arg(QString::fromStdString(ret.xMotivo))
                                   .arg(n.value_or(0)));
        QStringList erros;
        const auto itens = Itens(false, r, erros);
        if (!n)
            erros << QStringLiteral("O último NSU da resposta não é um número: \"%1\"; o NSU da empresa não mudou.")
                         .arg(QString::fromStdString(ret.ultNSU));
        TGravacao g;
        try {
            g = Gravar(e, itens, false, n);
        } catch (const data::TErroBanco& erro) {
            MostrarErroAdicionar(erro.Texto());
            r.falhas += static_cast<int>(itens.size());
            return r;
        }
        SomarGravacao(r, g, erros);
        acompanhamento.Registrar(e.id, ret);
        const std::uint64_t gravado = n.value_or(0);
        r.ultNSU = QString::number(gravado);
        if (gravado > 0 && FDm.FDQueryXML().Aberta())
            FDm.FDQueryXML().Atualizar();
        const bool continuar = continuarAteUltimo && ret.cStat == 138 && !g.retido && n && maximo && *n < *maximo;
        if (!continuar)
            break;
        ult = std::to_string(*n);
    }
    acompanhamento.Concluir(e.id);
    EscreverPendentes();
    return r;
}

TResultadoPasso TVarreduraDFe::PassoCTe(int emitente) {
    TResultadoPasso r;
    const TEmpresaVarredura e = LerEmpresa(emitente);
    r.executado = true;
    RepetirRetidos(e, true, r);
    auto& cte = FDm.FiscalCTe1();
    const int cUFAutor = RetornacUFAutor(e.UF);
    ConfigurarParaEmpresa(cte, FDm.PastaAplicacao(), "CTe", e);
    ++r.pedidos;
    try {
        FExecucao->Executar(QStringLiteral("Consultando a Distribuição DF-e do CT-e..."), [&] {
            cte.DistribuicaoDFePorUltNSU(cUFAutor, e.CNPJ.toStdString(), e.ultimonsucte.toStdString());
        });
    } catch (const std::exception& erro) {
        MostrarErroConsulta(QString::fromUtf8(erro.what()));
    }
    const auto& ret = cte.WebServices().DistribuicaoDFe().retDistDFeInt();
    if (ret.cStat == 0)
        return r;
    r.respondeu = true;
    const auto n = LerNSU(ret.ultNSU);
    QStringList erros;
    const auto itens = Itens(true, r, erros);
    TGravacao g;
    try {
        g = Gravar(e, itens, true, n);
    } catch (const data::TErroBanco& erro) {
        MostrarErroAdicionar(erro.Texto());
        r.falhas += static_cast<int>(itens.size());
        return r;
    }
    SomarGravacao(r, g, erros);
    TAcompanhamentoPasso(FDm, FDialogos, FRelogio, *FExecucao, FJanela).Registrar(e.id, ret);
    const std::uint64_t gravado = n.value_or(0);
    r.ultNSU = QString::number(gravado);
    if (FDm.FDQueryXMLCTe().Aberta())
        FDm.FDQueryXMLCTe().Atualizar();
    EscreverPendentes();
    return r;
}

} // namespace quenvar::workspace
