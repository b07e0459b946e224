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

    // Com `exigirCTe`, cada arquivo sem CT-e é listado na falha (depois de ler todos), em vez de
    // ficar de fora em silêncio.
    TCargaDACTE(const QStringList& arquivos, bool exigirCTe) {
        Conhecimentos.DACTE = &DACTE;
        QStringList semCTe;
        for (const QString& a : arquivos) {
            const int antes = Conhecimentos.Count();
            Conhecimentos.LoadFromFile(a.toStdString());
            if (Conhecimentos.Count() == antes)
                semCTe << QStringLiteral("Nenhum CT-e encontrado no arquivo: ") + a;
        }
        if (exigirCTe && !semCTe.isEmpty())
            throw EArquivoSemCTe(semCTe.join(QLatin1Char('\n')).toStdString());
    }
};

} // namespace

void VisualizarDACTE(QWidget* pai, const QStringList& arquivosXml) {
    TCargaDACTE carga(arquivosXml, false);
    carga.DACTE.Pai = pai;
    carga.Conhecimentos.Imprimir();
}

std::vector<TDocumentoRelatorio> MontarDACTEs(const QStringList& arquivosXml) {
    const TCargaDACTE carga(arquivosXml, true);
    return carga.DACTE.Montar(carga.Conhecimentos, nullptr);
}

void GravarPDFDACTE(const QStringList& arquivosXml, const QString& saida) {
    GravarPDF(MontarDACTEs(arquivosXml), saida);
}

} // namespace quenvar::documents::relatorios
