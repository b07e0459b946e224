// SPDX-License-Identifier: Apache-2.0
// Uso interno do DACTE: o montador que percorre os blocos de cima para baixo, abrindo página
// nova quando um bloco não cabe. Cada grupo de blocos mora no seu arquivo.
#pragma once

#include "documents/cte/CTe.h"
#include "documents/reports/comum/Fonte.h"
#include "documents/reports/comum/Pagina.h"
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace quenvar::documents::relatorios {

/// Um documento originário como impresso: tipo, emitente (ou título da chave) e documento.
struct TDocOriginario {
    QString Tipo, Emitente, Documento;
};

/// A lista dos documentos originários na ordem do bloco (NF, NF-e, outros, anteriores).
std::vector<TDocOriginario> DocumentosOriginarios(const cte::TCTe& cte);

class TMontadorDACTE {
public:
    TMontadorDACTE(const cte::TCTe& cte, const TFiscalCTeDACTEClass& conf);
    TDocumentoRelatorio Montar();

    // Medidas (unidades de 1/96 pol.).
    static constexpr double CAltLinha = 24; // caixa de campo (título + valor)
    static constexpr double CAltFaixa = 11; // faixa de título de bloco
    static constexpr double CLinhaDoc = 11; // linha dos documentos originários
    static constexpr size_t CLinhasDocPagina1 = 8;
    static constexpr double CAltRecibo = 52, CAltReciboAereo = 72; // sem o corte
    static constexpr double CAltCorte = 8;                         // a linha de corte e as folgas

private:
    // Blocos (na ordem da página).
    /// O canhoto (o aéreo no modal aéreo): no alto, com o corte embaixo, ou no rodapé da
    /// página 1, com o corte em cima e o corpo da página terminando antes dele.
    void Canhoto(bool rodape);
    void CanhotoRodape();
    void Recibo();
    void ReciboAereo();
    void Cabecalho();
    void Participantes();
    void ParticipantesOS();
    void Carga();
    void Complemento();
    void ProdutosPerigosos();
    void PrestacaoServicoOS();
    void ValorPrestacao();
    void DocumentosPagina1();
    void AnuladoSubstituido();
    void FluxoCarga();
    void Observacoes();
    void VeiculosNovos();
    void Seguradora();
    void Rodoviario();
    void RodoviarioLotacao();
    /// Dados do modal rodoviário do CT-e OS (TAF, registro estadual, veículo).
    void RodoviarioOS();
    void Aereo();
    void Aquaviario();
    void UsoExclusivo();
    void Sistema();
    void DocumentosContinuacao();
    void Folhas();

    // Apoio.
    TPagina& Pag() { return FPaginas.back(); }
    /// Garante `altura` livre na página; senão abre uma nova (com a identificação do CT-e).
    void Reservar(double altura);
    void NovaPagina();
    QRectF Area(double x, double largura, double altura) const { return {FX0 + x, FY, largura, altura}; }
    void Caixa(double x, double largura, double altura, const QString& titulo, const QString& conteudo,
               Qt::Alignment alinhamento = Qt::AlignLeft);
    void FaixaTitulo(const QString& titulo);
    /// Caixa com título e linhas de texto livres (quebra pela largura) de altura dada.
    void CaixaTexto(double x, double largura, double altura, const QString& titulo, const QString& texto,
                    const TFonte& fonte);
    /// Caixa da largura toda com título e linhas já quebradas (nomeadas "observacoes").
    void CaixaLinhas(double altura, const QString& titulo, const QStringList& linhas, const TFonte& fonte);
    /// Altura que um texto quebrado ocupa na largura.
    double AlturaTexto(const QString& texto, const TFonte& fonte, double largura) const;
    void LinhasDocumentos(const std::vector<TDocOriginario>& docs, size_t de, size_t ate);
    void CabecalhoDocumentos(const QString& titulo);

    const cte::TCTe& C;
    const TFiscalCTeDACTEClass& FConf;
    QSizeF FTamanhoPagina;
    std::vector<TPagina> FPaginas;
    std::vector<TDocOriginario> FDocs;
    size_t FDocsImpressos = 0;
    std::vector<QRectF> FFolhas; // onde vai "FOLHA" de cada página
    double FX0 = 0, FY = 0, FLargura = 0, FTopo = 0, FFundo = 0;
    bool FOS = false;
    TFonte FTitulo, FValor, FValorNegrito, FPequena;
};

} // namespace quenvar::documents::relatorios
