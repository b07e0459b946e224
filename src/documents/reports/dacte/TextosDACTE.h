// SPDX-License-Identifier: Apache-2.0
// Regras de texto do DACTE (título, observações, mensagem de situação, quantidades da carga),
// separadas da geometria para que os testes as leiam direto.
#pragma once

#include "documents/cte/CTe.h"
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"

#include <QString>
#include <QStringList>
#include <string>

namespace quenvar::documents::relatorios {

/// "CT-e: " + número na máscara "000,000,000".
QString TituloDACTE(const cte::TCTe& c);
/// CFOP em quatro dígitos + " - " + natOp.
QString CFOPNatureza(const cte::TCTe& c);
/// Município + " - " + UF + " - " + código.
QString MunicipioPrestacao(const std::string& xMun, const std::string& UF, int cMun);
/// O participante que é o tomador do serviço (no CT-e OS, o grupo toma).
const cte::TParticipante& TomadorDoCTe(const cte::TCTe& c);

/// Texto do bloco de observações: xObs com "<BR>" (qualquer caixa, também escrito com
/// entidades) e ";" como quebras de linha, mais as linhas de contingência e de EPEC.
QString TextoObservacoes(const cte::TCTe& c, const TFiscalCTeDACTEClass& conf);
/// Mensagem de situação em letras grandes no bloco de observações (vazia quando não há).
QString MensagemSituacao(const cte::TCTe& c, const TFiscalCTeDACTEClass& conf);

/// As colunas de quantidade da carga: cada infQ numa coluna pela unidade e pela medida
/// (toneladas viram quilos). Várias entradas na mesma coluna saem uma por linha.
struct TQuantidadesCarga {
    QStringList PesoBruto, PesoBaseCalculo, PesoAferido, Cubagem, Volumes;
};
TQuantidadesCarga QuantidadesCarga(const cte::TCTe& c);

/// "USO EXCLUSIVO DO EMISSOR DO CT-E": cada ObsCont como xCampo + ": " + xTexto.
QString TextoUsoEmitente(const cte::TCTe& c);
/// "RESERVADO AO FISCO": infAdFisco (com "<BR>" como quebra) e cada ObsFisco.
QString TextoReservadoFisco(const cte::TCTe& c);

} // namespace quenvar::documents::relatorios
