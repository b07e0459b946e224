// SPDX-License-Identifier: Apache-2.0
// Manifestação, download pela chave e desacordo do CT-e, um documento de cada vez.
#include "workspace/manifestacao/Manifestacao.h"

#include "comum/Mensagens.h"
#include "data/ControleEmpresas.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/MarcasLista.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/eventos/TiposEvento.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "dfe/xml/Estados.h"
#include "dfe/xml/Texto.h"
#include "workspace/ArquivosDocumentos.h"
#include "workspace/Autenticidade.h"
#include "workspace/DocumentosNoBanco.h"
#include "workspace/EventosDocumento.h"
#include "workspace/manifestacao/CoordenacaoChaves.h"
#include "workspace/manifestacao/PrazosManifestacao.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <exception>
#include <spdlog/spdlog.h>
#include <string>
#include <thread>

namespace quenvar::workspace {

namespace {

using namespace quenvar::dfe;

/// De quanto em quanto tempo a chave tomada por outro computador é tentada de novo.
constexpr std::chrono::milliseconds kIntervaloChaveTomada{250};

// Wraps QString::fromStdString so that the strings the fiscal component returns can be turned into
// Qt text in one short call.
QString DeStd(const std::string& s) {
    return QString::fromStdString(s);
}

// The reverse conversion, used for every value handed to the component: chave, CNPJ, UF,
// certificate data and messages thrown as std::runtime_error.
std::string ParaStd(const QString& s) {
    return s.toStdString();
}

// Every exception shown on a result line takes this path: what() is converted, trimmed and then
// passed through app::ComFraseDoErro, so database and network failures read the same way.
QString TextoDoErro(const std::exception& e) {
    return app::ComFraseDoErro(DeStd(e.what()).trimmed());
}

// Copies year, month, day, hour, minute and second into the component's TDataHora. The last field
// is always 0, so milliseconds and the QDateTime's zone information are not carried over.
TDataHora DataHora(const QDateTime& d) {
    const QDate a = d.date();
    const QTime h = d.time();
    return {a.year(), a.month(), a.day(), h.hour(), h.minute(), h.second(), 0};
}

/// Código da UF do cadastro (maiúsculas ou não) para cUFAutor; 0 quando desconhecida.
int CodigoUF(const QString& uf) {
    // Trims and uppercases before the lookup, so "sp " and "SP" give the same code. Any negative
    // result from UFtoCUF becomes 0, which is what ConsultarChave then passes as the author UF.
    const int codigo = UFtoCUF(ParaStd(uf.trimmed().toUpper()));
    return codigo < 0 ? 0 : codigo;
}

/// Como o programa configura o componente antes de cada chamada de uma empresa.
void Configurar(TFiscalDFe& c, const TDocumentoLote& doc, const std::filesystem::path& pastaApp, const char* esquemas) {
    // Must run before each network step because one component object serves documents of different
    // companies. Environment, schema folder (with trailing slash), UF, certificate serial and
    // password all come from the document being handled.
    auto& cfg = c.Configuracoes();
    cfg.WebServices().Ambiente = taProducao;
    cfg.Arquivos().PathSchemas((pastaApp / "Schemas" / esquemas).string() + "/");
    cfg.WebServices().UF(ParaStd(doc.UF.trimmed().toUpper()));
    cfg.Certificados().NumeroSerie(ParaStd(doc.numserie));
    cfg.Certificados().Senha(ParaStd(doc.senha));
}

/// Vazio quando os esquemas do evento de desacordo do CT-e 4.00 estão na pasta da aplicação; senão,
/// a mensagem com o que fazer.
QString EsquemaDesacordoAusente(const std::filesystem::path& pastaApp) {
    // Checks the two files in order and returns at the first one missing, so the message names one
    // file even when both are absent.
    const std::filesystem::path pasta = pastaApp / "Schemas" / "CTe";
    for (const char* nome : {"eventoCTe_v4.00.xsd", "evPrestDesacordo_v4.00.xsd"}) {
        std::error_code ec;
        // achou also stays false when the folder cannot be listed (ec set on open or increment),
        // so a missing Schemas/CTe folder produces the same instruction.
        bool achou = false;
        // O leiaute escreve "EventoCTe"; o pacote da SEFAZ, "eventoCTe": vale qualquer caixa.
        for (std::filesystem::directory_iterator i(pasta, ec), fim; !ec && i != fim; i.increment(ec))
            if (QString::fromStdString(i->path().filename().string())
                    .compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
                achou = true;
        // The file name and the folder are placed into the message, so the user sees which file to
        // install and where.
        if (!achou)
            return QStringLiteral("Os esquemas de evento do CT-e 4.00 não estão instalados (falta %1 em %2). Instale o "
                                  "pacote de esquemas do CT-e publicado pela SEFAZ com scripts/instalar-esquemas --cte "
                                  "(veja \"Esquemas do CT-e\" no README) e envie o desacordo de novo.")
                .arg(QLatin1String(nome), QString::fromStdString(pasta.string()));
    }
    // An empty result is the only "schemas present" signal RedeDesacordo tests.
    return {};
}

// The empty string is rejected explicitly because std::all_of is true on an empty range.
bool SoDigitos(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// Comparison is exact and case-sensitive; any text not matched here, including an empty one, falls
// through to the confirmation.
int TipoEventoDaOperacao(const QString& operacao) {
    if (operacao == u"teManifDestCiencia")
        return teManifDestCiencia;
    if (operacao == u"teManifDestDesconhecimento")
        return teManifDestDesconhecimento;
    if (operacao == u"teManifDestOperNaoRealizada")
        return teManifDestOperNaoRealizada;
    return teManifDestConfirmacao;
}

int CodigoEventoDaOperacao(const QString& operacao) {
    // Turns the enum into its textual code with TpEventoToStr and parses it with std::stoi. The
    // resulting int is what Tomar stores in codigoEvento and compares against the three conclusive
    // codes.
    return std::stoi(TpEventoToStr(static_cast<TTpEvento>(TipoEventoDaOperacao(operacao))));
}

// Same conversion as CodigoEventoDaOperacao, fixed on the desacordo event; the batch and
// ManifestaCTE pass it to Tomar.
int CodigoEventoDesacordo() {
    return std::stoi(TpEventoToStr(tePrestDesacordo));
}

// The command-line words must match exactly in lowercase; anything else returns an empty string,
// which the caller can test before calling Manifesta.
QString OperacaoDoTipoCli(const QString& tipo) {
    if (tipo == u"ciencia")
        return QStringLiteral("teManifDestCiencia");
    if (tipo == u"confirmacao")
        return QStringLiteral("teManifDestConfirmacao");
    if (tipo == u"desconhecimento")
        return QStringLiteral("teManifDestDesconhecimento");
    if (tipo == u"naorealizada")
        return QStringLiteral("teManifDestOperNaoRealizada");
    return {};
}

// Length is counted after trimming, so a 14-character reason padded with spaces still fails, and
// 255 visible characters is the upper limit.
bool JustificativaValida(const QString& xJust) {
    const qsizetype n = xJust.trimmed().size();
    return n >= 15 && n <= 255;
}

// Same query as CTeMarcadas; only the final boolean differs, false here for NF-e and NFC-e.
QList<int> NFeMarcadas(data::TdmConexao& dm, int empresa) {
    return data::MarcadasDaEmpresa(dm.FDQuery3(), empresa, false);
}

QList<int> CTeMarcadas(data::TdmConexao& dm, int empresa) {
    return data::MarcadasDaEmpresa(dm.FDQuery3(), empresa, true);
}

// One lookup per id on FDQuery3, closed after each. An id with no row adds an empty string at its
// position, so the list stays the same length and order as `ids`.
QStringList ChavesDasLinhas(data::TdmConexao& dm, const QList<int>& ids) {
    QStringList chaves;
    auto& q = dm.FDQuery3();
    for (const int id : ids) {
        data::SelecionarChave(q, id);
        chaves << (q.next() ? q.value(0).toString().trimmed() : QString());
        data::Fechar(q);
    }
    return chaves;
}

// The count is formatted directly, for example 3 gives "3 XMLs Pendentes".
QString TextoPendentes(data::TdmConexao& dm) {
    const int n = data::ContarPendentes(dm.FDQuery());
    return QStringLiteral("%1 XMLs Pendentes").arg(n);
}

// The clock is optional; when it is empty, Agora falls back to QDateTime::currentDateTime.
TServicoManifestacao::TServicoManifestacao(data::TdmConexao& dm, TCotaConsultas& cota, TRelogio relogio)
    : FDm(dm), FCota(cota), FRelogio(std::move(relogio)) {}

TDocumentoLote TServicoManifestacao::Preparar(int id, int empresa, bool cte) {
    TDocumentoLote doc;
    doc.id = id;
    // Every std::exception from the queries below is caught at the end and becomes `erro`, which
    // is how Preparar keeps its never-throws contract.
    try {
        auto& q = FDm.FDQuery();
        data::SelecionarDocumento(q, id);
        // The query is closed before every early return, so the next document can reuse FDQuery.
        if (!q.next()) {
            data::Fechar(q);
            doc.erro = QStringLiteral("O documento %1 não existe mais no banco.").arg(id);
            return doc;
        }
        doc.chave = q.value(QStringLiteral("CHAVENFE")).toString().trimmed();
        doc.modelo = q.value(QStringLiteral("MODELO")).toString().trimmed();
        doc.CNPJ = q.value(QStringLiteral("DESTCNPJ")).toString().trimmed();
        const int dono = q.value(QStringLiteral("CERTIFICADO")).toInt();
        data::Fechar(q);

        // Empresa 0 skips the ownership check. Otherwise the row's CERTIFICADO column must equal
        // the requested company.
        if (empresa > 0 && dono != empresa) {
            doc.erro = QStringLiteral("A chave não é de um documento da empresa %1.").arg(empresa);
            return doc;
        }
        // With `cte` only "57" passes; without it, "55" or "65" pass. The modelo is trimmed, so
        // padding in the column does not cause a rejection.
        if (cte ? doc.modelo != u"57" : doc.modelo != u"55" && doc.modelo != u"65") {
            doc.erro = cte ? QStringLiteral("O documento não é um CT-e.")
                           : QStringLiteral("O documento não é uma NF-e nem uma NFC-e.");
            return doc;
        }
        // Nenhum evento é assinado para uma chave cujo dígito não confere.
        if (doc.chave.size() != 44 || !SoDigitos(doc.chave) || !ValidarChave(ParaStd(doc.chave))) {
            doc.erro = QStringLiteral("Chave de acesso inválida (tamanho ou dígito verificador).");
            return doc;
        }

        // The company is found by the document's destination CNPJ, and its certificate and UF are
        // the ones used to sign and send.
        auto& q1 = FDm.FDQuery1();
        data::SelecionarEmpresaDoCNPJ(q1, doc.CNPJ);
        if (!q1.next()) {
            data::Fechar(q1);
            doc.erro = QStringLiteral("A empresa do CNPJ %1 não está mais cadastrada.").arg(doc.CNPJ);
            return doc;
        }
        doc.empresa = q1.value(0).toInt();
        data::Fechar(q1);
        // Copies UF, certificate serial, password and folder from the company record.
        // LerFatosManifestacao then reads further facts into the same doc before any network step.
        const data::TEmpresa e = data::CarregarEmpresa(FDm, doc.empresa);
        doc.UF = e.UF;
        doc.numserie = e.numserie;
        doc.senha = e.senha;
        doc.pasta = e.pasta;
        LerFatosManifestacao(FDm, doc);
    } catch (const std::exception& e) {
        doc.erro = QStringLiteral("Erro no banco de dados: %1").arg(TextoDoErro(e));
    }
    return doc;
}

// Does nothing for a document Preparar already refused, so callers can call it unconditionally.
void TServicoManifestacao::Tomar(TDocumentoLote& doc, int codigoEvento) {
    if (!doc.erro.isEmpty())
        return;
    // The operation name is "download" for code 0 and "evento-<code>" otherwise. The same string
    // must be passed to DevolverChave, which is why it is kept in doc.tomada.
    const QString operacao =
        codigoEvento == 0 ? QStringLiteral("download") : QStringLiteral("evento-%1").arg(codigoEvento);
    try {
        // Outro computador com a chave: espera-se que ele a devolva (ou que o prazo dele vença).
        const auto limite = std::chrono::steady_clock::now() + FEsperaChaveTomada;
        bool tomada = TomarChave(FDm, doc.chave, operacao);
        while (!tomada && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(kIntervaloChaveTomada);
            tomada = TomarChave(FDm, doc.chave, operacao);
        }
        if (!tomada) {
            doc.erro = QStringLiteral("A chave está sendo tratada agora por outro computador do escritório; nada foi "
                                      "enviado. Tente de novo em alguns minutos.");
            return;
        }
        // From here on the key is held. Both the catch below and Concluir's destructor rely on
        // `tomada` being non-empty to return it.
        doc.tomada = operacao;
        doc.codigoEvento = codigoEvento;
        if (codigoEvento != 0) {
            // Um evento conclusivo já registrado pode ir de novo (sequência 2, o último vale); só o
            // mesmo evento enviado agora por outro computador é respondido do banco. Ciência e
            // desacordo valem uma vez.
            const bool conclusivo = codigoEvento == 210200 || codigoEvento == 210220 || codigoEvento == 210240;
            // A conclusive event already on record is answered from the database only when
            // recenteDeOutro is set. Otherwise cStatRegistrado stays 0 and the event is sent
            // again.
            if (const auto registrado = EventoRegistrado(FDm, doc.chave, codigoEvento);
                registrado && (!conclusivo || registrado->recenteDeOutro)) {
                doc.cStatRegistrado = registrado->cStat;
                doc.xMotivoRegistrado = registrado->xMotivo;
            }
        }
        // Read after the key is held, so a download finished by another computer while this one
        // waited is seen here and ConsultarChave spends no quota.
        doc.baixado = data::DocumentoNoBanco(FDm.FDQuery1(), doc.id);
    } catch (const std::exception& e) {
        // On failure the key is returned at once and `tomada` is cleared. The document then ends
        // in LinhaDeErro, and no second return is attempted.
        if (!doc.tomada.isEmpty())
            DevolverChave(FDm, doc.chave, doc.tomada);
        doc.tomada.clear();
        doc.erro = QStringLiteral("Erro no banco de dados: %1").arg(TextoDoErro(e));
    }
}

// Order of checks: already downloaded, then the quota, then the request. Each early exit leaves
// cStatDist at 0 and explains itself in motivoDist.
void TServicoManifestacao::ConsultarChave(TFiscalNFe& nfe, const TDocumentoLote& doc, TRetornoRede& r) {
    if (doc.baixado) {
        // Outro computador (ou este) já baixou: o XML está no banco, nenhuma consulta é gasta.
        r.motivoDist = QStringLiteral("Documento já baixado (XML guardado no banco)");
        return;
    }
    QDateTime liberaEm;
    try {
        // When Reservar refuses, it fills liberaEm, and TCotaConsultas::Mensagem turns that time
        // into the text shown in the download column.
        if (!FCota.Reservar(doc.CNPJ, &liberaEm)) {
            r.motivoDist = TCotaConsultas::Mensagem(liberaEm);
            return;
        }
    } catch (const std::exception& e) {
        r.motivoDist = TextoDoErro(e);
        return;
    }
    // The reference is taken before the call so that cStat can still be read from the component
    // after the call throws.
    auto& dist = nfe.WebServices().DistribuicaoDFe();
    try {
        nfe.DistribuicaoDFePorChaveNFe(CodigoUF(doc.UF), ParaStd(doc.CNPJ), ParaStd(doc.chave));
    } catch (const std::exception& e) {
        r.cStatDist = dist.retDistDFeInt().cStat;
        r.motivoDist = TextoDoErro(e);
        // Consumo indevido: a empresa inteira fica bloqueada por uma hora.
        if (r.cStatDist == 656) {
            try {
                FCota.Bloquear(doc.CNPJ);
            } catch (const std::exception&) {
            }
        }
        return;
    }
    r.cStatDist = dist.retDistDFeInt().cStat;
    r.motivoDist = DeStd(dist.retDistDFeInt().xMotivo);
    // Only cStat 138 goes on to look for a file; any other status leaves `arquivo` empty.
    if (r.cStatDist != 138)
        return;
    // Matched by exact file name "<chave>-nfe.xml" among the saved items; the last match wins.
    // With no match `arquivo` stays empty, which Concluir turns into kSemCiencia.
    const std::string nome = ParaStd(doc.chave) + "-nfe.xml";
    for (const std::string& caminho : dist.NomesArqItens())
        if (std::filesystem::path(caminho).filename() == nome)
            r.arquivo = caminho;
}

TRetornoRede TServicoManifestacao::RedeManifestacao(TFiscalNFe& nfe, const TDocumentoLote& doc, const QString& operacao,
                                                    const QString& xJust, bool pedirDocumento) {
    TRetornoRede r;
    // Configured even when the answer comes from the database, because ConsultarChave may still
    // make a request.
    Configurar(nfe, doc, FDm.PastaAplicacao(), "NFe");
    const auto tipo = static_cast<TTpEvento>(TipoEventoDaOperacao(operacao));
    try {
        // Already registered: no event is sent, and the document is requested even when
        // pedirDocumento is false.
        if (doc.cStatRegistrado != 0) {
            // Já aceito pela autoridade (enviado por qualquer computador): respondido do banco.
            r.cStatEvento = doc.cStatRegistrado;
            r.manifestacao = QStringLiteral("Já manifestada (%1)").arg(doc.xMotivoRegistrado);
            ConsultarChave(nfe, doc, r);
            return r;
        }
        // Validation failures are thrown into the same catch as network failures. `manifestacao`
        // is then cleared, `erroEvento` is set, and the document request below still runs.
        if (tipo == teManifDestOperNaoRealizada && !JustificativaValida(xJust))
            throw std::runtime_error("A justificativa da Operação Não Realizada deve ter de 15 a 255 caracteres.");
        // The sequence number is decided from the document's facts and the current time. A
        // non-empty `recusa` stops the send before anything is signed.
        const TSequenciaEvento seq = SequenciaEvento(doc, tipo, Agora());
        if (!seq.recusa.isEmpty())
            throw std::runtime_error(ParaStd(seq.recusa));
        r.tpEvento = DeStd(TpEventoToStr(tipo));
        r.nSeqEvento = seq.nSeqEvento;
        auto& lote = nfe.EventoNFe();
        // The lot is cleared so that exactly one event goes out; that is why only retEvento[0] is
        // read afterwards.
        lote.Evento.clear();
        TInfEventoCollectionItem item;
        item.InfEvento.cOrgao(91);
        item.InfEvento.chNFe = ParaStd(doc.chave);
        item.InfEvento.CNPJ = ParaStd(doc.CNPJ);
        item.InfEvento.dhEvento = DataHora(Agora());
        item.InfEvento.tpEvento = tipo;
        item.InfEvento.nSeqEvento = seq.nSeqEvento;
        if (tipo == teManifDestOperNaoRealizada)
            item.InfEvento.detEvento.xJust = ParaStd(xJust.trimmed());
        lote.Evento.push_back(std::move(item));
        nfe.EnviarEvento(1);
        const auto& ret = nfe.WebServices().EnvEvento().EventoRetorno();
        if (ret.retEvento.empty())
            throw std::runtime_error("A SEFAZ não devolveu o resultado do evento");
        const TRetInfEvento& info = ret.retEvento[0].RetInfEvento;
        r.cStatEvento = info.cStat;
        r.manifestacao = DeStd(info.xMotivo);
        r.nProt = DeStd(info.nProt);
        r.dhRegEvento = ParaQDateTime(info.dhRegEvento);
        // Duplicidade: a manifestação já estava registrada; o documento ainda é pedido.
        if (info.cStat == 573)
            r.manifestacao = QStringLiteral("Já manifestada (%1)").arg(r.manifestacao);
    } catch (const std::exception& e) {
        r.manifestacao.clear();
        r.erroEvento = TextoDoErro(e);
    }
    // This runs after the catch, so a failed event still requests the document when pedirDocumento
    // is set.
    if (pedirDocumento)
        ConsultarChave(nfe, doc, r);
    return r;
}

TRetornoRede TServicoManifestacao::RedeDownload(TFiscalNFe& nfe, const TDocumentoLote& doc) {
    TRetornoRede r;
    Configurar(nfe, doc, FDm.PastaAplicacao(), "NFe");
    ConsultarChave(nfe, doc, r);
    return r;
}

TRetornoRede TServicoManifestacao::RedeDesacordo(TFiscalCTe& cte, const TDocumentoLote& doc, const QString& xObs) {
    TRetornoRede r;
    Configurar(cte, doc, FDm.PastaAplicacao(), "CTe");
    // The layout version is set on every call because the component is shared and Configurar does
    // not set it.
    cte.Configuracoes().Geral().VersaoDF = TVersaoCTe::ve400;
    // Answered from the database: returns before the schema check and before the consultation, so
    // motivoDist stays empty.
    if (doc.cStatRegistrado != 0) {
        r.cStatEvento = doc.cStatRegistrado;
        r.manifestacao = doc.xMotivoRegistrado;
        return r;
    }
    // Sem os esquemas do evento o componente recusa o envio com um nome de arquivo; aqui a mensagem
    // diz o que fazer, antes de assinar qualquer coisa.
    if (const QString falta = EsquemaDesacordoAusente(FDm.PastaAplicacao()); !falta.isEmpty()) {
        // The schema message goes to `erroEvento`, and nothing is signed or sent.
        r.erroEvento = falta;
        return r;
    }
    try {
        const TSequenciaEvento seq = SequenciaEvento(doc, tePrestDesacordo, Agora());
        if (!seq.recusa.isEmpty())
            throw std::runtime_error(ParaStd(seq.recusa));
        r.tpEvento = DeStd(TpEventoToStr(tePrestDesacordo));
        r.nSeqEvento = seq.nSeqEvento;
        auto& lote = cte.EventoCTe();
        lote.Evento.clear();
        TInfEventoCTeCollectionItem item;
        // O órgão do evento do CT-e é a UF da chave (cOrgao 0 lê da chave): com 91 a autorizadora
        // recusa todo desacordo com "UF diverge da UF autorizadora".
        item.InfEvento.chCTe = ParaStd(doc.chave);
        item.InfEvento.CNPJ = ParaStd(doc.CNPJ);
        item.InfEvento.dhEvento = DataHora(Agora());
        item.InfEvento.tpEvento = tePrestDesacordo;
        item.InfEvento.nSeqEvento = seq.nSeqEvento;
        // The observation comes from the caller; the batch replaces an empty text with
        // kObsDesacordo. descEvento always carries the fixed kObsDesacordo.
        item.InfEvento.detEvento.xOBS = ParaStd(xObs);
        item.InfEvento.detEvento.descEvento = ParaStd(kObsDesacordo);
        lote.Evento.push_back(std::move(item));
        cte.EnviarEvento(1);
        const auto& ret = cte.WebServices().EnvEvento().EventoRetorno();
        if (ret.retEvento.empty())
            throw std::runtime_error("A SEFAZ não devolveu o resultado do evento");
        r.cStatEvento = ret.retEvento[0].RetInfEvento.cStat;
        r.manifestacao = DeStd(ret.retEvento[0].RetInfEvento.xMotivo);
        r.nProt = DeStd(ret.retEvento[0].RetInfEvento.nProt);
        r.dhRegEvento = ParaQDateTime(ret.retEvento[0].RetInfEvento.dhRegEvento);
    } catch (const std::exception& e) {
        r.erroEvento = TextoDoErro(e);
    }
    // A consulta do CT-e pela chave não existe na autoridade: o componente responde sem tráfego.
    try {
        // Called even after a failed event; its outcome only ever reaches `motivoDist`.
        cte.DistribuicaoDFePorChaveCTe(91, ParaStd(doc.CNPJ), ParaStd(doc.chave));
    } catch (const std::exception& e) {
        r.motivoDist = TextoDoErro(e);
    }
    return r;
}

// A company folder made only of spaces counts as empty and falls back to the XML folder.
std::filesystem::path TServicoManifestacao::PastaDocumentos(const TDocumentoLote& doc) const {
    if (!doc.pasta.trimmed().isEmpty())
        return std::filesystem::path(ParaStd(doc.pasta.trimmed()));
    return FDm.PastaAplicacao() / "XML";
}

// The refusal message goes in the download column and `recusado` is set. The manifestation and
// cStat stay empty.
TLinhaResultado TServicoManifestacao::LinhaDeErro(const TDocumentoLote& doc) const {
    TLinhaResultado l;
    l.data = Agora().toString(QStringLiteral("dd/MM/yy"));
    l.chave = doc.chave;
    l.download = doc.erro;
    l.recusado = true;
    return l;
}

// A refused document returns early without touching the key: Tomar either never took it or already
// returned it.
TLinhaResultado TServicoManifestacao::Concluir(const TDocumentoLote& doc, const TRetornoRede& rede) {
    if (!doc.erro.isEmpty())
        return LinhaDeErro(doc);
    // O evento aceito fica para todos; a chave volta a quem vier depois.
    struct TDevolver {
        data::TdmConexao& dm;
        const TDocumentoLote& doc;
        // The destructor runs on every return path below, including the catch and the early
        // returns, so the key is returned only after the database writes.
        ~TDevolver() {
            if (!doc.tomada.isEmpty())
                DevolverChave(dm, doc.chave, doc.tomada);
        }
    } devolver{FDm, doc};
    // Recorded only for an event actually sent now and accepted. Answers taken from the database
    // are not registered twice.
    if (doc.codigoEvento != 0 && doc.cStatRegistrado == 0 && EventoAceito(rede.cStatEvento)) {
        try {
            RegistrarEvento(FDm, doc.chave, doc.codigoEvento, rede.cStatEvento, rede.manifestacao);
        } catch (const std::exception& e) {
            // A autoridade responde 573 a um reenvio: nada se perde, só o envio não é poupado.
            spdlog::warn("evento {} da chave {} não registrado no banco: {}", doc.codigoEvento, doc.chave.toStdString(),
                         e.what());
        }
    }
    // Called for every document that reaches this point, whatever the event or consultation
    // returned.
    RegistrarEventoProprio(FDm, doc, rede);
    TLinhaResultado l;
    l.data = Agora().toString(QStringLiteral("dd/MM/yy"));
    l.chave = doc.chave;
    l.manifestacao = rede.manifestacao;
    l.erroEvento = rede.erroEvento;
    l.cStatEvento = rede.cStatEvento;
    l.download = rede.motivoDist;
    // For a CT-e, or without status 138, the line shows the consultation text as it is.
    if (rede.cStatDist != 138 || doc.modelo == u"57")
        return l;
    if (rede.arquivo.empty()) {
        // "Documento localizado" com só o resumo: a autoridade guarda o XML completo até uma
        // manifestação do destinatário.
        l.download = kSemCiencia;
        return l;
    }
    // The destination is the company folder, or the fallback from PastaDocumentos, plus
    // "<chave>-nfe.xml".
    const std::filesystem::path destino = PastaDocumentos(doc) / (ParaStd(doc.chave) + "-nfe.xml");
    // Any placement result other than Colocado leaves the line unchanged, so the database is only
    // updated for a file this call put in place.
    if (rede.arquivo.empty() || ColocarDocumento(rede.arquivo, destino).resultado != TColocacao::Colocado)
        return l; // sem documento completo, já na pasta ou pasta ausente: a linha não muda
    try {
        auto& q1 = FDm.FDQuery1();
        // The database steps run in order: mark the row with the line's date, store the XML, and
        // flag it as complete. kDownloadEfetuado is set only after those succeed. If the
        // authenticity step then throws, the catch overwrites it.
        data::GravarBaixado(q1, doc.id, l.data);
        data::Fechar(q1);
        // O XML também no banco, para os outros computadores do escritório.
        GuardarArquivoNoBanco(FDm, doc.empresa, doc.chave, destino);
        MarcarXmlCompleto(FDm, doc.id, Agora());
        l.download = kDownloadEfetuado;
        // Documento completo gravado: a autenticidade dele vai para a linha.
        RegistrarAutenticidade(FDm, q1, doc.empresa, doc.chave, destino);
    } catch (const std::exception& e) {
        // The file is already in the folder at this point. Only the database state is reported as
        // not updated.
        l.download =
            QStringLiteral("Documento colocado na pasta, mas o banco não foi atualizado: %1").arg(TextoDoErro(e));
    }
    return l;
}

// Runs all three phases synchronously on the calling thread, network included. Tomar is skipped
// internally when Preparar refused, and the `erro` check then chooses LinhaDeErro.
TLinhaResultado TServicoManifestacao::Manifesta(TFiscalNFe& nfe, int id, const QString& operacao, const QString& xJust,
                                                int empresa) {
    TDocumentoLote doc = Preparar(id, empresa);
    Tomar(doc, CodigoEventoDaOperacao(operacao));
    return doc.erro.isEmpty() ? Concluir(doc, RedeManifestacao(nfe, doc, operacao, xJust)) : LinhaDeErro(doc);
}

// Code 0 makes Tomar take the key as "download" and skip the registered-event lookup.
TLinhaResultado TServicoManifestacao::download(TFiscalNFe& nfe, int id, int empresa) {
    TDocumentoLote doc = Preparar(id, empresa);
    Tomar(doc, 0);
    return doc.erro.isEmpty() ? Concluir(doc, RedeDownload(nfe, doc)) : LinhaDeErro(doc);
}

TLinhaResultado TServicoManifestacao::ManifestaCTE(TFiscalCTe& cte, int id, const QString& xObs, int empresa) {
    // `cte` set to true, so only modelo 57 gets past Preparar.
    TDocumentoLote doc = Preparar(id, empresa, true);
    Tomar(doc, CodigoEventoDesacordo());
    return doc.erro.isEmpty() ? Concluir(doc, RedeDesacordo(cte, doc, xObs)) : LinhaDeErro(doc);
}

} // namespace quenvar::workspace
