// SPDX-License-Identifier: Apache-2.0
#include "workspace/Varredura.h"

#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/ChaveEscritorio.h"
#include "data/ComandoRepetido.h"
#include "data/Concessao.h"
#include "data/ControleEmpresas.h"
#include "data/CotaConsultasBanco.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/ErroBanco.h"
#include "data/NsuRetidos.h"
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
#include "workspace/Autenticidade.h"
#include "workspace/DocumentosNoBanco.h"
#include "workspace/manifestacao/PrazosManifestacao.h"

#include <QDate>
#include <QSqlQuery>
#include <QThread>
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

// Title used for every dialog raised by the scan.
const QString kTitulo = QStringLiteral("Quenvar");
// At most this many retained NSUs are asked again in one step.
constexpr int kRetidosPorPasso = 3;
// Number of attempts when a write conflicts. The waits between tries grow 100, 200, 300, 400 and
// 500 ms, so about 1.5 s in all before the sixth failure is rethrown.
constexpr int kTentativasConflito = 6;

/// Documento completo (o arquivo vai para a pasta da empresa); os demais são resumos.
bool DocumentoCompleto(dfe::TSchemaDFe s) {
    // Only these schemas carry the full document XML, which is kept as `completo` and written to
    // the company folder. Any other schema is treated as a summary.
    return s == dfe::schprocNFe || s == dfe::schprocCTe || s == dfe::schprocCTeOS || s == dfe::schprocGTVe;
}

QString Caminho(const fs::path& p) {
    return QString::fromStdString(p.string());
}

/// "000000000001234" → 1234. Vazio ou não numérico → nullopt.
std::optional<std::uint64_t> LerNSU(const std::string& texto) {
    // from_chars has to consume the whole text: "12a", "-1", " 12" and values above the uint64_t
    // range all give nullopt.
    std::uint64_t n = 0;
    const char* fim = texto.data() + texto.size();
    if (texto.empty())
        return std::nullopt;
    const auto [p, ec] = std::from_chars(texto.data(), fim, n);
    if (ec != std::errc() || p != fim)
        return std::nullopt;
    return n;
}

// Any situation other than the three listed, including unknown values, is reported as "Encerrado".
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

// Returns true for an empty string; Resposta also checks for 44 characters, so an empty key is
// still refused.
bool SoDigitos(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

/// "dd/mm/yy" de hoje, como a coluna datadownload guarda.
QString DataDownload(const QDateTime& agora) {
    // The year has two digits, for example "05/03/26".
    return agora.date().toString(QStringLiteral("dd/MM/yy"));
}

/// Ambiente, esquemas, UF e certificado da empresa no componente (NF-e ou CT-e) antes de um pedido.
template <typename TComponente>
void ConfigurarParaEmpresa(TComponente& componente, const fs::path& pastaAplicacao, const char* esquemas,
                           const TVarreduraDFe::TEmpresaVarredura& e) {
    // The environment is always set to production. The schema path gets a trailing '/' appended,
    // and the certificate and UF are reset before each request, because a single component serves
    // every company.
    auto& cfg = componente.Configuracoes();
    cfg.WebServices().Ambiente = dfe::taProducao;
    cfg.Arquivos().PathSchemas((pastaAplicacao / "Schemas" / esquemas).string() + "/");
    cfg.WebServices().UF(e.UF.toStdString());
    cfg.Certificados().NumeroSerie(e.numserie.toStdString());
    cfg.Certificados().Senha(e.senha.toStdString());
}

} // namespace

// FExecucao is kept as a pointer, while the other collaborators are kept as references.
TVarreduraDFe::TVarreduraDFe(data::TdmConexao& dm, app::IDialogos& dialogos, IRelogio& relogio, IExecucao& execucao)
    : FDm(dm), FDialogos(dialogos), FRelogio(relogio), FExecucao(&execucao) {}

// The comparison ignores case ("sp" matches "SP"); an unknown or empty UF gives 0.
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
    data::SelecionarEmpresa(q, emitente);
    // A missing company throws, but only after the shared query is closed, so the query is not
    // left open.
    if (!q.next()) {
        Fechar(q);
        throw data::TErroBanco(QStringLiteral("A empresa %1 não existe.").arg(emitente));
    }
    // Only the fields read through this helper are trimmed; EMPRESA, SENHA and PASTA are kept
    // exactly as stored.
    const auto texto = [&](const char* campo) { return q.value(QString::fromLatin1(campo)).toString().trimmed(); };
    TEmpresaVarredura e;
    e.id = emitente;
    e.CNPJ = texto("CNPJ");
    e.ultimonsu = texto("ULTIMONSU");
    e.ultimonsucte = texto("ULTIMONSUCTE");
    e.UF = texto("UF");
    e.empresa = q.value(QStringLiteral("EMPRESA")).toString();
    e.numserie = texto("NUMSERIE");
    // The stored value is turned into the password only after the shared query has been closed.
    const QString senhaGuardada = q.value(QStringLiteral("SENHA")).toString();
    e.pasta = q.value(QStringLiteral("PASTA")).toString();
    const QVariant ultima = q.value(QStringLiteral("ULTIMACONSULTA"));
    // A NULL column leaves the date invalid, which Passo treats as never having consulted, so the
    // hour rule does not hold the step back.
    if (!ultima.isNull())
        e.ultimaconsulta = ultima.toDateTime();
    const QVariant ultimaCTe = q.value(QStringLiteral("ULTIMACONSULTACTE"));
    if (!ultimaCTe.isNull())
        e.ultimaconsultacte = ultimaCTe.toDateTime();
    Fechar(q);
    e.senha = data::RevelarSenhaEmpresa(FDm.Conexao(), emitente, senhaGuardada);
    return e;
}

// The overload without a type asks about NF-e.
std::optional<QDateTime> TVarreduraDFe::ProximaConsulta(int emitente) {
    return ProximaConsulta(emitente, false);
}

