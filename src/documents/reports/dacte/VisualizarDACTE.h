// SPDX-License-Identifier: Apache-2.0
// Pontos de entrada do DACTE para a área de trabalho (prévia) e para o quenvar-cli (PDF, PNG).
#pragma once

#include "documents/reports/comum/Pagina.h"

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class QWidget;

namespace quenvar::documents::relatorios {

/// Carrega os CT-e dos arquivos e abre a prévia modal do DACTE. Sem nenhum CT-e nos arquivos:
/// std::runtime_error "Nenhum relatorio foi inicializado."; arquivo ilegível: a falha da carga.
void VisualizarDACTE(QWidget* pai, const QStringList& arquivosXml);

/// Arquivos sem nenhum CT-e (a mensagem tem uma linha por arquivo).
class EArquivoSemCTe : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Os documentos montados (um por CT-e, na ordem dos arquivos). Lança EArquivoSemCTe com uma
/// linha "Nenhum CT-e encontrado no arquivo: ..." por arquivo sem CT-e, e as falhas de leitura.
std::vector<TDocumentoRelatorio> MontarDACTEs(const QStringList& arquivosXml);

/// Grava o DACTE dos arquivos num PDF (todos os CT-e, um depois do outro).
void GravarPDFDACTE(const QStringList& arquivosXml, const QString& saida);

} // namespace quenvar::documents::relatorios
