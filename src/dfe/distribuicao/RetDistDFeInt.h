// SPDX-License-Identifier: Apache-2.0
// TRetDistDFeInt: a resposta da distribuição DF-e (retDistDFeInt) com os documentos docZip
// decodificados e classificados em resumo, resumo de evento e evento processado.
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/xml/DataHora.h"
#include "dfe/xml/Leitor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quenvar::dfe {

/// Maior resposta aceita (o corpo inteiro e o retDistDFeInt). As do serviço têm no máximo 50
/// documentos; uma resposta maior que isto não é do serviço e é recusada antes de ser lida.
inline constexpr size_t CTamanhoMaximoResposta = 64u * 1024u * 1024u;
/// Soma dos documentos descompactados de uma resposta (além do teto de cada um, CTamanhoMaximoDocZip).
/// A pior resposta legítima (50 documentos de 2 MB) usa 100 MB.
inline constexpr size_t CTamanhoMaximoDescompactado = 256u * 1024u * 1024u;

/// Maior texto de um campo dos registros (o do maior campo do leiaute, xCorrecao). Um campo
/// maior num documento fica cortado com "…" (CortarTexto); o documento inteiro continua no XML.
inline constexpr size_t CTamanhoMaximoCampo = 1000;

/// Lança EFiscalDFeException (pt-BR) se `tamanho` passa de CTamanhoMaximoResposta.
void ConferirTamanhoResposta(size_t tamanho);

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
    /// Lê "1234.56" (ou com ",") sem passar por ponto flutuante; texto ilegível dá 0. Mais de 13
    /// dígitos na parte inteira (além do leiaute, TDec_1302) lança EFiscalDFeException.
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
    /// Base64 como veio: fatia do texto da resposta que o leu (vale enquanto ela existir). O
    /// documento não fica guardado também em Base64.
    std::string_view InfZip;
    std::string XML;     ///< documento descompactado (UTF-8), vazio se o tipo não foi reconhecido
    std::string NomeArq; ///< pasta + nome do arquivo gravado (só na primeira leitura)
    TresDFe resDFe;
    TresEvento resEvento;
    TprocEvento procEvento;
};

/// Um docZip que não pôde ser lido (Base64 ruim, schema desconhecido, grande demais, chave que não
/// tem 44 dígitos, valor fora do leiaute). Os outros documentos da resposta seguem.
struct TDocZipRejeitado {
    std::string NSU;
    std::string Motivo;   ///< pt-BR, sem o NSU
    std::string Conteudo; ///< o elemento docZip como veio, para ser guardado
};

/// A resposta. tpDFe ("NFe" ou "CTe") decide os nomes dos elementos lidos.
class TRetDistDFeInt {
public:
    explicit TRetDistDFeInt(std::string tpDFe);

    /// Lê o texto dado a Leitor. Falso quando não há retDistDFeInt. Um docZip que não se lê vai
    /// para Rejeitados e os outros seguem. Lança EFiscalDFeException para cStat, ultNSU ou maxNSU
    /// presentes que não são números.
    bool LerXml();
    /// Como LerXml, numa segunda leitura da mesma resposta: cada docZip de mesmo conteúdo que um
    /// da leitura `anterior` não é decodificado de novo e o registro dele é tomado dela (que fica
    /// sem ele). `anterior` precisa existir até o fim desta leitura.
    bool LerXml(TRetDistDFeInt& anterior);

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
    /// Os docZip recusados, na ordem da resposta.
    std::vector<TDocZipRejeitado> Rejeitados;
    const std::string& tpDFe() const { return FtpDFe; }

private:
    // Um conteúdo de docZip já lido nesta leitura: o índice em docZip (aceito) ou em Rejeitados.
    struct TLido {
        bool Aceito = false;
        size_t Indice = 0;
    };
    bool Ler(TRetDistDFeInt* anterior);
    void LerCabecalho();
    /// Lê o documento descompactado para o registro; devolve a chave do tipo achado.
    std::string LerDocumento(TdocZipCollectionItem& item, std::string descompactado);
    /// O registro do conteúdo de um docZip: reaproveitado desta leitura ou da anterior, ou
    /// decodificado. Lança a razão da recusa.
    void Decodificar(TdocZipCollectionItem& item, std::string_view conteudo, TRetDistDFeInt* anterior);
    // Espalhamento de um conteúdo de docZip por amostras (tamanho, começo, meio e fim): o texto
    // inteiro só é comparado entre os do mesmo balde.
    struct TEspalhaAmostras {
        size_t operator()(std::string_view t) const noexcept;
    };
    std::string FtpDFe;
    // Pelo conteúdo (fatia do texto desta leitura), os docZip já vistos.
    std::unordered_map<std::string_view, TLido, TEspalhaAmostras> FLidos;
    std::vector<size_t> FTamanhos; // tamanho descompactado de cada item de docZip
    size_t FDescompactado = 0;     // soma de FTamanhos
};

/// As duas leituras de uma resposta da distribuição, sem gravar nada. `retWS` é o retDistDFeInt
/// tirado do envelope; `ret`, já criado para o tipo de documento, recebe a primeira leitura (o
/// texto como veio), sobre a qual roda `entreLeituras` (a gravação dos documentos; pode ser vazio).
/// Depois `ret` passa a ser a segunda leitura (o texto com as entidades decodificadas), com os
/// campos do cabeçalho (cStat, xMotivo, dhResp, ultNSU, maxNSU) da primeira. Cada docZip é
/// decodificado uma vez só. Devolve se a primeira leitura achou o retDistDFeInt. Se algo lança,
/// `ret` fica com a leitura em que parou.
///
/// Memória: cada documento fica uma vez só, no XML do registro (a segunda leitura toma o da
/// primeira); o texto descompactado existe só enquanto o documento é lido. Além dos registros,
/// ficam algumas cópias da resposta (o envelope, o retDistDFeInt das duas leituras). Na pior
/// resposta legítima (50 documentos de 2 MB, 100 MB descompactados) o pico medido por
/// bench_distribuicao_memoria fica perto de 2,6 vezes o descompactado, abaixo do teto de 4 vezes;
/// numa resposta hostil o pico fica perto de CTamanhoMaximoDescompactado mais um documento.
bool LerRespostaDistribuicao(std::unique_ptr<TRetDistDFeInt>& ret, std::string_view retWS,
                             const std::function<void(TRetDistDFeInt&)>& entreLeituras = {});

/// Código de evento como a tabela do tipo de documento o conhece: o próprio código, ou "-99999".
std::string CodigoEventoConhecido(std::string_view tpDFe, std::string_view codigo);

} // namespace quenvar::dfe