// The next allowed time is one hour after the last consultation. Example: last at 10:00, now 10:30
// → 11:00; now 11:00 or later → nullopt. nullopt also means the company was never consulted.
std::optional<QDateTime> TVarreduraDFe::ProximaConsulta(int emitente, bool cte) {
    const QDateTime ultima = data::UltimaConsulta(FDm.FDQuery(), emitente, cte);
    if (!ultima.isValid())
        return std::nullopt;
    const QDateTime proxima = ultima.addSecs(3600);
    if (proxima <= FRelogio.Agora())
        return std::nullopt;
    return proxima;
}

void TVarreduraDFe::MostrarErroConsulta(const QString& erro) {
    // Falha conhecida do transporte ou do certificado: a frase do programa vem antes do texto de origem.
    FDialogos.Mensagem(FJanela, kTitulo,
                       app::ComFraseDoErro(QStringLiteral("Ocorreu um erro ao consultar o XML!\rErro:\r") + erro,
                                           QStringLiteral("\r\r")));
}

void TVarreduraDFe::MostrarErroAdicionar(const QString& erro) {
    FDialogos.Mensagem(FJanela, kTitulo, QStringLiteral("Ocorreu um erro ao adicionar o XML!\rErro:\r") + erro);
}

void TVarreduraDFe::EscreverPendentes() {
    // Conta no banco: a lista pode estar fechada (passo do agendador antes de a janela abrir). A
    // contagem lê a tabela inteira; sem barra de status (linha de comando, serviço) não é feita.
    if (!FDm.StatusMostrado())
        return;
    const int pendentes = data::ContarPendentes(FDm.FDQuery());
    // Panel 2 of the status bar holds the pending count.
    FDm.EscreverStatus(2, QStringLiteral("%1 XMLs Pendentes").arg(pendentes));
}

// Gives, for example, "varredura-nfe:7". NF-e and CT-e get different names, so the two scans of
// one company do not block each other's turn.
QString TVarreduraDFe::RecursoVarredura(int emitente, bool cte) {
    return (cte ? QStringLiteral("varredura-cte:") : QStringLiteral("varredura-nfe:")) + QString::number(emitente);
}

// Reads the component's last retDistDFeInt, so it must run right after the request, while the
// component still holds that response.
TRespostaGuardada TVarreduraDFe::Resposta(bool cte, const TEmpresaVarredura& e, const QString& consulta,
                                          std::uint64_t pedido, QStringList& avisos) {
    auto& ret = cte ? FDm.FiscalCTe1().WebServices().DistribuicaoDFe().retDistDFeInt()
                    : FDm.FiscalNFe1().WebServices().DistribuicaoDFe().retDistDFeInt();
    TRespostaGuardada r;
    r.empresa = e.id;
    r.cnpj = e.CNPJ;
    r.cte = cte;
    r.consulta = consulta;
    r.pedido = pedido;
    r.cStat = ret.cStat;
    r.xMotivo = QString::fromStdString(ret.xMotivo);
    // A non-numeric ultNSU becomes nullopt, and Processar then warns that the company's NSU did
    // not change.
    r.ultNSU = LerNSU(ret.ultNSU);
    r.maxNSU = LerNSU(ret.maxNSU);
    // Arrival time comes from the program's clock, so tests can move it, and a recovered response
    // keeps its original time.
    r.quando = FRelogio.Agora();
    static const QStringList modelos{QStringLiteral("55"), QStringLiteral("65"), QStringLiteral("57"),
                                     QStringLiteral("67")};
    for (const auto& doc : ret.docZip) {
        // An NSU that does not parse becomes 0.
        const std::uint64_t nsu = LerNSU(doc.NSU).value_or(0);
        // A docZip without a key is an event: it goes to `outros` with an empty motive, so nothing
        // is retained for it.
        if (doc.resDFe.chDFe.empty()) {
            r.outros.push_back({nsu, {}}); // eventos
            continue;
        }
        TItem it;
        it.nsu = nsu;
        it.chave = QString::fromStdString(doc.resDFe.chDFe).trimmed();
        // The model is characters 20–21 of the key. It is taken before the key is checked; mid
        // simply returns less text on a short key.
        it.modelo = it.chave.mid(20, 2);
        // A malformed key only raises a warning. Its NSU goes to `outros` with an empty motive, so
        // it is neither retained nor asked again.
        if (it.chave.size() != 44 || !SoDigitos(it.chave)) {
            avisos << QStringLiteral(
                          "A chave de acesso \"%1\" (NSU %2) não tem 44 dígitos; o documento não foi gravado.")
                          .arg(it.chave)
                          .arg(it.nsu);
            r.outros.push_back({nsu, {}});
            continue;
        }
        if (!modelos.contains(it.modelo)) {
            avisos << QStringLiteral("A chave de acesso %1 (NSU %2) é do modelo %3, que não é NF-e, NFC-e nem CT-e; "
                                     "o documento não foi gravado.")
                          .arg(it.chave)
                          .arg(it.nsu)
                          .arg(it.modelo);
            r.outros.push_back({nsu, {}});
            continue;
        }
        // The number is characters 25–33 of the key.
        it.numero = it.chave.mid(25, 9);
        it.emitenteCNPJ = QString::fromStdString(doc.resDFe.CNPJCPF);
        it.emitenteNome = QString::fromStdString(doc.resDFe.xNome);
        const auto& d = doc.resDFe.dhEmi;
        // An all-zero date gives an invalid QDate; the document is still recorded, with a warning.
        it.emissao = d.DataZero() ? QDate() : QDate(d.Ano, d.Mes, d.Dia);
        if (!it.emissao.isValid())
            avisos << QStringLiteral(
                          "O documento %1 (NSU %2) veio sem uma data de emissão válida; foi gravado sem data.")
                          .arg(it.chave)
                          .arg(it.nsu);
        // The fixed-point value is divided by 10000, so 1234500 becomes 123.45.
        it.valor = static_cast<double>(doc.resDFe.vNF.Escalado) / 10000.0;
        it.situacao = PalavraSituacao(doc.resDFe.cSitDFe);
        it.autorizacao = ParaQDateTime(doc.resDFe.dhRecbto);
        if (DocumentoCompleto(doc.schema))
            it.completo = QByteArray::fromStdString(doc.XML);
        r.documentos.push_back(std::move(it));
    }
    // Um docZip que não se leu (Base64 ruim, compactação corrompida no caminho, grande demais) é
    // pedido de novo pelo NSU; depois de algumas tentativas vai para os Rejeitados.
    for (const auto& rej : ret.Rejeitados) {
        // A rejected entry without a numeric NSU cannot be asked again, so it is dropped with no
        // warning.
        const auto nsu = LerNSU(rej.NSU);
        if (!nsu)
            continue;
        const QString motivo = QString::fromStdString(rej.Motivo);
        avisos << QStringLiteral("O documento do NSU %1 não pôde ser lido (%2); fica retido para ser pedido de novo.")
                      .arg(*nsu)
                      .arg(motivo);
        // A non-empty motive makes Gravar retain this NSU, so it is asked again later.
        r.outros.push_back({*nsu, motivo});
    }
    return r;
}

