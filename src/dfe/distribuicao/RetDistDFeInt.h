// SPDX-License-Identifier: Apache-2.0
// TRetDistDFeInt: a resposta da distribuição DF-e (retDistDFeInt) com os documentos docZip
// decodificados e classificados em resumo, resumo de evento e evento processado.
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/xml/DataHora.h"
#include "dfe/xml/Leitor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Esquema de um documento da distribuição.
enum TSchemaDFe {
    schresNFe,
    schresEvento,
    schprocNFe,
    schprocEventoNFe,
    schresCTe,
    schprocCTe,
    schprocCTeOS,
    schprocEventoCTe,
    schresMDFe,
    schprocMDFe,
    schprocEventoMDFe,
    schresBPe,
    schprocBPe,
    schprocEventoBPe,
    schprocGTVe,
};
/// "schresNFe", ...
std::string SchemaDFeToStr(TSchemaDFe s);
/// Atributo schema ("resNFe_v1.01.xsd") para o valor; lança EFiscalDFeException
/// "\"%s\" não é um valor TSchemaDFe válido." para um nome desconhecido.
TSchemaDFe StrToSchemaDFe(std::string_view schema);

enum TpcnTipoNFe { tnEntrada, tnSaida };
enum TSituacaoDFe { snAutorizado, snDenegado, snCancelado, snEncerrado };

/// Valor monetário com quatro casas decimais fixas (valor × 10000).
struct TValor4 {
    int64_t Escalado = 0;
    /// Lê "1234.56" (ou com ",") sem passar por ponto flutuante; texto ilegível dá 0.
    static TValor4 Ler(std::string_view texto);
    /// Com duas casas e ".": "1234.56".
    std::string Texto2() const;
    bool operator==(const TValor4&) const = default;
};

/// Resumo do documento (também preenchido de um documento completo).
struct TresDFe {
    std::string chDFe, CNPJCPF, xNome, IE;
    TDataHora dhEmi;
    TpcnTipoNFe tpNF = tnEntrada;
    TValor4 vNF;
    std::string digVal;
    TDataHora dhRecbto;
    std::string nProt;
    TSituacaoDFe cSitDFe = snAutorizado;
};

/// Resumo de evento. tpEvento é o código de seis dígitos conhecido pela tabela do tipo de
/// documento, ou "-99999" para um código desconhecido.
struct TresEvento {
    int cOrgao = 0;
    std::string CNPJCPF, chDFe;
    TDataHora dhEvento;
    std::string tpEvento;
    int nSeqEvento = 0;
    std::string xEvento;
    TDataHora dhRecbto;
    std::string nProt;
};

struct TItemAverbado {
    TDataHora dhEmbarque, dhAverbacao;
    std::string nDue;
    int nItem = 0, nItemDue = 0, qItem = 0, motAlteracao = 0;
};

struct TDetEventoDist {
    std::string Versao, DescEvento, nProt, xJust, xCorrecao;
    int tpAutor = 0;
    std::string verAplic;
    struct {
        std::string chCTe, modal;
        TDataHora dhEmi;
        std::string nProt;
        TDataHora dhRecbto;
    } CTe;
    struct {
        std::string CNPJ, IE, xNome;
    } emit;
    std::vector<TItemAverbado> itensAverbados;
};

struct TRetInfEventoDist {
    std::string Id;
    TTipoAmbiente tpAmb = taProducao;
    std::string verAplic;
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo, chDFe, tpEvento, xEvento;
    int nSeqEvento = 0;
    std::string CNPJDest, emailDest;
    int cOrgaoAutor = 0;
    TDataHora dhRegEvento;
    std::string nProt;
};

/// Evento processado.
struct TprocEvento {
    std::string Id;
    int cOrgao = 0;
    TTipoAmbiente tpAmb = taProducao;
    std::string CNPJ, chDFe;
    TDataHora dhEvento;
    std::string tpEvento;
    int nSeqEvento = 0;
    std::string verEvento;
    TDetEventoDist DetEvento;
    TRetInfEventoDist RetInfEvento;
};

/// Um documento da resposta.
struct TdocZipCollectionItem {
    std::string NSU;
    TSchemaDFe schema = schresNFe;
    std::string InfZip;  ///< Base64 como veio
    std::string XML;     ///< documento descompactado (UTF-8), vazio se o tipo não foi reconhecido
    std::string NomeArq; ///< pasta + nome do arquivo gravado (só na primeira leitura)
    TresDFe resDFe;
    TresEvento resEvento;
    TprocEvento procEvento;
};

/// A resposta. tpDFe ("NFe" ou "CTe") decide os nomes dos elementos lidos.
class TRetDistDFeInt {
public:
    explicit TRetDistDFeInt(std::string tpDFe);

    /// Lê o texto dado a Leitor. Falso quando não há retDistDFeInt. Lança EFiscalDFeException
    /// para schema desconhecido e docZip que não se decodifica.
    bool LerXml();

    TLeitor Leitor;
    std::string versao;
    TTipoAmbiente tpAmb = taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    TDataHora dhResp;
    std::string ultNSU, maxNSU;
    std::string XML;
    std::vector<TdocZipCollectionItem> docZip;
    const std::string& tpDFe() const { return FtpDFe; }

private:
    void LerDocumento(TdocZipCollectionItem& item);
    std::string FtpDFe;
};

/// Código de evento como a tabela do tipo de documento o conhece: o próprio código, ou "-99999".
std::string CodigoEventoConhecido(std::string_view tpDFe, std::string_view codigo);

} // namespace quenvar::dfe
