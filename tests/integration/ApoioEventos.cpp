// SPDX-License-Identifier: Apache-2.0
// Apoio dos testes de eventos de ponta a ponta.
#include "ApoioEventos.h"

#include "dfe/ServicosDFe.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace apoio_eventos {

namespace fs = std::filesystem;
using quenvar::dfe::TDataHora;

// Reads the whole file in binary; a file that cannot be opened gives an empty string, because
// inserting a stream buffer that yields nothing leaves the string stream empty.
std::string Ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps only lines of exactly 44 characters, the length of an access key, so headers, counts and
// blank lines in the reply are dropped.
std::vector<std::string> Chaves(const std::string& t) {
    std::vector<std::string> v;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);)
        if (l.size() == 44)
            v.push_back(l);
    return v;
}

namespace {

// Autorizadora de eventos CT-e de cada UF, como o simulador a atende.
std::string AutorizadoraSimulador(const std::string& uf) {
    // Six UFs have their own path in the simulator; AP, PE and RR go to SVSP; any other UF, for
    // example "BA", falls through to "SVRS".
    if (uf == "MG" || uf == "MS" || uf == "MT" || uf == "PR" || uf == "RS" || uf == "SP")
        return uf;
    if (uf == "AP" || uf == "PE" || uf == "RR")
        return "SVSP";
    return "SVRS";
}

} // namespace

// A tabela embutida com os serviços de evento e distribuição apontados para o simulador.
std::string TabelaNoSimulador(const std::string& recurso, const std::string& base) {
    // Rewrites the embedded table line by line, keeping every section header and every line it
    // does not redirect.
    std::istringstream in{std::string(quenvar::dfe::TabelaServicosEmbutida(recurso))};
    std::string saida, secao;
    for (std::string l; std::getline(in, l);) {
        // Strips a trailing CR so that the header and key comparisons below also work on tables
        // saved with CRLF endings.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.starts_with("[")) {
            // The section name is the text between the brackets: "[CTe_SP_P]" gives "CTe_SP_P",
            // whose 8 characters mark a per-UF CT-e section, with the UF at offset 4 ("SP").
            secao = l.substr(1, l.find(']') - 1);
            saida += l + "\n";
            // Right after each per-UF CT-e header, but not after the national ones, both event
            // versions are written with the authorizer path; "CTe_BA_P", for example, gets
            // base/SVRS/CTeRecepcaoEvento/….
            if (secao.starts_with("CTe_") && secao.size() == 8 && secao != "CTe_AN_P" && secao != "CTe_AN_H") {
                const std::string aut = AutorizadoraSimulador(secao.substr(4, 2));
                saida += "RecepcaoEvento_3.00=" + base + "/" + aut + "/CTeRecepcaoEvento/CTeRecepcaoEvento.asmx\n";
                saida += "RecepcaoEvento_4.00=" + base + "/" + aut + "/CTeRecepcaoEventoV4/CTeRecepcaoEventoV4.asmx\n";
            }
            // Keeps the header line from also being treated as a key line.
            continue;
        }
        const std::string chave = l.substr(0, l.find('='));
        // The section's own event lines are dropped, because the ones written after the header
        // replace them; keeping both would give the same key twice.
        if (secao.starts_with("CTe_") && secao.size() == 8 && chave.starts_with("RecepcaoEvento_"))
            continue;
        // In the national sections, NF-e events and distribution point at the simulator root, and
        // CT-e only gets its distribution redirected; every other line is copied unchanged.
        if ((secao == "NFe_AN_P" || secao == "NFe_AN_H") && chave.starts_with("RecepcaoEvento_"))
            l = chave + "=" + base + "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx";
        else if ((secao == "NFe_AN_P" || secao == "NFe_AN_H") && chave.starts_with("NFeDistribuicaoDFe_"))
            l = chave + "=" + base + "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
        else if ((secao == "CTe_AN_P" || secao == "CTe_AN_H") && chave.starts_with("CTeDistribuicaoDFe_"))
            l = chave + "=" + base + "/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx";
        saida += l + "\n";
    }
    return saida;
}

quenvar::dfe::TDataHora Agora() {
    // localtime_r counts years from 1900 and months from 0, hence the +1900 and +1 below.
    const std::time_t t = std::time(nullptr);
    std::tm l{};
    localtime_r(&t, &l);
    return {l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec, 0};
}

PastaTemporaria::PastaTemporaria(const std::string& nome) {
    std::string modelo = (fs::temp_directory_path() / (nome + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX suffix with a unique name and creates the folder; the name it
    // returns is kept for the destructor.
    FCaminho = ::mkdtemp(modelo.data());
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    fs::remove_all(FCaminho, ec);
}

} // namespace apoio_eventos