TRespostaGuardada TVarreduraDFe::Pedir(bool cte, const TEmpresaVarredura& e, const QString& consulta,
                                       std::uint64_t pedido, const QString& status, QStringList& avisos,
                                       fs::path& arquivo) {
    const int cUFAutor = RetornacUFAutor(e.UF);
    const fs::path pasta = PastaRespostasGuardadas(FDm.PastaAplicacao());
    // "consNSU" asks for one retained NSU; any other value asks from the last NSU.
    const bool porNSU = consulta == QLatin1String("consNSU");
    TRespostaGuardada resp;
    QString erroGuardar;
    // A generic lambda, so one body serves both the NF-e and the CT-e component.
    const auto pedir = [&](auto& componente, const char* esquemas) {
        ConfigurarParaEmpresa(componente, FDm.PastaAplicacao(), esquemas, e);
        FExecucao->Executar(status, [&] {
            // The request's exception is held back so that a response that did arrive is turned
            // into a TRespostaGuardada and saved before the failure is rethrown.
            std::exception_ptr falha;
            try {
                if (porNSU)
                    componente.DistribuicaoDFePorNSU(cUFAutor, e.CNPJ.toStdString(), std::to_string(pedido));
                else
                    componente.DistribuicaoDFePorUltNSU(cUFAutor, e.CNPJ.toStdString(), std::to_string(pedido));
            } catch (...) {
                falha = std::current_exception();
            }
            // A resposta vai para o disco assim que chega, antes de qualquer gravação no banco.
            if (componente.WebServices().DistribuicaoDFe().retDistDFeInt().cStat != 0) {
                resp = Resposta(cte, e, consulta, pedido, avisos);
                try {
                    // A failed save does not stop the step: the response is still returned, goes
                    // straight to the database, and a warning is added below.
                    arquivo = GuardarResposta(pasta, resp);
                } catch (const std::exception& erro) {
                    erroGuardar = QString::fromUtf8(erro.what());
                }
            }
            if (falha)
                std::rethrow_exception(falha);
        });
    };
    try {
        if (cte)
            pedir(FDm.FiscalCTe1(), "CTe");
        else
            pedir(FDm.FiscalNFe1(), "NFe");
    } catch (const std::exception& erro) {
        // The error is only shown here. `resp` keeps cStat 0 unless a response was built, and
        // callers read cStat 0 as "no answer".
        MostrarErroConsulta(QString::fromUtf8(erro.what()));
    }
    if (!erroGuardar.isEmpty()) {
        spdlog::error("empresa {}: {}", e.id, erroGuardar.toStdString());
        avisos << erroGuardar + QStringLiteral(" A resposta foi gravada direto no banco.");
    }
    // `arquivo` is empty when nothing was saved; Processar then has no file to discard.
    resp.arquivo = arquivo;
    return resp;
}

void TVarreduraDFe::AvisarOutroConsumidor(const TEmpresaVarredura& e, bool cte, std::uint64_t nosso,
                                          std::uint64_t deles, TResultadoPasso& r) {
    // Marks the step's result, writes the log, sets status panel 1 and shows a dialog, so the user
    // sees that another system took NSUs from this CNPJ.
    r.outroConsumidor = true;
    const QString texto =
        QStringLiteral("Outro sistema está consultando os documentos deste CNPJ (%1): a autoridade já entregou os "
                       "documentos %2 até o NSU %3, e este programa tinha lido até o NSU %4. O NSU da autoridade foi "
                       "adotado e os documentos do intervalo serão pedidos um a um, dentro da cota de consultas.")
            .arg(e.CNPJ, cte ? QStringLiteral("CT-e") : QStringLiteral("NF-e"))
            .arg(deles)
            .arg(nosso);
    spdlog::warn("empresa {}: {}", e.id, texto.toStdString());
    FDm.EscreverStatus(1, QStringLiteral("Outro sistema está consultando os documentos deste CNPJ (%1)").arg(e.CNPJ));
    FDialogos.Mensagem(FJanela, kTitulo, texto);
}

