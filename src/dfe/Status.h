// SPDX-License-Identifier: Apache-2.0
// Estado dos componentes DF-e: a chamada em curso (ou ocioso).
#pragma once

namespace quenvar::dfe {

// Enumerators run from 0 in order, so a zeroed value reads as stIdle; inserting a member shifts
// every later value.
enum TStatusNFe {
    stIdle,
    stNFeStatusServico,
    stNFeRecepcao,
    stNFeRetRecepcao,
    stNFeConsulta,
    stNFeCancelamento,
    stNFeInutilizacao,
    stNFeRecibo,
    stNFeCadastro,
    stNFeEmail,
    stNFeCCe,
    stNFeEvento,
    stConsNFeDest,
    stDownloadNFe,
    stAdmCSCNFCe,
    stDistDFeInt,
    stEnvioWebService,
};

// Same rule: stCTeIdle is 0.
enum TStatusCTe {
    stCTeIdle,
    stCTeStatusServico,
    stCTeRecepcao,
    stCTeRetRecepcao,
    stCTeConsulta,
    stCTeCancelamento,
    stCTeInutilizacao,
    stCTeRecibo,
    stCTeCadastro,
    stCTeEmail,
    stCTeCCe,
    stCTeEvento,
    stCTeDistDFeInt,
    stCTeEnvioWebService,
};

} // namespace quenvar::dfe
