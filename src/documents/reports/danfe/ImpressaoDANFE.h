// SPDX-License-Identifier: Apache-2.0
// Impressão do DANFE: arquivos XML → documentos montados → prévia "DANFe", PDF ou imagens.
#pragma once

#include "documents/nfe/NotasFiscais.h"
#include "documents/reports/comum/Pagina.h"
#include "documents/reports/danfe/ConfiguracoesDANFE.h"

#include <QStringList>
#include <stdexcept>
#include <vector>

class QWidget;

namespace quenvar::documents::relatorios {

/// O componente do DANFE ligado à lista de NF-e (`NotasFiscais.DANFE`): as configurações do DANFE
/// e a impressão de um documento ou de todos os carregados.
class TFiscalNFeDANFeRL : public TConfiguracoesDANFE, public nfe::TDANFEVinculado {
public:
    /// Janela dona da prévia.
    QWidget* Pai = nullptr;

    /// Um documento de relatório por NF-e (ANFe, ou todas da lista, na ordem, quando nulo), cada
    /// um com a numeração das folhas desde 1 e o título da chave de acesso.
    std::vector<TDocumentoRelatorio> Montar(const nfe::TNotasFiscais& lista, const nfe::TNFe* ANFe) const;

    /// Prévia modal "DANFe" (com MostraPreview) ou impressão direta na impressora configurada;
    /// sem documento nenhum, nada acontece.
    void ImprimirDANFE(const nfe::TNotasFiscais& lista, const nfe::TNFe* ANFe) override;
};

/// Arquivo sem nenhuma NF-e.
class EArquivoSemNFe : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Lê cada arquivo (todas as NF-e de cada um, na ordem) e monta um DANFE por documento; a
/// numeração das folhas recomeça em cada documento. Lança EArquivoSemNFe ("Nenhuma NF-e
/// encontrada no arquivo: ...") e as falhas de leitura do arquivo ou do documento.
std::vector<TDocumentoRelatorio> MontarDANFEs(const QStringList& arquivosXml, const TConfiguracoesDANFE& cfg = {});

/// Grava o DANFE de todos os documentos dos arquivos num só PDF.
void GravarDANFEPDF(const QStringList& arquivosXml, const QString& caminhoPdf, const TConfiguracoesDANFE& cfg = {});

/// Carrega os arquivos e abre a prévia modal "DANFe" (Imprimir e "Salvar PDF", o padrão).
void VisualizarDANFE(QWidget* pai, const QStringList& arquivosXml);

} // namespace quenvar::documents::relatorios
