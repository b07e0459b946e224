// SPDX-License-Identifier: Apache-2.0
// O componente do DACTE: configurações (as comuns dos relatórios e as do DACTE), montagem das
// páginas de cada CT-e e a impressão pela prévia modal.
#pragma once

#include "documents/cte/Conhecimentos.h"
#include "documents/reports/comum/ConfiguracoesRelatorio.h"
#include "documents/reports/comum/Pagina.h"

#include <QString>
#include <vector>

class QWidget;

namespace quenvar::documents::relatorios {

/// Onde fica o canhoto: no alto da página 1 (o do sistema) ou no rodapé dela.
enum TPosRecibo { prCabecalho, prRodape };
/// A4 retrato (o do sistema) ou A5 deitado: a mesma largura em meia altura, o resto segue nas
/// folhas seguintes.
enum TTamanhoPapel { tpA4, tpA5 };

/// Configurações do DACTE (valores deste sistema).
class TFiscalCTeDACTEClass : public TFiscalDFeReport, public cte::TDACTEVinculado {
public:
    cte::TpcnTipoImpressao TipoDACTE = cte::tiSemGeracao;
    TTamanhoPapel TamanhoPapel = tpA4;
    bool ImprimirHoraSaida = false;
    bool Cancelada = false;
    bool ExibeResumoCanhoto = false;
    bool EPECEnviado = false;
    bool ImprimeDescPorc = false;
    bool PrintDialog = true;
    TPosRecibo PosCanhoto = prCabecalho;
    QString Protocolo;

    cte::TpcnTipoImpressao TipoImpressao() const override { return TipoDACTE; }
};

/// O DACTE (margens 8, 8, 6 e 5,1 mm), em A4 retrato salvo outro TamanhoPapel.
class TFiscalCTeDACTeRL : public TFiscalCTeDACTEClass {
public:
    TFiscalCTeDACTeRL();

    /// Janela dona da prévia.
    QWidget* Pai = nullptr;

    /// Monta um documento de relatório por CT-e (ACTe, ou todos da lista quando nulo), com o
    /// título "CT-e: " + número na máscara "000,000,000". Lista vazia: std::runtime_error
    /// "Nenhum relatorio foi inicializado.".
    std::vector<TDocumentoRelatorio> Montar(const cte::TConhecimentos& lista, const cte::TCTe* ACTe) const;

    /// Abre a prévia modal com as páginas montadas.
    void ImprimirDACTe(const cte::TConhecimentos& lista, const cte::TCTe* ACTe) override;
};

/// As páginas de um CT-e (o passo de montagem, sem pintura).
TDocumentoRelatorio MontarDACTE(const cte::TCTe& cte, const TFiscalCTeDACTEClass& conf);

} // namespace quenvar::documents::relatorios
