// SPDX-License-Identifier: Apache-2.0
#include "data/EventosDfe.h"

#include "data/DmConexao.h"

#include <QSqlQuery>

namespace quenvar::data {

// Records and reads DF-e events per company in the evento_dfe table through the shared
// Executar/Fechar helpers. InserirEventoSeNovo merges on company, key, type and sequence and
// inserts only when that tuple is absent, so a repeated event leaves the first row and its origin
// unchanged. MaiorSequenciaEvento executes, reads and closes. The two Selecionar functions execute
// without closing, leaving the rows for the caller to iterate and close.
void InserirEventoSeNovo(QSqlQuery& q, int empresa, const TLinhaEvento& e) {
    // The match side uses its own parameters (pEmpresa2, pChave2, pTipo2, pSeq2), bound to the
    // same values as the insert side. Text columns are cut before binding to 100, 14 and 20
    // characters, so an 18-character author keeps its first 14.
    Executar(q,
             QStringLiteral("merge into evento_dfe e using rdb$database on e.certificado = :pEmpresa2 and "
                            "e.chavenfe = :pChave2 and e.tpevento = :pTipo2 and e.nseqevento = :pSeq2 "
                            "when not matched then insert (certificado, chavenfe, tpevento, nseqevento, origem, "
                            "xevento, autor, dhevento, dhregistro, nprot) values (:pEmpresa, :pChave, :pTipo, :pSeq, "
                            ":pOrigem, :pXEvento, :pAutor, :pDhEvento, :pDhRegistro, :pProt)"),
             {{QStringLiteral("pEmpresa"), empresa},
              {QStringLiteral("pChave"), e.chave},
              {QStringLiteral("pTipo"), e.tpEvento},
              {QStringLiteral("pSeq"), e.nSeqEvento},
              {QStringLiteral("pOrigem"), e.nosso ? QStringLiteral("N") : QStringLiteral("D")},
              {QStringLiteral("pXEvento"), e.xEvento.left(100)},
              {QStringLiteral("pAutor"), e.autor.left(14)},
              {QStringLiteral("pDhEvento"), e.dhEvento},
              {QStringLiteral("pDhRegistro"), e.dhRegistro},
              {QStringLiteral("pProt"), e.nProt.left(20)},
              {QStringLiteral("pEmpresa2"), empresa},
              {QStringLiteral("pChave2"), e.chave},
              {QStringLiteral("pTipo2"), e.tpEvento},
              {QStringLiteral("pSeq2"), e.nSeqEvento}});
    Fechar(q);
}

int MaiorSequenciaEvento(QSqlQuery& q, int empresa, const QString& chave, const QString& tpEvento) {
    Executar(q,
             QStringLiteral("select max(nseqevento) from evento_dfe where certificado = :pEmpresa and chavenfe = "
                            ":pChave and tpevento = :pTipo"),
             {{QStringLiteral("pEmpresa"), empresa},
              {QStringLiteral("pChave"), chave},
              {QStringLiteral("pTipo"), tpEvento}});
    // max() over no matching rows still returns one row holding null, which becomes 0 here. With
    // sequences 1 and 2 of the type stored, the result is 2.
    const int n = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
    Fechar(q);
    return n;
}

// q is left open: the caller reads one (tpevento, max) row per type and must close it.
void SelecionarSequenciasEventos(QSqlQuery& q, int empresa, const QString& chave) {
    Executar(q,
             QStringLiteral("select tpevento, max(nseqevento) from evento_dfe where certificado = :pEmpresa and "
                            "chavenfe = :pChave group by tpevento"),
             {{QStringLiteral("pEmpresa"), empresa}, {QStringLiteral("pChave"), chave}});
}

void SelecionarEventosDaChave(QSqlQuery& q, int empresa, const QString& chave) {
    Executar(q,
             QStringLiteral("select tpevento, nseqevento, origem, xevento, autor, dhevento, dhregistro, nprot from "
                            "evento_dfe where certificado = :pEmpresa and chavenfe = :pChave"),
             {{QStringLiteral("pEmpresa"), empresa}, {QStringLiteral("pChave"), chave}});
}

} // namespace quenvar::data
