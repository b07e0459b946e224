// SPDX-License-Identifier: Apache-2.0
// quenvar-cli evento-nfe e evento-cte: manifestação do destinatário e desacordo do CT-e.
#include "cli/Comando.h"
#include "cli/ComponenteCli.h"
#include "cli/Entradas.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/eventos/CTeEnvEvento.h"
#include "dfe/eventos/NFeEnvEvento.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"

#include <ostream>

namespace quenvar::cli {

namespace {

using namespace quenvar::dfe;

// Prints two cStat/xMotivo pairs with the same names: the lot-level result first, then the result
// of the single event with its nProt and file name. Readers tell them apart only by their order.
void ImprimirResultado(std::ostream& s, int cStat, const std::string& xMotivo, const TRetInfEvento& r) {
    s << Campo{"cStat", std::to_string(cStat)} << Campo{"xMotivo", xMotivo};
    s << Campo{"cStat", std::to_string(r.cStat)} << Campo{"xMotivo", r.xMotivo} << Campo{"nProt", r.nProt}
      << Campo{"NomeArquivo", r.NomeArquivo};
}

// Maps the four --tipo words to manifestation event types; an empty or unknown word is a usage
// error.
TTpEvento TipoManifestacao(const std::string& tipo) {
    if (tipo == "ciencia")
        return teManifDestCiencia;
    if (tipo == "confirmacao")
        return teManifDestConfirmacao;
    if (tipo == "desconhecimento")
        return teManifDestDesconhecimento;
    if (tipo == "naorealizada")
        return teManifDestOperNaoRealizada;
    throw ErroUso("--tipo deve ser ciencia, confirmacao, desconhecimento ou naorealizada.");
}

int EventoNFe(Contexto& c) {
    // The type is checked first, so a bad --tipo is reported even when --chave is also missing.
    const TTpEvento tipo = TipoManifestacao(Opcao(c.args, "--tipo"));
    const std::string chave = Opcao(c.args, "--chave");
    if (chave.empty())
        throw ErroUso("Informe --chave com a chave de acesso de 44 dígitos.");
    const TOpcoesEmpresa o = LerOpcoesEmpresa(c);
    // Nunca se assina um evento para uma chave com dígito verificador errado.
    ConferirChave(chave, "--chave");
    TFiscalNFe nfe;
    nfe.Configuracoes().Geral().SSLLib(libWinCrypt);
    ConfigurarComponente(nfe, o, c, "NFe", 15000);
    // The component's event lot is cleared before the one item is added, so Evento[0] is always
    // the event built here.
    auto& lote = nfe.EventoNFe();
    lote.Evento.clear();
    TInfEventoCollectionItem item;
    item.InfEvento.cOrgao(91);
    item.InfEvento.CNPJ = o.cnpj;
    item.InfEvento.chNFe = chave;
    item.InfEvento.dhEvento = AgoraLocal();
    item.InfEvento.tpEvento = tipo;
    // The sequence number is fixed at 1 for every run.
    item.InfEvento.nSeqEvento = 1;
    item.InfEvento.versaoEvento = "1.00";
    item.InfEvento.detEvento.xJust = Opcao(c.args, "--just");
    lote.Evento.push_back(std::move(item));
    auto& env = nfe.WebServices().EnvEvento();
    // The lambda reads the return when it is called, so it shows whatever EnviarEvento left, even
    // after a failure.
    const auto imprimir = [&] {
        const auto& ret = env.EventoRetorno();
        ImprimirResultado(c.saida, ret.cStat, ret.xMotivo, lote.Evento[0].RetInfEvento);
    };
    // On any exception the response is printed only if the service returned a lot cStat
    // (non-zero), and the exception is then rethrown unchanged.
    try {
        nfe.EnviarEvento(1);
    } catch (...) {
        if (env.EventoRetorno().cStat != 0)
            imprimir();
        throw;
    }
    imprimir();
    // Exit code 0 only when the event's cStat is 135, 136 or 155; any other value, for example
    // 573, gives 3.
    return lote.Evento[0].RetInfEvento.cStat == 135 || lote.Evento[0].RetInfEvento.cStat == 136 ||
                   lote.Evento[0].RetInfEvento.cStat == 155
               ? 0
               : 3;
}

// Requires --chave and --obs; --versao may be empty, 3.00 or 4.00.
int EventoCTe(Contexto& c) {
    const std::string chave = Opcao(c.args, "--chave");
    const std::string obs = Opcao(c.args, "--obs");
    const std::string versao = Opcao(c.args, "--versao");
    if (chave.empty() || obs.empty())
        throw ErroUso("Informe --chave (44 dígitos) e --obs (de 15 a 255 caracteres).");
    if (!versao.empty() && versao != "3.00" && versao != "4.00")
        throw ErroUso("--versao deve ser 3.00 ou 4.00.");
    const TOpcoesEmpresa o = LerOpcoesEmpresa(c);
    ConferirChave(chave, "--chave");
    TFiscalCTe cte;
    cte.Configuracoes().Geral().SSLLib(libCapicom);
    // Only "3.00" selects ve300; an empty --versao falls through to ve400.
    cte.Configuracoes().Geral().VersaoDF = versao == "3.00" ? TVersaoCTe::ve300 : TVersaoCTe::ve400;
    ConfigurarComponente(cte, o, c, "CTe", 0);
    auto& lote = cte.EventoCTe();
    lote.Evento.clear();
    TInfEventoCTeCollectionItem item;
    item.InfEvento.CNPJ = o.cnpj;
    item.InfEvento.chCTe = chave;
    item.InfEvento.dhEvento = AgoraLocal();
    // Every event sent here is of the single type tePrestDesacordo, and unlike EventoNFe no cOrgao
    // is set.
    item.InfEvento.tpEvento = tePrestDesacordo;
    item.InfEvento.nSeqEvento = 1;
    item.InfEvento.detEvento.xOBS = obs;
    lote.Evento.push_back(std::move(item));
    auto& env = cte.WebServices().EnvEvento();
    const auto imprimir = [&] {
        const auto& ret = env.EventoRetorno();
        ImprimirResultado(c.saida, ret.cStat, ret.xMotivo, lote.Evento[0].RetInfEvento);
    };
    try {
        cte.EnviarEvento(1);
    } catch (...) {
        if (env.EventoRetorno().cStat != 0)
            imprimir();
        throw;
    }
    imprimir();
    // Returns 0 whenever EnviarEvento does not throw, whatever the event cStat, unlike EventoNFe's
    // 135/136/155 check.
    return 0;
}

RegistrarComando eventoNFe{"evento-nfe", EventoNFe};
RegistrarComando eventoCTe{"evento-cte", EventoCTe};

} // namespace

} // namespace quenvar::cli
