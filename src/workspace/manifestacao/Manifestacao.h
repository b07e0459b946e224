// SPDX-License-Identifier: Apache-2.0
// Os passos por documento da manifestação do destinatário (Manifesta), do download pela chave
// (download) e do desacordo do CT-e (ManifestaCTE), usados pela janela e pelo quenvar-cli.
#pragma once

#include "workspace/manifestacao/CotaConsultas.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>

namespace quenvar::data {
class TdmConexao;
}
namespace quenvar::dfe {
class TFiscalNFe;
class TFiscalCTe;
} // namespace quenvar::dfe

namespace quenvar::workspace {

/// Texto da coluna de download quando o documento foi colocado na pasta da empresa.
inline const QString kDownloadEfetuado = QStringLiteral("Download Efetuado");
/// Observação fixa do desacordo do CT-e.
inline const QString kObsDesacordo = QStringLiteral("Prestação de serviço em Desacordo");

/// O que um documento precisa para o passo, lido do banco antes de qualquer tráfego (thread da
/// interface). Com `erro` preenchido o documento não segue: nada é assinado nem enviado.
struct TDocumentoLote {
    int id = 0;
    QString chave;  ///< chaveNFe aparada
    QString modelo; ///< "55", "65", "57"
    int empresa = 0;
    QString CNPJ; ///< destCNPJ aparado
    QString UF;
    QString numserie;
    QString senha; ///< em claro, só enquanto o passo dura
    QString pasta; ///< pasta de documentos da empresa como cadastrada
    QString erro;
    // Coordenação com os outros computadores (Tomar).
    QString tomada;          ///< operação para a qual este programa tomou a chave; vazio se nenhuma
    int codigoEvento = 0;    ///< evento da operação (seis dígitos); 0 no download
    int cStatRegistrado = 0; ///< o evento já aceito pela autoridade, por qualquer computador; 0 se não
    QString xMotivoRegistrado;
    bool baixado = false;          ///< documento já baixado, com o XML no banco: nada é pedido pela chave
    QDateTime autorizacao;         ///< da linha (inválida se não veio); decide os prazos
    QMap<QString, int> sequencias; ///< tipo de evento → maior sequência já registrada
};

/// O que a rede devolveu para um documento (thread de trabalho).
struct TRetornoRede {
    QString manifestacao;          ///< xMotivo do evento; vazio quando o evento falhou
    QString erroEvento;            ///< mensagem da falha do evento (vazia se não houve)
    int cStatEvento = 0;           ///< cStat do evento na resposta (0 sem resposta)
    int cStatDist = 0;             ///< cStat da consulta pela chave (0 sem resposta)
    QString motivoDist;            ///< xMotivo da consulta, ou o texto que a substitui (cota, falha)
    std::filesystem::path arquivo; ///< o documento completo na pasta de salvamento, com 138
    QString tpEvento;              ///< o evento enviado (seis dígitos) e a sua sequência
    int nSeqEvento = 0;
    QString nProt; ///< protocolo do registro
    QDateTime dhRegEvento;
};

/// Uma linha da grade de resultados.
struct TLinhaResultado {
    QString data; ///< "dd/MM/yy"
    QString chave;
    QString manifestacao;
    QString download;
    QString erroEvento;    ///< para a caixa "Ocorreu um erro ao manifestar o XML!" (não vai à grade)
    bool recusado = false; ///< o documento não seguiu (banco, empresa, chave): nada foi enviado
    int cStatEvento = 0;   ///< cStat do evento (0 sem evento ou sem resposta)
};

/// Texto da coluna de download quando a autoridade entregou só o resumo: sem a Ciência da Emissão
/// (ou outra manifestação) registrada, o XML completo não é liberado.
inline const QString kSemCiencia =
    QStringLiteral("Só o resumo foi entregue: registre a Ciência da Emissão e faça o download de novo");

/// As operações de manifestação dos botões, pelo texto que a janela passa ("teManifDestCiencia"...).
/// Qualquer outro texto é a confirmação da operação.
int TipoEventoDaOperacao(const QString& operacao);
/// O código de seis dígitos do evento da operação (210210...).
int CodigoEventoDaOperacao(const QString& operacao);
/// O código do desacordo do CT-e (610110).
int CodigoEventoDesacordo();
/// Texto da operação do comando de linha (ciencia, confirmacao, desconhecimento, naorealizada);
/// vazio quando não é nenhum deles.
QString OperacaoDoTipoCli(const QString& tipo);
/// A justificativa da operação não realizada: de 15 a 255 caracteres (o que o esquema exige).
bool JustificativaValida(const QString& xJust);

/// O lote das manifestações: as NF-e e NFC-e marcadas da empresa, na ordem que o banco devolve
/// (FDQuery3). Lança TErroBanco.
QList<int> NFeMarcadas(data::TdmConexao& dm, int empresa);
/// O lote do desacordo: os CT-e marcados da empresa, pelo banco (não só as linhas já trazidas
/// para a lista). Lança TErroBanco.
QList<int> CTeMarcadas(data::TdmConexao& dm, int empresa);
/// As chaves de acesso das linhas `ids`, na mesma ordem (para a confirmação). Lança TErroBanco.
QStringList ChavesDasLinhas(data::TdmConexao& dm, const QList<int>& ids);
/// O texto do painel de pendências da barra de status: linhas "P" de todas as empresas e
/// modelos + " XMLs Pendentes". Lança TErroBanco.
QString TextoPendentes(data::TdmConexao& dm);

/// Os passos por documento. Cada um é feito em três fases: Preparar (banco), a parte de rede
/// (thread de trabalho: nada de banco nem de janela) e Concluir (arquivo e banco); as formas
/// Manifesta, download e ManifestaCTE fazem as três em sequência.
class TServicoManifestacao {
public:
    using TRelogio = std::function<QDateTime()>;

