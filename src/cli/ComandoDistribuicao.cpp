// SPDX-License-Identifier: Apache-2.0
// quenvar-cli dist-nfe e dist-cte: consulta a Distribuição DF-e com o componente configurado pelas
// opções e imprime a resposta lida em linhas nome=valor.
#include "cli/Comando.h"
#include "cli/ComponenteCli.h"
#include "cli/Entradas.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "dfe/xml/Texto.h"

#include <ostream>

namespace quenvar::cli {

namespace {

const char* SituacaoTexto(dfe::TSituacaoDFe s) {
    switch (s) {
    case dfe::snAutorizado:
        return "snAutorizado";
    case dfe::snDenegado:
        return "snDenegado";
    case dfe::snCancelado:
        return "snCancelado";
    case dfe::snEncerrado:
        return "snEncerrado";
    }
    return "";
}

/// Configura o componente como o programa faz antes de cada consulta.
void Configurar(Contexto& c, dfe::TFiscalDFe& comp, const std::string& pastaEsquemas, int timeOutPadrao) {
    ConfigurarComponente(comp, LerOpcoesEmpresa(c), c, pastaEsquemas.c_str(), timeOutPadrao);
}

/// Um e só um critério entre os permitidos, conferido antes de qualquer tráfego.
void ConferirCriterio(const std::string& ult, const std::string& nsu, const std::string& chave, const char* uso) {
    if ((!ult.empty()) + (!nsu.empty()) + (!chave.empty()) != 1)
        throw ErroUso(uso);
    if (!ult.empty())
        ConferirNSU(ult, "--ult-nsu");
    if (!nsu.empty())
        ConferirNSU(nsu, "--nsu");
    if (!chave.empty())
        ConferirChave(chave, "--chave");
}

template <class TDist> void Imprimir(std::ostream& out, TDist& dist) {
    const auto& r = dist.retDistDFeInt();
    out << Campo{"cStat", std::to_string(r.cStat)} << Campo{"xMotivo", r.xMotivo} << Campo{"ultNSU", r.ultNSU}
        << Campo{"maxNSU", r.maxNSU};
    const auto& nomes = dist.NomesArqItens();
    for (size_t i = 0; i < r.docZip.size(); ++i) {
        const auto& item = r.docZip[i];
        const auto& d = item.resDFe;
        out << Campo{"NSU", item.NSU} << Campo{"schema", dfe::SchemaDFeToStr(item.schema)}
            << Campo{"chDFe", !d.chDFe.empty()                ? d.chDFe
                              : !item.resEvento.chDFe.empty() ? item.resEvento.chDFe
                                                              : item.procEvento.chDFe}
            << Campo{"CNPJCPF", d.CNPJCPF} << Campo{"xNome", d.xNome}
            << Campo{"dhEmi", d.dhEmi.DataZero() ? std::string() : dfe::DateTimeTodh(d.dhEmi)}
            << Campo{"vNF", d.vNF.Texto2()} << Campo{"cSitDFe", SituacaoTexto(d.cSitDFe)}
            << Campo{"NomeArq", i < nomes.size() ? nomes[i] : std::string()};
    }
}

/// Roda a consulta; uma recusa do serviço ainda imprime a resposta lida antes de falhar.
template <class TComp> int Consultar(Contexto& c, TComp& comp, const std::function<void()>& consulta) {
    auto& dist = comp.WebServices().DistribuicaoDFe();
    try {
        consulta();
    } catch (const dfe::EFiscalDFeException&) {
        if (dist.retDistDFeInt().cStat != 0)
            Imprimir(c.saida, dist);
        throw;
    }
    Imprimir(c.saida, dist);
    return 0;
}

int DistNFe(Contexto& c) {
    const std::string ult = Opcao(c.args, "--ult-nsu"), nsu = Opcao(c.args, "--nsu"), chave = Opcao(c.args, "--chave");
    ConferirCriterio(ult, nsu, chave, "Informe um critério: --ult-nsu N, --nsu N ou --chave CHAVE.");
    dfe::TFiscalNFe nfe;
    nfe.Configuracoes().Geral().SSLLib(dfe::libWinCrypt);
    nfe.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = true;
    Configurar(c, nfe, "NFe", 15000);
    const int cUF = nfe.Configuracoes().WebServices().UFCodigo();
    const std::string cnpj = Opcao(c.args, "--cnpj");
    return Consultar(c, nfe, [&] { nfe.DistribuicaoDFe(cUF, cnpj, ult, nsu, chave); });
}

int DistCTe(Contexto& c) {
    const std::string ult = Opcao(c.args, "--ult-nsu"), nsu = Opcao(c.args, "--nsu");
    ConferirCriterio(ult, nsu, {}, "Informe um critério: --ult-nsu N ou --nsu N.");
    dfe::TFiscalCTe cte;
    cte.Configuracoes().Geral().SSLLib(dfe::libCapicom);
    Configurar(c, cte, "CTe", 0);
    const int cUF = cte.Configuracoes().WebServices().UFCodigo();
    const std::string cnpj = Opcao(c.args, "--cnpj");
    return Consultar(c, cte, [&] { cte.DistribuicaoDFe(cUF, cnpj, ult, nsu, {}); });
}

RegistrarComando distNFe{"dist-nfe", DistNFe};
RegistrarComando distCTe{"dist-cte", DistCTe};

} // namespace

} // namespace quenvar::cli
