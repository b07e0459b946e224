// SPDX-License-Identifier: Apache-2.0
// Configurações comuns dos relatórios fiscais (DANFE e DACTE), com os valores deste sistema.
#pragma once

#include <QImage>
#include <QString>

namespace quenvar::documents::relatorios {

/// Texto de sistema do rodapé dos relatórios.
inline const QString CSistemaQuenvar = QStringLiteral("Quenvar");

struct TExpandeLogoMarcaConfig {
    int Altura = 0, Esquerda = 0, Topo = 0, Largura = 0;
    bool Dimensionar = false;
    bool Esticar = true;
};

struct TCasasDecimais {
    int qCom = 2;
    int vUnCom = 2;
    QString MaskqCom = QStringLiteral(",0.00");
    QString MaskvUnCom = QStringLiteral(",0.00");
};

/// Configurações de TFiscalDFeReport. Os padrões são os do componente; cada relatório ajusta as
/// margens que usa.
struct TFiscalDFeReport {
    bool MostraPreview = true;
    bool MostraSetup = false;
    bool MostraStatus = true;
    int NumCopias = 1;
    QString Impressora;
    QString Logo; ///< caminho de arquivo ou os dados da imagem; vazio: sem logo
    QString Sistema = CSistemaQuenvar;
    QString Usuario, Site, Email;
    double MargemSuperior = 8, MargemInferior = 8, MargemEsquerda = 6, MargemDireita = 5.1; ///< mm
    bool ExpandeLogoMarca = false;
    TExpandeLogoMarcaConfig ExpandeLogoMarcaConfig;
    bool AlterarEscalaPadrao = false;
    int NovaEscala = 96;
    bool FormularioContinuo = false;
    TCasasDecimais CasasDecimais;

    /// A imagem do Logo: um arquivo existente, senão o texto tomado como dados da imagem;
    /// imagem nula quando vazio ou ilegível (logo ignorado, sem erro).
    QImage CarregarLogo() const;
};

} // namespace quenvar::documents::relatorios
