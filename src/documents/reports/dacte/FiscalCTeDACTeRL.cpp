// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"

#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/dacte/MontadorDACTE.h"

#include <stdexcept>

namespace quenvar::documents::relatorios {

// As margens da configuração, as mesmas do DANFE (a direita fica com 5,1 mm).
TFiscalCTeDACTeRL::TFiscalCTeDACTeRL() {
    // Top, bottom and left margins come from the shared report setting. Only the right one is
    // fixed here. All four are in millimetres, since the montador converts each one with Mm.
    MargemSuperior = MargemRelatorios();
    MargemInferior = MargemRelatorios();
    MargemEsquerda = MargemRelatorios();
    MargemDireita = 5.1;
}

TDocumentoRelatorio MontarDACTE(const cte::TCTe& cte, const TFiscalCTeDACTEClass& conf) {
    // A fresh montador is built for each CT-e, so page list, FY and sheet rectangles never carry
    // over from one document to the next.
    return TMontadorDACTE(cte, conf).Montar();
}

std::vector<TDocumentoRelatorio> TFiscalCTeDACTeRL::Montar(const cte::TConhecimentos& lista,
                                                           const cte::TCTe* ACTe) const {
    std::vector<TDocumentoRelatorio> r;
    // A non-null ACTe wins: the list is ignored and exactly one document is built.
    if (ACTe)
        r.push_back(MontarDACTE(*ACTe, *this));
    else
        for (int i = 0; i < lista.Count(); ++i)
            r.push_back(MontarDACTE(lista.Items(i).CTe, *this));
    // This is reachable only with a null ACTe and an empty list.
    if (r.empty())
        throw std::runtime_error("Nenhum relatorio foi inicializado.");
    return r;
}

void TFiscalCTeDACTeRL::ImprimirDACTe(const cte::TConhecimentos& lista, const cte::TCTe* ACTe) {
    // Montar runs before the dialog is constructed, so if it throws, no window is created. exec
    // blocks until the modal preview is closed.
    TDialogoVisualizacao previa(Pai, QStringLiteral("DACTe"), Montar(lista, ACTe));
    previa.exec();
}

} // namespace quenvar::documents::relatorios
