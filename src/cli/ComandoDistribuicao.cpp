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

// Tamanho de cada campo no leiaute da distribuição; um valor maior sai cortado com "…". O nome do
// arquivo não está no leiaute: o teto é o de um caminho no sistema de arquivos.
constexpr size_t CTamanhoNSU = 15, CTamanhoChave = 44, CTamanhoCNPJCPF = 14, CTamanhoxNome = 60, CTamanhoxMotivo = 255,
                 CTamanhoCaminho = 4096;

/// A linha de um campo com o valor cortado no tamanho do leiaute (sem copiar o valor inteiro).
Campo CampoCortado(std::string_view nome, std::string_view valor, size_t maximo) {
    return Campo{nome, dfe::CortarTexto(valor, maximo)};
}

template <class TDist> void Imprimir(std::ostream& out, TDist& dist) {
    const auto& r = dist.retDistDFeInt();
    out << Campo{"cStat", std::to_string(r.cStat)} << CampoCortado("xMotivo", r.xMotivo, CTamanhoxMotivo)
        << CampoCortado("ultNSU", r.ultNSU, CTamanhoNSU) << CampoCortado("maxNSU", r.maxNSU, CTamanhoNSU);
    const auto& nomes = dist.NomesArqItens();
    for (size_t i = 0; i < r.docZip.size(); ++i) {
        const auto& item = r.docZip[i];
        const auto& d = item.resDFe;
        const std::string& chave = !d.chDFe.empty()                ? d.chDFe
                                   : !item.resEvento.chDFe.empty() ? item.resEvento.chDFe
                                                                   : item.procEvento.chDFe;
        out << CampoCortado("NSU", item.NSU, CTamanhoNSU) << Campo{"schema", dfe::SchemaDFeToStr(item.schema)}
            << CampoCortado("chDFe", chave, CTamanhoChave) << CampoCortado("CNPJCPF", d.CNPJCPF, CTamanhoCNPJCPF)
            << CampoCortado("xNome", d.xNome, CTamanhoxNome)
            << Campo{"dhEmi", d.dhEmi.DataZero() ? std::string() : dfe::DateTimeTodh(d.dhEmi)}
            << Campo{"vNF", d.vNF.Texto2()} << Campo{"cSitDFe", SituacaoTexto(d.cSitDFe)}
            << CampoCortado("NomeArq", i < nomes.size() ? std::string_view(nomes[i]) : std::string_view(),
                            CTamanhoCaminho);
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
