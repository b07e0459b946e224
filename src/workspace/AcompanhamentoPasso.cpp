// SPDX-License-Identifier: Apache-2.0
#include "workspace/AcompanhamentoPasso.h"

#include "comum/Dialogos.h"
#include "data/CienciaAutomatica.h"
#include "data/ComandoRepetido.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/Transacao.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/nfe/FiscalNFe.h"
#include "workspace/EventosDocumento.h"
#include "workspace/Prazos.h"
#include "workspace/manifestacao/CotaConsultas.h"
#include "workspace/manifestacao/Manifestacao.h"
#include "workspace/manifestacao/PrazosManifestacao.h"

#include <QSqlQuery>
#include <exception>
#include <map>
#include <optional>
#include <spdlog/spdlog.h>

namespace quenvar::workspace {

namespace {

using data::Executar;
using data::Fechar;

const QString kTitulo = QStringLiteral("Quenvar");

QString DeStd(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

/// O que a varredura gravou da chave para a empresa.
struct TLinhaChave {
    int id = 0;
    QString modelo, situacao;
    QDateTime autorizacao, resumo, ciencia, conclusao;
};

std::optional<TLinhaChave> LerLinhaDe(QSqlQuery& q) {
    std::optional<TLinhaChave> l;
    if (q.next()) {
        const auto dataHora = [&](int i) { return q.value(i).isNull() ? QDateTime() : q.value(i).toDateTime(); };
        l = TLinhaChave{q.value(0).toInt(),
                        q.value(1).toString().trimmed(),
                        q.value(2).toString().trimmed(),
                        dataHora(3),
                        dataHora(4),
                        dataHora(5),
                        dataHora(6)};
    }
    return l;
}

std::optional<TLinhaChave> LerLinha(data::TdmConexao& dm, int empresa, const QString& chave) {
    auto& q = dm.FDQuery2();
    data::SelecionarDatasDaChave(q, empresa, chave);
    auto l = LerLinhaDe(q);
    Fechar(q);
    return l;
}

bool Registrado(int cStat) {
    return cStat == 135 || cStat == 136 || cStat == 573;
}

} // namespace

TAcompanhamentoPasso::TAcompanhamentoPasso(data::TdmConexao& dm, app::IDialogos& dialogos, IRelogio& relogio,
                                           IExecucao& execucao, QWidget* janela)
    : FDm(dm), FDialogos(dialogos), FRelogio(relogio), FExecucao(execucao), FJanela(janela) {}

void TAcompanhamentoPasso::Avisar(const QString& texto) {
    FAvisos << texto;
    spdlog::warn("{}", texto.toStdString());
    FDialogos.Mensagem(FJanela, kTitulo, texto);
}

void TAcompanhamentoPasso::Registrar(int empresa, const dfe::TRetDistDFeInt& resposta, const QStringList& inseridas) {
    const QDateTime agora = FRelogio.Agora();
    // A resposta inteira numa transação: com uma confirmação (e uma escrita forçada no disco) por
    // comando, acompanhar os 50 documentos de uma resposta custava mais CPU que pedi-los. Sem ela (o
    // banco recusou), cada comando se confirma sozinho, como antes. Os avisos saem depois da
    // confirmação: uma caixa na tela não segura as linhas presas para os outros computadores.
    std::optional<data::TTransacao> transacao;
    try {
        transacao.emplace(FDm.Conexao());
    } catch (const data::TErroBanco& erro) {
        spdlog::warn("acompanhamento sem transação: {}", erro.Texto().toStdString());
    }
    QStringList avisos;
    // Os comandos repetidos a cada documento, preparados uma vez para a resposta.
    data::TComandoRepetido ler(FDm.Conexao(), data::ComandoDatasDaChave(), transacao.has_value());
    // As duas datas numa atualização só (cada atualização é uma versão nova da linha): o que já está
    // preenchido fica como está.
    data::TComandoRepetido gravarDatas(FDm.Conexao(), data::ComandoGravarDatasDaChave(), transacao.has_value());
    for (const auto& doc : resposta.docZip) {
        try {
            if (!doc.resDFe.chDFe.empty()) {
                const QString chave = DeStd(doc.resDFe.chDFe);
                const std::map<QString, QVariant> chaveEmpresa{{QStringLiteral("pChave"), chave},
                                                               {QStringLiteral("pEmpresa"), empresa}};
                const auto linha = LerLinhaDe(ler.Executar(chaveEmpresa));
                ler.Terminar();
                if (!linha)
                    continue; // a varredura não gravou (e já disse por quê)
                QVariant autorizacao(QMetaType(QMetaType::QDateTime));
                QVariant resumo(QMetaType(QMetaType::QDateTime));
                if (!linha->autorizacao.isValid()) {
                    if (const QDateTime dh = ParaQDateTime(doc.resDFe.dhRecbto); dh.isValid())
                        autorizacao = dh;
                    else
                        avisos << (QStringLiteral("O documento %1 (NSU %2) veio sem a data de autorização: os prazos "
                                                  "de manifestação dele não podem ser calculados e a linha mostra "
                                                  "\"Sem data de autorização\".")
                                       .arg(chave, DeStd(doc.NSU)));
                }
                // A varredura grava as linhas novas já com a data do resumo: nova é a que ela acabou de
                // inserir ou a que ainda não tinha resumo (gravada pela chave, por exemplo).
                if ((!linha->resumo.isValid() || inseridas.contains(chave)) && doc.schema == dfe::schresNFe)
                    FResumosNovos << chave;
                if (!linha->resumo.isValid())
                    resumo = agora;
                if (!autorizacao.isNull() || !resumo.isNull()) {
                    auto p = chaveEmpresa;
                    p[QStringLiteral("pAutorizacao")] = autorizacao;
                    p[QStringLiteral("pResumo")] = resumo;
                    gravarDatas.Executar(p);
                    gravarDatas.Terminar();
                }
                if (linha->situacao == u"M")
                    MarcarXmlCompleto(FDm, linha->id, agora);
                continue;
            }
            TEventoChave e;
            if (!doc.resEvento.chDFe.empty()) {
                const auto& r = doc.resEvento;
                e.chave = DeStd(r.chDFe);
                e.tpEvento = DeStd(r.tpEvento);
                e.nSeqEvento = r.nSeqEvento;
                e.xEvento = DeStd(r.xEvento);
                e.autor = DeStd(r.CNPJCPF);
                e.dhEvento = ParaQDateTime(r.dhEvento);
                e.dhRegistro = ParaQDateTime(r.dhRecbto);
                e.nProt = DeStd(r.nProt);
            } else if (!doc.procEvento.chDFe.empty()) {
                const auto& p = doc.procEvento;
                const int cStat = p.RetInfEvento.cStat;
                // Só o que a autoridade registrou (vinculado ou não, ou cancelamento fora de prazo).
                if (cStat != 0 && cStat != 135 && cStat != 136 && cStat != 155)
                    continue;
                e.chave = DeStd(p.chDFe);
                e.tpEvento = DeStd(p.tpEvento);
                e.nSeqEvento = p.nSeqEvento;
                e.xEvento = DeStd(p.RetInfEvento.xEvento);
                e.autor = DeStd(p.CNPJ);
                e.dhEvento = ParaQDateTime(p.dhEvento);
                e.dhRegistro = ParaQDateTime(p.RetInfEvento.dhRegEvento);
                e.nProt = DeStd(p.RetInfEvento.nProt);
            } else {
                continue;
            }
            // Código que o programa não conhece: nada a guardar com sentido.
            if (e.tpEvento.size() != 6 || e.tpEvento.startsWith(QLatin1Char('-')))
                continue;
            if (e.nSeqEvento <= 0)
                e.nSeqEvento = 1;
            if (!RegistrarEvento(FDm, empresa, e))
                avisos << (QStringLiteral(
                               "O evento %1 (%2) da chave %3 chegou pela distribuição, mas essa chave não está "
                               "gravada para esta empresa: ficou no histórico e nenhuma linha foi marcada.")
                               .arg(NomeTipoEvento(e.tpEvento, e.xEvento), e.tpEvento, e.chave));
        } catch (const std::exception& erro) {
            avisos << (QStringLiteral("Não foi possível guardar o acompanhamento do documento do NSU %1: %2")
                           .arg(DeStd(doc.NSU), QString::fromUtf8(erro.what())));
        }
    }
    if (transacao) {
        try {
            transacao->Confirmar();
        } catch (const data::TErroBanco& erro) {
            avisos << QStringLiteral("Não foi possível guardar o acompanhamento dos documentos desta resposta: %1")
                          .arg(erro.Texto());
        }
    }
    for (const QString& texto : avisos)
        Avisar(texto);
}

void TAcompanhamentoPasso::Concluir(int empresa) {
    for (auto parte : {&TAcompanhamentoPasso::CienciaAutomatica, &TAcompanhamentoPasso::DownloadAutomatico,
                       &TAcompanhamentoPasso::EscreverVencendo}) {
        try {
            (this->*parte)(empresa);
        } catch (const std::exception& erro) {
            Avisar(QStringLiteral("Ocorreu um erro ao acompanhar os documentos da empresa %1!\rErro:\r%2")
                       .arg(empresa)
                       .arg(QString::fromUtf8(erro.what())));
        }
    }
}

void TAcompanhamentoPasso::CienciaAutomatica(int empresa) {
    if (FResumosNovos.isEmpty() || !data::LerCienciaAutomatica(FDm, empresa))
        return;
    const auto relogio = [this] { return FRelogio.Agora(); };
    TCotaConsultas cota(FDm.Conexao(), TCotaConsultas::LimitePadrao, relogio);
    TServicoManifestacao servico(FDm, cota, relogio);
    for (const QString& chave : FResumosNovos) {
        const auto linha = LerLinha(FDm, empresa, chave);
        const QDateTime agora = FRelogio.Agora();
        // Só NF-e (a NFC-e não tem manifestação do destinatário), sem manifestação ainda e dentro
        // dos 10 dias; sem a data de autorização não se sabe o limite, e nada sai.
        if (!linha || linha->modelo != u"55" || linha->ciencia.isValid() || linha->conclusao.isValid() ||
            !linha->autorizacao.isValid() || agora > LimiteCiencia(linha->autorizacao))
            continue;
        const TDocumentoLote doc = servico.Preparar(linha->id, empresa);
        if (!doc.erro.isEmpty()) {
            Avisar(QStringLiteral("A Ciência automática da NF-e %1 não foi enviada: %2").arg(chave, doc.erro));
            continue;
        }
        TRetornoRede rede;
        FExecucao.Executar(QStringLiteral("Enviando a Ciência da Emissão..."), [&] {
            rede = servico.RedeManifestacao(FDm.FiscalNFe1(), doc, QStringLiteral("teManifDestCiencia"), {}, false);
        });
        servico.Concluir(doc, rede);
        if (!Registrado(rede.cStatEvento))
            Avisar(QStringLiteral("A Ciência automática da NF-e %1 não foi registrada: %2")
                       .arg(chave, rede.erroEvento.isEmpty() ? rede.manifestacao : rede.erroEvento));
    }
}

void TAcompanhamentoPasso::DownloadAutomatico(int empresa) {
    const QDateTime agora = FRelogio.Agora();
    const QDateTime corte = agora.addSecs(-qint64(FHorasEspera) * 3600);
    std::vector<int> ids;
    auto& q = FDm.FDQuery2();
    data::SelecionarEsperandoDownload(q, empresa, corte, kDownloadsAutomaticosPorPasso);
    while (q.next())
        ids.push_back(q.value(0).toInt());
    Fechar(q);
    if (ids.empty())
        return;
    const auto relogio = [this] { return FRelogio.Agora(); };
    // A cota das consultas pela chave é a mesma do download manual e da manifestação.
    TCotaConsultas cota(FDm.Conexao(), TCotaConsultas::LimitePadrao, relogio);
    TServicoManifestacao servico(FDm, cota, relogio);
    for (const int id : ids) {
        const TDocumentoLote doc = servico.Preparar(id, empresa);
        if (!doc.erro.isEmpty())
            continue;
        data::GravarTentativaDownload(FDm.FDQuery2(), id, agora);
        Fechar(FDm.FDQuery2());
        TRetornoRede rede;
        FExecucao.Executar(QStringLiteral("Pedindo o XML completo pela chave..."),
                           [&] { rede = servico.RedeDownload(FDm.FiscalNFe1(), doc); });
        const TLinhaResultado l = servico.Concluir(doc, rede);
        spdlog::info("XML completo da chave {} pedido depois da espera: {}", doc.chave.toStdString(),
                     l.download.toStdString());
        // Sem resposta, cota gasta ou consumo indevido: os outros esperam o próximo passo.
        if (rede.cStatDist != 137 && rede.cStatDist != 138)
            break;
    }
}

void TAcompanhamentoPasso::EscreverVencendo(int empresa) {
    FDm.EscreverStatus(kPainelPrazos, TextoVencendo(ContarVencendo(FDm, empresa, kDiasAvisoPadrao, FRelogio.Agora()),
                                                    kDiasAvisoPadrao));
}

} // namespace quenvar::workspace
