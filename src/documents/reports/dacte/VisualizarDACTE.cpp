// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/dacte/VisualizarDACTE.h"

#include "dfe/cte/FiscalCTe.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"

namespace quenvar::documents::relatorios {

namespace {

// O componente do CT-e com a lista carregada e o DACTE ligado, como na área de trabalho.
struct TCargaDACTE {
    dfe::TFiscalCTe Componente;
    cte::TConhecimentos Conhecimentos{&Componente};
    TFiscalCTeDACTeRL DACTE;

    explicit TCargaDACTE(const QStringList& arquivos) {
        Conhecimentos.DACTE = &DACTE;
        for (const QString& a : arquivos)
            Conhecimentos.LoadFromFile(a.toStdString());
    }
};

} // namespace

void VisualizarDACTE(QWidget* pai, const QStringList& arquivosXml) {
    TCargaDACTE carga(arquivosXml);
    carga.DACTE.Pai = pai;
    carga.Conhecimentos.Imprimir();
}

std::vector<TDocumentoRelatorio> MontarDACTEs(const QStringList& arquivosXml) {
    TCargaDACTE carga(arquivosXml);
    return carga.DACTE.Montar(carga.Conhecimentos, nullptr);
}

void GravarPDFDACTE(const QStringList& arquivosXml, const QString& saida) {
    GravarPDF(MontarDACTEs(arquivosXml), saida);
}

} // namespace quenvar::documents::relatorios