// Works out which NSUs to retain, free or skip and whether to stamp the hour, records it all
// through Gravar, and discards the saved file only after the commit. `avisos` is taken by value,
// so the caller's list stays unchanged.
std::optional<TVarreduraDFe::TGravacao> TVarreduraDFe::Processar(const TEmpresaVarredura& e,
                                                                 const TRespostaGuardada& resp, TResultadoPasso& r,
                                                                 QStringList avisos) {
    TDesfecho d;
    // A recovered response keeps its arrival time instead of the time of recovery.
    d.quando = resp.quando.isValid() ? resp.quando : FRelogio.Agora();
    const bool porNSU = resp.consulta == QLatin1String("consNSU");
    const bool aceita = resp.cStat == 137 || resp.cStat == 138;
    // Copies, because a refused consNSU clears both lists before recording.
    std::vector<TItem> documentos = resp.documentos;
    std::vector<TNSUSemLinha> outros = resp.outros;
    if (porNSU) {
        // Só 137 e 138 dizem algo do NSU retido; uma recusa (656 da cota) o deixa como estava.
        if (!aceita) {
            documentos.clear();
            outros.clear();
        } else {
            // With nsuConsultado set, Gravar either frees this NSU or counts one more failed
            // attempt for it.
            d.nsuConsultado = resp.pedido;
            const bool veio = std::any_of(documentos.begin(), documentos.end(),
                                          [&](const TItem& it) { return it.nsu == resp.pedido; });
            // A 138 whose file was cut off before the requested NSU's document counts as a failed
            // attempt rather than freeing the NSU.
            if (resp.cStat == 138 && resp.cortada && !veio)
                d.motivoConsultado = QStringLiteral("a resposta guardada estava cortada antes do documento");
        }
    } else {
        const std::uint64_t nosso = resp.pedido;
        // An ultNSU of 0 is never recorded.
        if (resp.ultNSU && *resp.ultNSU > 0)
            d.ultNSU = resp.ultNSU;
        if (aceita && !resp.ultNSU)
            avisos << QStringLiteral("O último NSU da resposta não é um número; o NSU da empresa não mudou.");
        const bool chegouAoFim = resp.ultNSU && resp.maxNSU && *resp.ultNSU >= *resp.maxNSU;
        // 137 (qualquer que seja o ultNSU), 656 e o fim da fila marcam a hora; na NF-e também todo
        // passo que avançou o NSU, como sempre foi.
        d.carimbar = resp.cStat == 137 || resp.cStat == 656 || (aceita && chegouAoFim) || (!resp.cte && d.ultNSU);
        // `primeiro` is the smallest NSU among documents and others, and 0 means none. An NSU that
        // failed to parse is also 0, so it is ignored.
        std::uint64_t primeiro = 0;
        for (const auto& it : documentos)
            primeiro = primeiro == 0 ? it.nsu : std::min(primeiro, it.nsu);
        for (const auto& o : outros)
            primeiro = primeiro == 0 ? o.nsu : std::min(primeiro, o.nsu);
        std::uint64_t deles = 0;
        // Example: our NSU is 100 and a 656 reports ultNSU 120, so deles is 120 and NSUs 101 to
        // 120 become a gap.
        if (resp.cStat == 656 && resp.ultNSU && *resp.ultNSU > nosso)
            deles = *resp.ultNSU; // o 656 diz qual ultNSU usar: outro consumiu
        else if (aceita && primeiro > nosso + 1)
            deles = primeiro - 1; // a resposta começou adiante do nosso NSU
        if (deles > 0) {
            // Every NSU in the gap is retained by Gravar with the "outro sistema" motive, so it is
            // later asked one by one.
            for (std::uint64_t n = nosso + 1; n <= deles; ++n)
                d.lacuna.push_back(n);
            AvisarOutroConsumidor(e, resp.cte, nosso, deles, r);
        }
        if (resp.cortada && aceita && resp.ultNSU) {
            // O arquivo acabou no meio: o que não chegou a ser lido dele é pedido um a um.
            std::vector<std::uint64_t> vistos;
            for (const auto& it : documentos)
                vistos.push_back(it.nsu);
            for (const auto& o : outros)
                vistos.push_back(o.nsu);
            // Example: our NSU is 100, ultNSU is 110, and lines for 101 to 106 were read, so 107
            // to 110 join the gap. Starting after deles keeps NSUs already added above from being
            // added twice.
            for (std::uint64_t n = std::max(nosso, deles) + 1; n <= *resp.ultNSU; ++n)
                if (std::find(vistos.begin(), vistos.end(), n) == vistos.end())
                    d.lacuna.push_back(n);
        }
    }
    TGravacao g;
    try {
        // A linha da empresa é disputada (a varredura do outro tipo de documento, o cadastro): um
        // conflito desfaz a transação inteira e ela é refeita, vendo o que o outro confirmou.
        for (int tentativa = 1;; ++tentativa) {
            try {
                // The whole Gravar runs again on each attempt; its own catch has already removed
                // the provisional files of the failed attempt.
                g = Gravar(e, documentos, outros, resp.cte, d);
                break;
            } catch (const data::TErroBanco& erro) {
                // Any non-conflict error, or the sixth conflict, goes to the outer catch.
                if (!erro.Conflito() || tentativa >= kTentativasConflito)
                    throw;
                spdlog::info("empresa {}: gravação disputada ({}), tentativa {}", e.id, erro.what(), tentativa);
                QThread::msleep(static_cast<unsigned long>(100 * tentativa));
            }
        }
    } catch (const data::TErroBanco& erro) {
        // The saved file is not discarded, so Recuperar records it in this company's next step;
        // the message says where it is.
        MostrarErroAdicionar(erro.Texto() +
                             (resp.arquivo.empty()
                                  ? QString()
                                  : QStringLiteral("\rA resposta da autoridade ficou guardada em %1 e será gravada "
                                                   "no próximo passo desta empresa.")
                                        .arg(Caminho(resp.arquivo))));
        // Every document of the response counts as a failure.
        r.falhas += static_cast<int>(documentos.size());
        r.erroLocal = true;
        return std::nullopt;
    }
    // The file is discarded only after the commit; a crash before this point makes the next step
    // record it again.
    if (!resp.arquivo.empty()) {
        try {
            DescartarRespostaGuardada(resp.arquivo);
        } catch (const std::exception& erro) {
            // Gravada outra vez no próximo passo, não muda nada (nada é gravado duas vezes).
            spdlog::warn("{}", erro.what());
        }
    }
    // Adds the counts to the step's result and shows each warning and each error.
    SomarGravacao(r, g, avisos);
    return g;
}