    TServicoManifestacao(data::TdmConexao& dm, TCotaConsultas& cota, TRelogio relogio = {});

    /// Lê a linha `id` de xml e a empresa do seu destCNPJ. Com `empresa` acima de 0, a linha tem de
    /// ser dessa empresa; o modelo tem de ser 55/65 (ou 57 com `cte`). Confere a chave (tamanho e
    /// dígito verificador). Nunca lança: o motivo de não seguir fica em `erro`.
    TDocumentoLote Preparar(int id, int empresa = 0, bool cte = false);
    /// Depois de Preparar, antes da rede: toma a chave para o evento `codigoEvento` (0 = download) e
    /// lê o que os outros computadores já fizeram com ela. Chave tomada por outro (e não devolvida
    /// dentro da espera de EsperarChaveTomada): `erro`. Nunca lança.
    void Tomar(TDocumentoLote& doc, int codigoEvento);
    /// Quanto Tomar espera por uma chave que outro computador está tratando (0, o padrão: recusa na
    /// hora). A linha de comando espera: quando o outro devolve a chave, o evento dele é respondido
    /// do banco e o documento já baixado não gasta consulta. A janela não espera (a interface pararia).
    void EsperarChaveTomada(std::chrono::milliseconds espera) { FEsperaChaveTomada = espera; }

    /// Envia a manifestação `operacao` e pede o documento completo pela chave.
    /// Sem `pedirDocumento` (a Ciência automática da varredura) só o evento sai: o documento vem
    /// pela distribuição.
    TRetornoRede RedeManifestacao(dfe::TFiscalNFe& nfe, const TDocumentoLote& doc, const QString& operacao,
                                  const QString& xJust, bool pedirDocumento = true);
    /// Só pede o documento completo pela chave.
    TRetornoRede RedeDownload(dfe::TFiscalNFe& nfe, const TDocumentoLote& doc);
    /// Envia o desacordo do CT-e (leiaute 4.00) e tenta a consulta pela chave, que a autoridade não
    /// oferece para o CT-e (sempre a mensagem fixa do componente).
    TRetornoRede RedeDesacordo(dfe::TFiscalCTe& cte, const TDocumentoLote& doc, const QString& xObs);

    /// Coloca o documento completo na pasta da empresa (sem sobrescrever), marca a linha "M" com a
    /// data do dia e devolve a linha de resultado.
    TLinhaResultado Concluir(const TDocumentoLote& doc, const TRetornoRede& rede);
    /// Linha de resultado de um documento que não passou de Preparar.
    TLinhaResultado LinhaDeErro(const TDocumentoLote& doc) const;

    TLinhaResultado Manifesta(dfe::TFiscalNFe& nfe, int id, const QString& operacao, const QString& xJust = {},
                              int empresa = 0);
    TLinhaResultado download(dfe::TFiscalNFe& nfe, int id, int empresa = 0);
    TLinhaResultado ManifestaCTE(dfe::TFiscalCTe& cte, int id, const QString& xObs = kObsDesacordo, int empresa = 0);

    /// Pasta de documentos: a da empresa ou, vazia, "XML" na pasta da aplicação.
    std::filesystem::path PastaDocumentos(const TDocumentoLote& doc) const;

private:
    QDateTime Agora() const { return FRelogio ? FRelogio() : QDateTime::currentDateTime(); }
    /// A consulta pela chave da NF-e dentro da cota da empresa; preenche cStatDist, motivoDist e
    /// arquivo. Nunca lança.
    void ConsultarChave(dfe::TFiscalNFe& nfe, const TDocumentoLote& doc, TRetornoRede& r);

    data::TdmConexao& FDm;
    TCotaConsultas& FCota;
    TRelogio FRelogio;
    std::chrono::milliseconds FEsperaChaveTomada{0};
};

} // namespace quenvar::workspace
