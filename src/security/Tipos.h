// SPDX-License-Identifier: Apache-2.0
// Enumerações de configuração da fachada de segurança (valores na ordem de sempre).
#pragma once

namespace quenvar::security {

// Each enumerator keeps its fixed position. The using-enum lines below bring names such as
// dgstSHA1 and tpcA3 into the namespace without qualification.
enum class TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLTipoCertificado { tpcDesconhecido, tpcA1, tpcA3 };
enum class TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum class TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };
enum class TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
// dgstSHA and dgstSHA1 are separate values, and CalcHash computes both as SHA1.
enum class TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
// outBinary returns the raw bytes, while the other two outputs encode them as text.
enum class TSSLHashOutput { outHexa, outBase64, outBinary };

using enum TSSLCryptLib;
using enum TSSLTipoCertificado;
using enum TSSLStoreLocation;
using enum TSSLHttpLib;
using enum TSSLType;
using enum TSSLXmlSignLib;
using enum TSSLDgst;
using enum TSSLHashOutput;

} // namespace quenvar::security
