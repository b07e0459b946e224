// SPDX-License-Identifier: Apache-2.0
// Comandos da tabela xml (uma linha por documento de cada empresa). Cada função prepara e executa o
// seu comando na consulta recebida (Executar: lança TErroBanco); as que devolvem linhas deixam a
// consulta posicionada antes da primeira, para quem chamou ler e fechar (Fechar).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <map>

class QSqlQuery;

namespace quenvar::data {

/// "select * from xml where id = :pid".
void SelecionarDocumento(QSqlQuery& q, int id);
/// chaveNFe, certificado, situacao da linha `id`.
void SelecionarChaveEmpresaSituacao(QSqlQuery& q, int id);
/// modelo, situacao, dataautorizacao, dataciencia, dataconclusao da linha `id`.
void SelecionarFatosPrazo(QSqlQuery& q, int id);
/// certificado, chaveNFe, modelo, situacao, datadownload, dataautorizacao, dataresumo, datacompleto.
void SelecionarPassosDocumento(QSqlQuery& q, int id);
/// certificado, dataautorizacao da linha `id`.
void SelecionarEmpresaEAutorizacao(QSqlQuery& q, int id);
/// certificado da linha `id`.
void SelecionarEmpresaDoDocumento(QSqlQuery& q, int id);
/// chaveNFe da linha `id`.
void SelecionarChave(QSqlQuery& q, int id);
/// id, modelo, situacao, dataautorizacao, dataresumo, dataciencia, dataconclusao da chave na empresa.
void SelecionarDatasDaChave(QSqlQuery& q, int empresa, const QString& chave);
/// id, certificado de todas as linhas da chave (todas as empresas), pela ordem de id.
void SelecionarLinhasDaChave(QSqlQuery& q, const QString& chave);

/// Documentos "P" (só o resumo) de todas as empresas; executa, lê e fecha.
int ContarPendentes(QSqlQuery& q);
/// A chave está gravada para a empresa; executa, lê e fecha.
bool ChaveGravada(QSqlQuery& q, int empresa, const QString& chave);
/// A chave está gravada para a empresa e já "M" (documento completo colocado); executa, lê e fecha.
bool ChaveColocada(QSqlQuery& q, int empresa, const QString& chave);
/// A linha `id` está "M" e o XML dela está guardado no banco; executa, lê e fecha.
bool DocumentoNoBanco(QSqlQuery& q, int id);

/// Linha nova de um documento que chegou pela distribuição (só o resumo: situação "P").
struct TNovoDocumento {
    QString cStat;
    QString modelo;
    int empresa = 0;
    QString numero;
    QString emitenteNome;
    QString emitenteCNPJ;
    QString destNome;
    QString destCNPJ;
    double valor = 0;
    QDate emissao; ///< inválida: gravada nula
    QString chave;
    QDateTime autorizacao; ///< inválida: gravada nula
    QDateTime resumo;      ///< quando o resumo chegou; inválida: gravada nula
};
void InserirDocumento(QSqlQuery& q, const TNovoDocumento& d);
std::map<QString, QVariant> ParametrosNovoDocumento(const TNovoDocumento& d);

/// Textos dos comandos que a gravação de uma resposta repete a cada documento; quem grava os prepara
/// uma vez para a resposta inteira (TComandoRepetido). Parâmetros :pChave e :pEmpresa em todos;
/// InserirDocumento usa os de ParametrosNovoDocumento e GravarDatasDaChave também :pAutorizacao e
/// :pResumo (o que já está preenchido fica como está).
QString ComandoDatasDaChave();
QString ComandoChaveGravada();
QString ComandoInserirDocumento();
QString ComandoGravarDatasDaChave();

/// O documento completo da chave foi colocado na pasta: cStat, "M" e a data do download.
void GravarColocado(QSqlQuery& q, int empresa, const QString& chave, const QString& cStat, const QString& data);
/// A linha `id` ficou "M" pelo download manual (data "dd/MM/yy").
void GravarBaixado(QSqlQuery& q, int id, const QString& data);
/// Primeira Ciência (`ciencia`) ou primeiro evento conclusivo da chave na empresa; não troca uma
/// data já gravada.
void GravarDataEvento(QSqlQuery& q, int empresa, const QString& chave, bool ciencia, const QDateTime& quando);
/// Quando o XML completo chegou (linha "M" ainda sem a data).
void GravarDataCompleto(QSqlQuery& q, int id, const QDateTime& quando);
/// Último pedido automático do XML completo da linha.
void GravarTentativaDownload(QSqlQuery& q, int id, const QDateTime& quando);

/// Resultado da conferência da assinatura (letra da situação, motivo, quando) na linha da chave ou
/// na linha `id`.
void GravarAssinaturaDaChave(QSqlQuery& q, int empresa, const QString& chave, const QString& letra,
                             const QVariant& motivo, const QDateTime& quando);
void GravarAssinaturaDaLinha(QSqlQuery& q, int id, const QString& letra, const QVariant& motivo,
                             const QDateTime& quando);
/// id, chaveNFe, modelo, situacao e a pasta da empresa: todas as linhas dela (pela ordem de id) ou
/// só a linha `id`.
void SelecionarParaConferencia(QSqlQuery& q, int empresa);
void SelecionarParaConferencia(QSqlQuery& q, int empresa, int id);

/// ids das NF-e/NFC-e "P" da empresa cuja manifestação (ou o último pedido) é anterior ao corte,
/// no máximo `limite`, pela ordem de id.
void SelecionarEsperandoDownload(QSqlQuery& q, int empresa, const QDateTime& corte, int limite);

/// Colunas da exportação (id, chaveNFe, modelo, numNFe, dataemissao, emitenteNFe, emitenteCNPJ,
/// destNFe, destCNPJ, valorNFe, cStat, situacao, assinatura, assinaturamotivo): do período, de NF-e
/// e NFC-e ou de CT-e, pela data de emissão.
void SelecionarExportacaoPeriodo(QSqlQuery& q, int empresa, const QDate& de, const QDate& ate, bool cte);
/// As mesmas colunas com a condição de uma lista (o WHERE dela e os seus parâmetros); só as linhas
/// marcadas com `marcadas`.
void SelecionarExportacaoLista(QSqlQuery& q, const QString& condicaoLista, bool marcadas,
                               const std::map<QString, QVariant>& parametros);

/// NF-e, NFC-e e CT-e sem evento conclusivo, de uma empresa (`empresa` > 0) ou de todas, pela
/// empresa e data de autorização: certificado, chaveNFe, modelo, numNFe, emitenteNFe,
/// dataautorizacao, dataciencia, dataconclusao. Lança TErroBanco com o texto do banco.
void SelecionarPrazosAbertos(QSqlQuery& q, int empresa);
/// id, certificado da chave, de uma empresa (`empresa` > 0) ou de todas, pela empresa. Lança
/// TErroBanco com o texto do banco.
void SelecionarLinhasDaChavePorEmpresa(QSqlQuery& q, const QString& chave, int empresa);
/// Documentos da empresa (de um modelo, se `modelo` não for vazio) pela ordem de id: id, modelo,
/// chaveNFe, numNFe, emitenteCNPJ, emitenteNFe, valorNFe, dataemissao, cStat, situacao,
/// datadownload e, por último, dataciencia e dataconclusao. Lança TErroBanco.
void SelecionarDocumentosDaEmpresa(QSqlQuery& q, int empresa, const QString& modelo);

/// Linhas "M" de todas as empresas cujo XML ainda não está no banco: certificado, chaveNFe e a
/// pasta da empresa. Lança TErroBanco.
void SelecionarSemXmlNoBanco(QSqlQuery& q);

} // namespace quenvar::data
