// SPDX-License-Identifier: Apache-2.0
// Tipos de evento da NF-e e do CT-e: códigos de seis dígitos, conversões, descrições e esquemas.
#pragma once

#include <string>
#include <string_view>

namespace quenvar::dfe {

/// Tipo de evento. A ordem é a do leiaute; vários códigos se repetem (por exemplo "110112"
/// para teEncerramento e teCancSubst), por isso a volta código → tipo tem tabela própria por
/// tipo de documento.
enum TTpEvento {
    teNaoMapeado,
    teCCe,
    teCancelamento,
    teManifDestConfirmacao,
    teManifDestCiencia,
    teManifDestDesconhecimento,
    teManifDestOperNaoRealizada,
    teEncerramento,
    teEPEC,
    teInclusaoCondutor,
    teMultiModal,
    teRegistroPassagem,
    teRegistroPassagemBRId,
    teEPECNFe,
    teRegistroCTe,
    teRegistroPassagemNFeCancelado,
    teRegistroPassagemNFeRFID,
    teCTeCancelado,
    teMDFeCancelado,
    teVistoriaSuframa,
    tePedProrrog1,
    tePedProrrog2,
    teCanPedProrrog1,
    teCanPedProrrog2,
    teEventoFiscoPP1,
    teEventoFiscoPP2,
    teEventoFiscoCPP1,
    teEventoFiscoCPP2,
    teRegistroPassagemNFe,
    teConfInternalizacao,
    teCTeAutorizado,
    teMDFeAutorizado,
    tePrestDesacordo,
    teGTV,
    teMDFeAutorizado2,
    teNaoEmbarque,
    teMDFeCancelado2,
    teMDFeAutorizadoComCTe,
    teRegPasNfeProMDFe,
    teRegPasNfeProMDFeCte,
    teRegPasAutMDFeComCte,
    teCancelamentoMDFeAutComCTe,
    teAverbacaoExportacao,
    teAutCteComplementar,
    teCancCteComplementar,
    teCTeSubstituicao,
    teCTeAnulacao,
    teLiberacaoEPEC,
    teLiberacaoPrazoCanc,
    teAutorizadoRedespacho,
    teautorizadoRedespIntermed,
    teAutorizadoSubcontratacao,
    teautorizadoServMultimodal,
    teCancSubst,
    teAlteracaoPoltrona,
    teComprEntrega,
    teCancComprEntrega,
    teInclusaoDFe,
    teAutorizadoSubstituicao,
    teAutorizadoAjuste,
    teLiberacaoPrazoCancelado,
    tePagamentoOperacao,
    teExcessoBagagem,
    teEncerramentoFisco,
    teComprEntregaNFe,
    teCancComprEntregaNFe,
    teAtorInteressadoNFe,
    teComprEntregaCTe,
    teCancComprEntregaCTe,
    teConfirmaServMDFe,
    teAlteracaoPagtoServMDFe,
};

/// Quantos membros TTpEvento tem.
inline constexpr int CQuantidadeTpEvento = 71;

/// Código de seis dígitos do tipo ("-99999" para teNaoMapeado).
std::string TpEventoToStr(TTpEvento tipo);

/// Tipo de um código lido numa resposta de NF-e (29 códigos); ok falso e teNaoMapeado para
/// código fora da tabela.
TTpEvento StrToTpEventoNFe(bool& ok, std::string_view codigo);
/// Tipo de um código lido numa resposta de CT-e (11 códigos).
TTpEvento StrToTpEventoCTe(bool& ok, std::string_view codigo);

/// Nome da pasta do tipo quando Arquivos.AdicionarLiteral ("ManifDestCiencia", "PrestDesacordo"...);
/// vazio para os tipos sem literal.
std::string TpEventoToDescStr(TTpEvento tipo);

/// Texto fixo de descEvento do tipo ("Ciencia da Operacao"...); vazio para os tipos sem um.
std::string DescricaoTpEvento(TTpEvento tipo);

/// Esquema do detalhe de um evento de NF-e.
enum TSchemaEventoNFe {
    schErro,
    schEnvCCe,
    schEnvEventoCancNFe,
    schManifDestConfirmacao,
    schManifDestCiencia,
    schManifDestDesconhecimento,
    schManifDestOperNaoRealizada,
    schEnvEPEC,
};
/// Radical do arquivo de esquema ("e210210"); vazio para schErro.
std::string SchemaEventoToStr(TSchemaEventoNFe schema);
/// Esquema do detalhe que o tipo de evento de NF-e usa (schErro quando nenhum).
TSchemaEventoNFe SchemaEventoNFeDoTipo(TTpEvento tipo);

/// Esquema do detalhe de um evento de CT-e. O radical é o nome sem as três primeiras letras.
enum TSchemaCTe {
    schErroCTe,
    schevEPECCTe,
    schevCancCTe,
    schevRegMultimodal,
    schevCCeCTe,
    schevPrestDesacordo,
    schevGTV,
    schevCECTe,
    schevCancCECTe,
};
/// Radical do arquivo de esquema ("evPrestDesacordo"); vazio para schErroCTe.
std::string SchemaCTeToStr(TSchemaCTe schema);
/// Esquema do detalhe que o tipo de evento de CT-e usa (schErroCTe quando nenhum).
TSchemaCTe SchemaCTeDoTipo(TTpEvento tipo);

/// Sigla da UF de um código de órgão; 90 e 91 (órgãos nacionais) dão "DF"; desconhecido, vazio.
std::string CodigoParaUF(int codigo);

} // namespace quenvar::dfe
