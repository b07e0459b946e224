// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/LoteManifestacao.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace quenvar::workspace {

TLoteManifestacao::TLoteManifestacao(TServicoManifestacao& servico, dfe::TFiscalNFe& nfe, dfe::TFiscalCTe& cte,
                                     QObject* pai)
    : QObject(pai), FServico(servico), FNFe(nfe), FCTe(cte) {}

void TLoteManifestacao::Iniciar(TTipo tipo, const QList<int>& ids, const QString& texto, const QString& xJust) {
    if (FEmAndamento)
        return;
    FTipo = tipo;
    FIds = ids;
    FTexto = texto;
    FJust = xJust;
    FAtual = 0;
    FFeitos = 0;
    FCancelado = false;
    FEmAndamento = true;
    // O primeiro documento sai pelo laço de eventos: quem iniciou já pode ter mostrado o painel.
    QMetaObject::invokeMethod(this, &TLoteManifestacao::Proximo, Qt::QueuedConnection);
}

void TLoteManifestacao::Proximo() {
    if (FAtual >= FIds.size() || FCancelado) {
        FEmAndamento = false;
        Q_EMIT Terminado();
        return;
    }
    const int n = ++FAtual;
    Q_EMIT Progresso(n, static_cast<int>(FIds.size()));
    TDocumentoLote doc = FServico.Preparar(FIds[n - 1], 0, FTipo == TTipo::Desacordo);
    // A chave tomada para esta operação (os outros computadores esperam ou a recebem respondida).
    FServico.Tomar(doc, FTipo == TTipo::Download    ? 0
                        : FTipo == TTipo::Desacordo ? CodigoEventoDesacordo()
                                                    : CodigoEventoDaOperacao(FTexto));
    if (!doc.erro.isEmpty()) {
        ++FFeitos;
        Q_EMIT Documento(n, FServico.LinhaDeErro(doc));
        QMetaObject::invokeMethod(this, &TLoteManifestacao::Proximo, Qt::QueuedConnection);
        return;
    }
    // A rede na thread de trabalho; o observador é filho deste objeto, então um lote destruído
    // não recebe a volta.
    auto* observador = new QFutureWatcher<TRetornoRede>(this);
    connect(observador, &QFutureWatcher<TRetornoRede>::finished, this, [this, observador, doc, n] {
        const TRetornoRede rede = observador->result();
        observador->deleteLater();
        ++FFeitos;
        Q_EMIT Documento(n, FServico.Concluir(doc, rede));
        Proximo();
    });
    const TTipo tipo = FTipo;
    const QString texto = FTexto, xJust = FJust;
    observador->setFuture(QtConcurrent::run([this, doc, tipo, texto, xJust] {
        switch (tipo) {
        case TTipo::Manifestacao:
            return FServico.RedeManifestacao(FNFe, doc, texto, xJust);
        case TTipo::Download:
            return FServico.RedeDownload(FNFe, doc);
        case TTipo::Desacordo:
            break;
        }
        return FServico.RedeDesacordo(FCTe, doc, texto.isEmpty() ? kObsDesacordo : texto);
    }));
}

} // namespace quenvar::workspace
