// SPDX-License-Identifier: Apache-2.0
// Textos compostos do DANFE: informações complementares, linhas extras da descrição dos itens,
// situação do documento, protocolo e chave de contingência.
#pragma once

#include "documents/nfe/NFe.h"
#include "documents/reports/danfe/ConfiguracoesDANFE.h"

#include <QString>

namespace quenvar::documents::relatorios {

/// Texto de INFORMAÇÕES COMPLEMENTARES, na ordem do leiaute, com cada ";" já virado quebra de linha.
QString InformacoesComplementares(const nfe::TNFe& nfe, const TConfiguracoesDANFE& cfg);
/// Descrição do item: xProd e as linhas extras (infAdProd partido em ";", veículo, medicamento,
/// rastreio, arma, combustível).
QString DescricaoItem(const nfe::TDetItem& item, const TConfiguracoesDANFE& cfg);
/// Texto da coluna CST/CSOSN: vazio para item de ISSQN; origem + CSOSN no Simples Nacional;
/// origem + CST nos demais regimes.
QString CSTItem(const nfe::TDetItem& item, nfe::TpcnCRT crt);

/// Situação do documento para o DANFE.
struct TSituacaoDANFE {
    QString TextoStatus;     ///< no quadro da chave, em letras grandes (vazio: nenhum)
    QString Faixa;           ///< faixa de cancelada/denegada acima dos itens (vazio: não há)
    QString TituloProtocolo; ///< título do quadro do protocolo (vazio: oculto)
    QString ValorProtocolo;
    QString AvisoContingencia;  ///< primeira linha da faixa de contingência (vazio: não há)
    QString AvisoContingencia2; ///< segunda linha (entrada em contingência)
    bool LinhasConsulta = false;
    QString ChaveContingencia; ///< segunda barra (FS e FS-DA)
};
TSituacaoDANFE Situacao(const nfe::TNFe& nfe, const TConfiguracoesDANFE& cfg);

/// Chave de contingência (36 dígitos) do FS e do FS-DA: UF, tipo de emissão, CNPJ/CPF (14),
/// valor da nota em centavos (14), ICMS próprio e ICMS ST destacados (1 sim, 2 não), dia da
/// emissão e dígito verificador módulo 11.
QString GerarChaveContingencia(const nfe::TNFe& nfe);

/// Descrição da modalidade do frete pela versão do leiaute.
QString DescricaoModFrete(nfe::TpcnModalidadeFrete m, double versao);

} // namespace quenvar::documents::relatorios
