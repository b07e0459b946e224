// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include "documents/nfe/NotasFiscais.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/danfe/DanfeRetrato.h"

namespace quenvar::documents::relatorios {

std::vector<TDocumentoRelatorio> MontarDANFEs(const QStringList& arquivosXml, const TConfiguracoesDANFE& cfg) {
    std::vector<TDocumentoRelatorio> docs;
    for (const QString& arquivo : arquivosXml) {
        nfe::TNotasFiscais lista;
        if (!lista.LoadFromFile(arquivo.toStdString()))
            throw EArquivoSemNFe("Nenhuma NF-e encontrada no arquivo: " + arquivo.toStdString());
        for (int i = 0; i < lista.Count(); ++i)
            docs.push_back(MontarDANFE(lista.Items(i).NFe, cfg));
    }
    return docs;
}

void GravarDANFEPDF(const QStringList& arquivosXml, const QString& caminhoPdf, const TConfiguracoesDANFE& cfg) {
    GravarPDF(MontarDANFEs(arquivosXml, cfg), caminhoPdf);
}

void VisualizarDANFE(QWidget* pai, const QStringList& arquivosXml) {
    const TConfiguracoesDANFE cfg;
    TDialogoVisualizacao dialogo(pai, QStringLiteral("DANFe"), MontarDANFEs(arquivosXml, cfg));
    dialogo.exec();
}

} // namespace quenvar::documents::relatorios
