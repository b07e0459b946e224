// SPDX-License-Identifier: Apache-2.0
// Configurações do DANFE retrato, com os valores deste sistema.
#pragma once

#include "documents/reports/comum/ConfiguracoesRelatorio.h"

#include <QString>

namespace quenvar::documents::relatorios {

/// Margem padrão do DANFE em milímetros (alto, baixo e esquerda; a direita fica com 5,1).
inline constexpr double CMargemPadraoDANFE = CMargemPadraoRelatorios;

enum class TImprimeDescAcrescItem { Sempre, Nunca, SeHouver };

/// Configurações do DANFE (TFiscalDFeDANFeReport, TFiscalNFeDANFEClass, TFiscalNFeDANFeRL).
struct TConfiguracoesDANFE : TFiscalDFeReport {
    /// Margens que uma impressora comum imprime (a borda que ela não alcança fica por volta de
    /// 4 mm): com 1 mm o canhoto e a última linha saíam cortados. Vêm da configuração
    /// (MargemRelatorios) e continuam ajustáveis em cada impressão.
    TConfiguracoesDANFE() {
        MargemSuperior = MargemRelatorios();
        MargemInferior = MargemRelatorios();
        MargemEsquerda = MargemRelatorios();
        MargemDireita = 5.1;
    }
    QString ProtocoloNFe;
    bool NFeCancelada = false;
    bool ImprimeTotalLiquido = false;
    bool ExibeTotalTributosItem = false;
    bool ImprimeCodigoEan = false;
    bool ImprimeInfContr = true;
    bool ImprimeNomeFantasia = false;
    bool QuebraLinhaEmDetalhamentos = true;
    bool ImprimeDetalhamentoEspecifico = true;
    TImprimeDescAcrescItem ImprimeDescAcrescItem = TImprimeDescAcrescItem::Sempre;
    bool ExibeCampoFatura = true;
    bool ExibeDadosISSQN = false;
    bool ExibeDadosDocReferenciados = true;
    bool ExibeDadosInscricaoSuframa = true;
    bool ExpandirDadosAdicionaisAuto = false;
    int LarguraCodProd = 54; ///< unidades de página (1/96")
    int AltLinhaComun = 30;
    int EspacoEntreProdutos = 7;
    bool AlternaCoresProdutos = false;
    unsigned CorDestaqueProdutos = 0xE5E5E5;
    QString FonteNome = QStringLiteral("Times New Roman");
    int TamanhoFonteRazaoSocial = 8;
    int TamanhoFonteEndereco = 7; ///< 0 vale 7
    int TamanhoFonteDemaisCampos = 8;
    int TamanhoFonteInfComplementares = 8;
    QString Marcadagua; ///< arquivo da imagem de marca d'água; vazio ou inexistente: sem marca
    bool LogoEmCima = false;
    bool ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = false;
};

} // namespace quenvar::documents::relatorios