// Records the company's saved responses in arrival order before any new request. false stops the
// step and leaves the current file and every later one on disk.
bool TVarreduraDFe::Recuperar(int emitente, bool cte, TResultadoPasso& r) {
    const fs::path pasta = PastaRespostasGuardadas(FDm.PastaAplicacao());
    for (const auto& arquivo : RespostasGuardadas(pasta, emitente, cte)) {
        TRespostaGuardada resp;
        try {
            resp = LerRespostaGuardada(arquivo);
        } catch (const std::exception& erro) {
            // An unreadable file is set aside, so it cannot block the queue, and the loop moves to
            // the next one.
            const fs::path novo = PorDeLadoRespostaGuardada(arquivo);
            MostrarErroAdicionar(QStringLiteral("%1 O arquivo foi posto de lado em %2 para o suporte.")
                                     .arg(QString::fromUtf8(erro.what()), Caminho(novo)));
            continue;
        }
        QStringList avisos;
        if (resp.cortada)
            avisos << QStringLiteral("A resposta guardada %1 estava cortada no meio; o que faltava nela será pedido "
                                     "um a um pelo NSU.")
                          .arg(Caminho(arquivo));
        TEmpresaVarredura e;
        try {
            // The company was deleted, so its file can never be recorded; it is set aside instead
            // of being retried forever.
            if (!data::EmpresaExiste(FDm.FDQuery(), emitente)) {
                const fs::path novo = PorDeLadoRespostaGuardada(arquivo);
                MostrarErroAdicionar(QStringLiteral("A empresa %1 não existe mais; a resposta guardada dela foi posta "
                                                    "de lado em %2 para o suporte.")
                                         .arg(emitente)
                                         .arg(Caminho(novo)));
                continue;
            }
            e = LerEmpresa(emitente);
        } catch (const data::TErroBanco& erro) {
            MostrarErroAdicionar(erro.Texto() +
                                 QStringLiteral("\rA resposta guardada %1 continua guardada.").arg(Caminho(arquivo)));
            r.erroLocal = true;
            return false;
        }
        // Only the digits are compared, so a difference in formatting alone does not set the file
        // aside.
        if (data::DigitosCNPJ(e.CNPJ) != data::DigitosCNPJ(resp.cnpj)) {
            const fs::path novo = PorDeLadoRespostaGuardada(arquivo);
            MostrarErroAdicionar(
                QStringLiteral("A resposta guardada %1 é do CNPJ %2, mas a empresa %3 agora tem o CNPJ "
                               "%4; ela foi posta de lado em %5 para o suporte.")
                    .arg(Caminho(arquivo), resp.cnpj)
                    .arg(emitente)
                    .arg(e.CNPJ, Caminho(novo)));
            continue;
        }
        spdlog::info("empresa {}: gravando a resposta guardada {}", emitente, arquivo.string());
        // Processar discards the file only after a commit; on failure it stays, and the step
        // stops.
        if (!Processar(e, resp, r, avisos))
            return false;
        ++r.recuperadas;
    }
    return true;
}

// Short form with no `outros`: the hour is stamped only for NF-e with an ultNSU greater than 0,
// and the time is taken now.
TVarreduraDFe::TGravacao TVarreduraDFe::Gravar(const TEmpresaVarredura& e, const std::vector<TItem>& itens, bool cte,
                                               std::optional<std::uint64_t> ultNSU) {
    TDesfecho d;
    d.ultNSU = ultNSU;
    d.carimbar = !cte && ultNSU && *ultNSU > 0;
    d.quando = FRelogio.Agora();
    return Gravar(e, itens, {}, cte, d);
}

