// SPDX-License-Identifier: Apache-2.0
// Configurações comuns dos relatórios fiscais (DANFE e DACTE), com os valores deste sistema.
#pragma once

#include <QImage>
#include <QString>

namespace quenvar::documents::relatorios {

/// Margem dos relatórios fiscais (alto, baixo e esquerda do DANFE e do DACTE), em milímetros: a
/// borda que uma impressora comum não alcança fica por volta de 4 mm. Abaixo do mínimo a
/// impressora corta o canhoto e a última linha; acima do máximo os quadros não cabem na folha.
inline constexpr double CMargemPadraoRelatorios = 4.0;
inline constexpr double CMargemMinimaRelatorios = 3.5;
inline constexpr double CMargemMaximaRelatorios = 10.0;

/// Mensagem em pt-BR quando a margem não serve ao leiaute; vazia quando serve.
QString ProblemaMargemRelatorios(double mm);
/// A margem de todos os relatórios montados daqui em diante (o config.ini, lido pelo programa e
/// pelo quenvar-cli). Lança std::invalid_argument com a mensagem de ProblemaMargemRelatorios.
void DefinirMargemRelatorios(double mm);
/// A margem em vigor (CMargemPadraoRelatorios até alguém definir outra).
double MargemRelatorios();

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
