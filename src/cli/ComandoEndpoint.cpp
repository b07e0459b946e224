// SPDX-License-Identifier: Apache-2.0
// quenvar-cli endpoint: consulta a tabela de serviços como as chamadas DF-e fazem.
#include "cli/Comando.h"
#include "dfe/ServicosDFe.h"
#include "dfe/xml/PastaAplicacao.h"

#include <ostream>

namespace quenvar::cli {

namespace {

// Checks the options, looks the service up in the NFe or CTe table through TServicosDFe, and
// prints what was found as four NAME=value lines.
int Endpoint(Contexto& ctx) {
    using namespace quenvar::dfe;
    const std::string modelo = Opcao(ctx.args, "--modelo");
    const std::string uf = Opcao(ctx.args, "--uf");
    const std::string ambiente = Opcao(ctx.args, "--ambiente");
    const std::string servico = Opcao(ctx.args, "--servico");
    std::string versaoTexto = Opcao(ctx.args, "--versao");

    // NFCe uses the same table as NFe, and CTeOS and GTVe use the CTe table; the nfe flag alone
    // later picks both the table and the schema folder.
    const bool nfe = modelo == "NFe" || modelo == "NFCe";
    const bool cte = modelo == "CTe" || modelo == "CTeOS" || modelo == "GTVe";
    if (!nfe && !cte)
        throw ErroUso("Informe --modelo NFe, NFCe, CTe, CTeOS ou GTVe.");
    if (uf.empty())
        throw ErroUso("Informe --uf (sigla da UF, AN, SVRS, SVAN, SVC-AN, SVC-RS, SVC-SP...).");
    if (ambiente != "P" && ambiente != "H")
        throw ErroUso("Informe --ambiente P (produção) ou H (homologação).");
    if (servico.empty())
        throw ErroUso("Informe --servico (por exemplo NFeDistribuicaoDFe ou RecepcaoEvento).");
    // Without --versao, the NFe family asks for 4.00 and the CTe family for 3.00.
    if (versaoTexto.empty())
        versaoTexto = nfe ? "4.00" : "3.00";
    // A conversion result of zero or less stops the command with a usage error before any table
    // lookup.
    const double pedida = TServicosDFe::VersaoSchemaStringToDouble(versaoTexto);
    if (pedida <= 0)
        throw ErroUso("Versão inválida: " + versaoTexto + " (use por exemplo 4.00).");

    TServicosDFe servicos(nfe ? tsNFe : tsCTe);
    servicos.PathSchemas = PastaAplicacao() / "Schemas" / (nfe ? "NFe" : "CTe");
    // The printed VERSAO is taken from versao after the lookup, not from pedida, so it shows
    // whatever value the call leaves there.
    double versao = pedida;
    std::string url, ns, acao;
    servicos.LerServicoDeParams(modelo, uf, ambiente == "H" ? taHomologacao : taProducao, servico, versao, url, ns,
                                acao);
    ctx.saida << "URL=" << url << '\n'
              << "VERSAO=" << TServicosDFe::VersaoSchemaDoubleToString(versao) << '\n'
              << "SERVICO=" << ns << '\n'
              << "SOAPACTION=" << acao << '\n';
    return 0;
}

RegistrarComando registro{"endpoint", Endpoint};

} // namespace

} // namespace quenvar::cli