// Inserts new rows, retains what failed, frees or counts the consulted NSU, moves the NSU forward
// and stamps the hour, all in one transaction. Files are renamed to their final names only after
// the commit.
TVarreduraDFe::TGravacao TVarreduraDFe::Gravar(const TEmpresaVarredura& e, const std::vector<TItem>& itens,
                                               const std::vector<TNSUSemLinha>& outros, bool cte, const TDesfecho& d) {
    TGravacao g;
    const fs::path docs(FDm.FiscalNFe1().Configuracoes().Arquivos().PathSalvar());
    const fs::path pasta = PastaDocumentos(e.pasta, FDm.PastaAplicacao());
    // A single time is used for every row and stamp of this write.
    const QDateTime agora = FRelogio.Agora();
    struct TPendente {
        fs::path provisorio, destino;
    };
    std::vector<TPendente> pendentes;
    auto& q = FDm.FDQuery();
    auto& q2 = FDm.FDQuery2();

    // `retidos` and `motivosRetidos` grow together and are read by index further down. g.retido
    // keeps the lowest retained NSU.
    const auto reter = [&](std::uint64_t nsu, const QString& erro) {
        g.erros << erro;
        if (!g.retido || nsu < *g.retido)
            g.retido = nsu;
        g.retidos.push_back(nsu);
        g.motivosRetidos << erro;
    };
    // O arquivo é escrito sob um nome provisório; a linha fica "M" na transação e o arquivo só ganha
    // o nome final depois da confirmação.
    const auto colocar = [&](const TItem& it) {
        const QString nome = NomeArquivoDocumento(it.chave, cte);
        const fs::path destino = pasta / nome.toStdString();
        std::error_code ec;
        // If the file is already in the folder, nothing is done: no row update and no count.
        if (fs::exists(destino, ec))
            return; // já está na pasta: nada muda
        // Any leftover provisional file from an earlier attempt is removed before writing.
        const fs::path provisorio = NomeProvisorio(destino, e.id);
        fs::remove(provisorio, ec);
        // Without the full XML in the response, the file is copied from the component's save
        // folder; otherwise the received bytes are written.
        const auto c = it.completo.isEmpty() ? ColocarDocumento(docs / nome.toStdString(), provisorio)
                                             : GravarDocumento(it.completo, provisorio);
        if (c.resultado == TColocacao::ErroLocal) {
            reter(it.nsu, c.erro);
            return;
        }
        // For NF-e a summary with no file is not an error and is skipped without retaining.
        if (c.resultado == TColocacao::SemOrigem) {
            // O CT-e sempre chega completo: sem o arquivo, o documento não foi aproveitado.
            if (cte)
                reter(it.nsu, QStringLiteral("O CT-e %1 (NSU %2) chegou sem o documento completo legível; fica retido "
                                             "para ser pedido de novo.")
                                  .arg(it.chave)
                                  .arg(it.nsu));
            return;
        }
        if (c.resultado != TColocacao::Colocado)
            return;
        // Added before the database calls, so the catch below can remove exactly this entry.
        pendentes.push_back({provisorio, destino});
        try {
            data::GravarColocado(q2, e.id, it.chave, it.situacao, DataDownload(agora));
            Fechar(q2);
            // O XML também no banco, para os outros computadores do escritório.
            GuardarArquivoNoBanco(FDm, e.id, it.chave, provisorio);
            ++g.colocados;
            // Documento completo gravado: a autenticidade dele vai para a linha.
            RegistrarAutenticidade(FDm, q2, e.id, it.chave, provisorio);
        } catch (const data::TErroBanco& erro) {
            fs::remove(provisorio, ec);
            pendentes.pop_back();
            reter(it.nsu, erro.Texto());
        }
    };
    const auto guardarRetido = [&](std::uint64_t nsu, const QString& motivo) {
        data::ReterNSU(q, e.id, cte, nsu, motivo);
    };

    try {
        // Every write below belongs to this transaction and becomes permanent only at Confirmar.
        data::TTransacao transacao(FDm.Conexao());
        // Checked inside the transaction, so a company deleted during the scan gets no rows.
        if (!data::EmpresaExiste(q, e.id))
            throw data::TErroBanco(
                QStringLiteral("A empresa %1 não existe mais (foi excluída durante a varredura); nada foi gravado.")
                    .arg(e.id));
        // A gravação só vale se a vez nesta empresa ainda é deste passo (não venceu nem foi tomada).
        if (FConcessao && !FConcessao->ConfirmarNaTransacao(q))
            throw data::TErroBanco(QStringLiteral("A vez desta varredura na empresa %1 venceu e outro processo a "
                                                  "tomou; nada foi gravado.")
                                       .arg(e.id));
        // Os dois comandos de cada documento são preparados uma vez para a resposta inteira.
        data::TComandoRepetido procurar(FDm.Conexao(), data::ComandoChaveGravada(), true);
        data::TComandoRepetido inserir(FDm.Conexao(), data::ComandoInserirDocumento(), true);
        // A key already present only gets its file placed; a new key is inserted, and for CT-e its
        // file is placed at once.
        for (const auto& it : itens) {
            try {
                const bool jaExiste =
                    procurar.Executar({{QStringLiteral("pChave"), it.chave}, {QStringLiteral("pEmpresa"), e.id}})
                        .next();
                procurar.Terminar();
                if (jaExiste) {
                    colocar(it);
                    continue;
                }
                // As datas da autorização e do resumo vão na própria linha: atualizá-las depois, em
                // outra transação, deixava uma versão antiga de cada linha para o banco recolher e
                // mais uma escrita forçada por resposta.
                inserir.Executar(data::ParametrosNovoDocumento(
                    {it.situacao, it.modelo, e.id, it.numero, it.emitenteNome, it.emitenteCNPJ, e.empresa, e.CNPJ,
                     it.valor, it.emissao, it.chave, it.autorizacao, agora}));
                inserir.Terminar();
                ++g.inseridos;
                g.inseridas << it.chave;
                // O CT-e chega completo: o arquivo vai para a pasta no mesmo passo.
                if (cte)
                    colocar(it);
            } catch (const data::TErroBanco& erro) {
                // One item's failure finishes both prepared commands, closes q2 and retains that
                // NSU, and the loop goes on.
                procurar.Terminar();
                inserir.Terminar();
                Fechar(q2);
                reter(it.nsu, erro.Texto());
            }
        }
        // Only `outros` with a motive are retained; events and bad keys have none.
        for (const auto& o : outros)
            if (!o.motivo.isEmpty())
                reter(o.nsu, o.motivo);

        // O que não foi gravado fica para ser pedido por NSU; a empresa segue em frente (voltar o
        // ultNSU rende 656 da autoridade).
        QString motivoConsultado = d.motivoConsultado;
        // The consulted NSU is not retained again: its motive becomes the failure counted against
        // it below.
        for (size_t i = 0; i < g.retidos.size(); ++i) {
            if (d.nsuConsultado && g.retidos[i] == *d.nsuConsultado)
                motivoConsultado = g.motivosRetidos[static_cast<qsizetype>(i)];
            else
                guardarRetido(g.retidos[i], g.motivosRetidos[static_cast<qsizetype>(i)]);
        }
        for (const std::uint64_t nsu : d.lacuna)
            guardarRetido(nsu, QStringLiteral("entregue a outro sistema que consulta o mesmo CNPJ"));
        // No motive frees the consulted NSU. Otherwise one more attempt is recorded, and when it
        // reaches TentativasRetido the NSU is marked rejected and leaves the queue.
        if (d.nsuConsultado) {
            if (motivoConsultado.isEmpty()) {
                data::LiberarNSU(q, e.id, cte, *d.nsuConsultado);
            } else {
                // Mais uma tentativa que falhou: depois de algumas, o NSU vai para os Rejeitados e
                // sai da fila, para nunca segurar os que vêm atrás.
                const int tentativas = data::TentativasNSU(q, e.id, cte, *d.nsuConsultado) + 1;
                const bool rejeitado = tentativas >= TentativasRetido;
                data::GravarTentativaNSU(q, e.id, cte, *d.nsuConsultado, tentativas, agora, motivoConsultado,
                                         rejeitado);
                if (rejeitado) {
                    const QString texto = QStringLiteral("O documento %1 do NSU %2 foi para os Rejeitados depois de %3 "
                                                         "tentativas: %4")
                                              .arg(cte ? QStringLiteral("CT-e") : QStringLiteral("NF-e"))
                                              .arg(*d.nsuConsultado)
                                              .arg(tentativas)
                                              .arg(motivoConsultado);
                    spdlog::error("empresa {}: {}", e.id, texto.toStdString());
                    g.erros << texto;
                }
            }
        }
        // An unreadable stored NSU counts as absent and is overwritten; a lower NSU from an older
        // saved response is ignored.
        if (d.ultNSU) {
            // Só para a frente: uma resposta guardada gravada de novo não volta o NSU.
            const QString guardado = data::UltimoNSUGuardado(q, e.id, cte);
            const auto atual = LerNSU(guardado.toStdString());
            if (!atual || *d.ultNSU > *atual) {
                data::GravarUltimoNSU(q, e.id, cte, QString::number(*d.ultNSU));
            }
        }
        if (d.carimbar) {
            // Uses the response's time when it is valid, so recovering an old response stamps when
            // it arrived.
            data::GravarUltimaConsulta(q, e.id, cte, d.quando.isValid() ? d.quando : agora);
        }
        transacao.Confirmar();
    } catch (...) {
        // Nada da resposta ficou no banco: os arquivos provisórios saem.
        Fechar(q);
        Fechar(q2);
        for (const auto& p : pendentes) {
            std::error_code ec;
            fs::remove(p.provisorio, ec);
        }
        throw;
    }
    // A file that cannot take its final name is only logged; the row stays committed.
    for (const auto& p : pendentes)
        if (!EfetivarDocumento(p.provisorio, p.destino))
            spdlog::warn("arquivo {} não colocado: já existe ou a pasta recusou", p.destino.string());
    return g;
}

