// SPDX-License-Identifier: Apache-2.0
// Registros de um evento: o que é enviado (TInfEvento, TInfEventoCTe, TDetEvento), a assinatura
// lida de um evento processado e o resultado de cada evento (TRetInfEvento).
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/eventos/TiposEvento.h"
#include "dfe/xml/DataHora.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

class TGerador;
class TLeitor;

inline constexpr std::string_view CNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr std::string_view CNameSpaceCTe = "http://www.portalfiscal.inf.br/cte";
inline constexpr std::string_view CNameSpaceDSig = "http://www.w3.org/2000/09/xmldsig#";

/// "1" ou "2".
std::string TpAmbToStr(TTipoAmbiente tpAmb);
/// taHomologacao para "2"; qualquer outro texto é taProducao.
TTipoAmbiente StrToTpAmb(std::string_view texto);

/// Detalhe do evento. O sistema usa xJust (210240), xOBS (610110) e IE (só para a pasta).
struct TDetEvento {
    std::string descEvento; ///< nunca escrito: vale a descrição fixa do tipo
    std::string xJust;
    std::string xOBS;
    std::string IE;
    std::string xCorrecao;
    std::string xCondUso;
    std::string nProt;
};

/// Assinatura de um evento já processado. O sistema assina o texto e deixa este registro vazio.
struct TSignature {
    std::string URI;
    std::string DigestValue;
    std::string SignatureValue;
    std::string X509Certificate;

    /// Escreve o elemento Signature (só quando há URI de referência).
    void GerarXML(TGerador& gerador) const;
    /// Lê o primeiro Signature do texto.
    void LerXml(std::string_view texto);
};

/// Campos comuns do evento da NF-e e do CT-e.
struct TInfEventoBase {
    std::string id;
    TTipoAmbiente tpAmb = taProducao;
    std::string CNPJ;
    int FcOrgao = 0; ///< o valor guardado; leia por cOrgao()
    TDataHora dhEvento;
    TTpEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    std::string versaoEvento;
    TDetEvento detEvento;

    void cOrgao(int valor) { FcOrgao = valor; }
    /// Descrição fixa do tipo (vazia para tipos sem uma).
    std::string DescEvento() const { return DescricaoTpEvento(tpEvento); }
    /// Código do tipo.
    std::string TipoEvento() const { return TpEventoToStr(tpEvento); }

protected:
    /// O guardado, ou o número das duas primeiras posições da chave (0 se não forem número).
    int cOrgaoDaChave(std::string_view chave) const;
};

/// Evento de NF-e.
struct TInfEvento : TInfEventoBase {
    std::string chNFe;
    using TInfEventoBase::cOrgao;
    int cOrgao() const { return cOrgaoDaChave(chNFe); }
};

/// Evento de CT-e. No EPEC o órgão é o da contingência (35 ou 43) pela UF da chave.
struct TInfEventoCTe : TInfEventoBase {
    std::string chCTe;
    using TInfEventoBase::cOrgao;
    int cOrgao() const;
};

/// Resultado de um evento.
struct TRetInfEvento {
    std::string Id;
    std::string NomeArquivo; ///< caminho do evento processado gravado (vazio se nenhum)
    TTipoAmbiente tpAmb = taProducao;
    std::string verAplic;
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo;
    std::string chNFe;
    std::string chCTe;
    TTpEvento tpEvento = teNaoMapeado;
    std::string xEvento;
    int nSeqEvento = 0;
    std::string CNPJDest;
    std::string emailDest;
    int cOrgaoAutor = 0;
    TDataHora dhRegEvento;
    std::string nProt;
    std::vector<std::string> chNFePend;
    std::string XML;
};

/// Um evento do lote da NF-e: o enviado e o seu resultado.
struct TInfEventoCollectionItem {
    TInfEvento InfEvento;
    TSignature signature;
    TRetInfEvento RetInfEvento;
    std::string XML;
};

/// Um evento do CT-e.
struct TInfEventoCTeCollectionItem {
    TInfEventoCTe InfEvento;
    TRetInfEvento RetInfEvento;
    TSignature signature;
};

/// Um item de resposta (retEvento).
struct TRetEventoCollectionItem {
    TRetInfEvento RetInfEvento;
};

/// "ID" + código do tipo + dígitos da chave + nSeqEvento com `digitosSeq` dígitos.
std::string GerarIdEvento(TTpEvento tipo, std::string_view chave, int nSeqEvento, int digitosSeq = 2);

} // namespace quenvar::dfe
