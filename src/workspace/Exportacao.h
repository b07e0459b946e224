// SPDX-License-Identifier: Apache-2.0
// Exportação para o contador: um ZIP com os XML como recebidos (pastas por CNPJ e mês, nomes pela
// chave), opcionalmente o DANFE/DACTE de cada um em PDF, e um índice CSV. Escrito aos poucos (a
// memória não cresce com a quantidade) e de uma vez: o arquivo só aparece completo.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace quenvar::data {
class TdmConexao;
class TConsultaLista;
} // namespace quenvar::data

namespace quenvar::workspace {

/// Uma linha da tabela xml a exportar.
struct TDocumentoExportacao {
    int id = 0;
    QString chave, modelo, numero, emitente, emitenteCNPJ, destinatario, destinatarioCNPJ;
    QDate emissao;
    double valor = 0;
    QString situacao;     ///< cStat: "Autorizado", "Cancelado"...
    QString manifestacao; ///< "Manifestada" ou "Pendente"
    QString assinatura;   ///< "Válida", "Inválida"...
    QString motivoAssinatura;
    std::filesystem::path arquivo; ///< XML na pasta da empresa
    bool completo = true;          ///< falso: linha só com o resumo (não há XML a exportar)
    bool cte() const { return modelo == u"57" || modelo == u"67"; }
};

/// Gera o PDF (DANFE ou DACTE) do arquivo XML. Chamado de várias threads ao mesmo tempo; lança
/// std::exception com a mensagem em pt-BR.
using TGeradorPDF = std::function<QByteArray(const QString& arquivoXml, bool cte)>;

struct TOpcoesExportacao {
    TGeradorPDF gerador; ///< vazio: sem PDFs
    int threads = 0;     ///< 0: um por núcleo
    /// Chamado na thread da exportação: (documentos feitos, total). Na gravação final do ZIP,
    /// feitos == total.
    std::function<void(int, int)> progresso;
    /// Consultado durante toda a exportação; verdadeiro: para, e nada fica no destino.
    std::function<bool()> cancelado;
};

struct TResultadoExportacao {
    int documentos = 0; ///< linhas no índice
    int xmls = 0;
    int pdfs = 0;
    QStringList avisos; ///< arquivos ausentes, PDFs que não puderam ser gerados
};

/// A exportação foi cancelada: nada ficou no destino.
class EExportacaoCancelada : public std::runtime_error {
public:
    EExportacaoCancelada() : std::runtime_error("Exportação cancelada.") {}
};

/// Grava o ZIP. Lança std::runtime_error (pt-BR) se não houver documento ou o destino não puder
/// ser gravado (pasta ausente, sem permissão, disco cheio) e EExportacaoCancelada; nos dois casos
/// o destino fica como estava. Pode rodar fora da thread da janela (não usa o banco).
TResultadoExportacao ExportarZip(const std::vector<TDocumentoExportacao>& documentos,
                                 const std::filesystem::path& destino, const TOpcoesExportacao& opcoes);

/// Nome do arquivo dentro do ZIP: "CNPJ/AAAA-MM/chave-nfe.xml" (ou "-cte.xml"; "sem-data" sem emissão).
QString CaminhoNoZip(const TDocumentoExportacao& d, const QString& sufixo);

/// Os documentos da empresa emitidos no período (NF-e e NFC-e; com `cte`, também CT-e), em ordem
/// de emissão. Lança TErroBanco.
std::vector<TDocumentoExportacao> DocumentosDoPeriodo(data::TdmConexao& dm, int empresa, const QDate& de,
                                                      const QDate& ate, bool cte);
/// Os documentos de uma lista da área de trabalho: as linhas marcadas, ou todas as do filtro
/// atual quando nenhuma está marcada. Lança TErroBanco.
std::vector<TDocumentoExportacao> DocumentosDaLista(data::TdmConexao& dm, int empresa,
                                                    const data::TConsultaLista& lista);

} // namespace quenvar::workspace