void TVarreduraDFe::SomarGravacao(TResultadoPasso& r, const TGravacao& g, QStringList erros) {
    r.inseridos += g.inseridos;
    r.colocados += g.colocados;
    // Each retained NSU counts as one failure.
    r.falhas += static_cast<int>(g.retidos.size());
    erros << g.erros;
    for (const auto& erro : erros)
        MostrarErroAdicionar(erro);
}

bool TVarreduraDFe::ContinuarAteUltimo() const {
    // A value set on the object wins over config.ini; a read error falls back to false.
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

// Asks again for up to kRetidosPorPasso retained NSUs that were not tried in the last hour, within
// the CNPJ's shared quota, and stops at the first sign the step should not go on.
void TVarreduraDFe::RepetirRetidos(const TEmpresaVarredura& e, bool cte, TResultadoPasso& r) {
    // A fila anda: primeiro os que ainda não foram tentados nesta hora, os mais antigos antes; os
    // Rejeitados ficam de fora.
    const std::vector<std::uint64_t> nsus =
        data::NSUParaRepetir(FDm.FDQuery(), e.id, cte, FRelogio.Agora().addSecs(-3600), kRetidosPorPasso);
    if (nsus.empty())
        return;
    // As consultas por NSU gastam a mesma cota de 20 por hora do CNPJ que as consultas pela chave,
    // contada no banco para todos os programas que o usam.
    data::TCotaConsultasBanco cota(FDm.Conexao(), data::TCotaConsultasBanco::LimitePadrao,
                                   [this] { return FRelogio.Agora(); });
    for (const std::uint64_t nsu : nsus) {
        QDateTime liberaEm;
        // No quota left: the remaining NSUs wait for a later step.
        if (!cota.Reservar(e.CNPJ, &liberaEm)) {
            spdlog::info("empresa {}: cota de consultas por NSU do CNPJ esgotada até {}; NSU retidos esperam", e.id,
                         liberaEm.toString(Qt::ISODate).toStdString());
            break;
        }
        // If the turn can no longer be renewed, nothing more is asked.
        if (FConcessao && !FConcessao->Renovar())
            break;
        ++r.pedidos;
        QStringList avisos;
        fs::path arquivo;
        const TRespostaGuardada resp =
            Pedir(cte, e, QStringLiteral("consNSU"), nsu,
                  QStringLiteral("Consultando o documento do NSU %1...").arg(nsu), avisos, arquivo);
        // No answer at all: stop, and leave the rest for later.
        if (resp.cStat == 0)
            break;
        // A 656 blocks the quota of this CNPJ for every program that shares it.
        if (resp.cStat == 656)
            cota.Bloquear(e.CNPJ);
        const auto g = Processar(e, resp, r, avisos);
        // Stops on a write failure or on any status other than 137 and 138.
        if (!g || (resp.cStat != 137 && resp.cStat != 138))
            break;
    }
}

TResultadoPasso TVarreduraDFe::PassoNFe(int emitente) {
    return Passo(emitente, false);
}

TResultadoPasso TVarreduraDFe::PassoCTe(int emitente) {
    return Passo(emitente, true);
}

// Takes this company's turn, records saved responses, applies the hour rule, asks again for
// retained NSUs, then asks from the last NSU once, or repeatedly for NF-e when that option is on.
// Every early return leaves the turn through TSoltar.
TResultadoPasso TVarreduraDFe::Passo(int emitente, bool cte) {
    TResultadoPasso r;
    const char* tipo = cte ? "CT-e" : "NF-e";
    // Um só varredor por empresa e tipo de documento, entre processos e computadores: a vez é
    // tomada no banco antes de qualquer pedido, e a regra da hora é lida depois, sob ela.
    data::TConcessao concessao(
        FDm.Conexao(), RecursoVarredura(emitente, cte), PrazoConcessaoSegundos, [this] { return FRelogio.Agora(); },
        FDono);
    // Someone else holds the turn, so the step is skipped with `ocupada` set and nothing is asked.
    if (!concessao.Tomar()) {
        r.ocupada = true;
        spdlog::info("empresa {}: outra varredura {} em andamento; passo pulado", emitente, tipo);
        return r;
    }
    // Declared after `concessao`, so it is destroyed first and clears FConcessao before the
    // concession goes away; Gravar then never sees a dangling pointer.
    struct TSoltar {
        data::TConcessao*& ref;
        ~TSoltar() { ref = nullptr; }
    } soltar{FConcessao};
    FConcessao = &concessao;

    // Saved responses are recorded before any new request, since the service never hands out the
    // same NSU twice.
    if (!Recuperar(emitente, cte, r))
        return r;
    // Read after recovery, which may have moved this company's NSU forward.
    const TEmpresaVarredura e = LerEmpresa(emitente);
    const fs::path pasta = PastaDocumentos(e.pasta, FDm.PastaAplicacao());
    // Arquivos provisórios de um passo interrompido: adotados se a linha foi confirmada "M".
    ResolverSobras(pasta, emitente,
                   [&](const QString& nome) { return data::ChaveColocada(FDm.FDQuery2(), emitente, nome.left(44)); });

    const QDateTime ultima = cte ? e.ultimaconsultacte : e.ultimaconsulta;
    // Example: last consultation at 10:00 and now 10:59, so the step is skipped; at 11:00 it runs.
    if (ultima.isValid() && ultima.addSecs(3600) > FRelogio.Agora()) {
        spdlog::info("empresa {}: consulta {} dentro da hora da última; passo pulado", emitente, tipo);
        return r;
    }
    r.executado = true;
    // Acompanhamento até o XML completo e a manifestação conclusiva: chamado depois de cada
    // resposta gravada e, na NF-e, uma vez no fim do passo.
    TAcompanhamentoPasso acompanhamento(FDm, FDialogos, FRelogio, *FExecucao, FJanela);
    // Retained NSUs come first, before the request from the last NSU.
    RepetirRetidos(e, cte, r);
    // Continuing to the last NSU applies only to NF-e.
    const bool continuarAteUltimo = !cte && ContinuarAteUltimo();
    // A missing or unreadable stored NSU starts from 0.
    std::uint64_t ult = LerNSU((cte ? e.ultimonsucte : e.ultimonsu).toStdString()).value_or(0);
    for (;;) {
        // Renewed before every request; if the turn is lost, no request is made.
        if (!concessao.Renovar()) {
            MostrarErroConsulta(QStringLiteral("A vez desta varredura na empresa venceu e outro processo a tomou; "
                                               "nada foi pedido."));
            r.erroLocal = true;
            return r;
        }
        ++r.pedidos;
        QStringList avisos;
        fs::path arquivo;
        const TRespostaGuardada resp = Pedir(cte, e, QStringLiteral("distNSU"), ult,
                                             cte ? QStringLiteral("Consultando a Distribuição DF-e do CT-e...")
                                                 : QStringLiteral("Consultando a Distribuição DF-e da NF-e..."),
                                             avisos, arquivo);
        if (resp.cStat == 0) {
            // Sem resposta (transporte, certificado, endereço): a caixa acima basta; nada é gravado.
            r.cStat = 0;
            return r;
        }
        r.respondeu = true;
        r.cStat = resp.cStat;
        r.xMotivo = resp.xMotivo;
        // For NF-e, a 656 is also shown to the user with the reported last NSU.
        if (!cte && resp.cStat == 656)
            FDialogos.Mensagem(FJanela, kTitulo,
                               QStringLiteral("Status: %1\rMotivo: %2\rÚltimo NSU: %3")
                                   .arg(resp.cStat)
                                   .arg(resp.xMotivo)
                                   .arg(resp.ultNSU.value_or(0)));
        const auto g = Processar(e, resp, r, avisos);
        // A write failure ends the step; a saved file stays for the next step.
        if (!g)
            return r;
        // A resposta lida pelo componente (resumos, eventos de outros atores) vai ao acompanhamento.
        acompanhamento.Registrar(e.id,
                                 cte ? FDm.FiscalCTe1().WebServices().DistribuicaoDFe().retDistDFeInt()
                                     : FDm.FiscalNFe1().WebServices().DistribuicaoDFe().retDistDFeInt(),
                                 g->inseridas);
        // Reports the response's ultNSU (0 when absent), even when Gravar kept a higher stored
        // value.
        const std::uint64_t gravado = resp.ultNSU.value_or(0);
        r.ultNSU = QString::number(gravado);
        auto& lista = cte ? FDm.FDQueryXMLCTe() : FDm.FDQueryXML();
        // An open list is refreshed: for CT-e always, for NF-e only when an ultNSU came back.
        if ((cte || gravado > 0) && lista.Aberta())
            lista.Atualizar();
        // Goes on only on 138 with nothing retained and ultNSU below maxNSU. Example: ultNSU 500
        // and maxNSU 800 → the next request starts from 500.
        const bool continuar = continuarAteUltimo && resp.cStat == 138 && !g->retido && resp.ultNSU && resp.maxNSU &&
                               *resp.ultNSU < *resp.maxNSU;
        if (!continuar)
            break;
        ult = *resp.ultNSU;
    }
    // For NF-e, the follow-up is closed once, at the end of the step.
    if (!cte)
        acompanhamento.Concluir(e.id);
    EscreverPendentes();
    return r;
}

} // namespace quenvar::workspace
