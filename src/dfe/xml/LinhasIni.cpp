// SPDX-License-Identifier: Apache-2.0
#include "dfe/xml/LinhasIni.h"

#include "dfe/xml/Erros.h"
#include "dfe/xml/IniMemoria.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace quenvar::dfe {

// Returns an empty view when every byte is one of the six blanks, so find_last_not_of is only
// reached when a non-blank exists.
std::string_view AparaBrancosIni(std::string_view s) {
    constexpr std::string_view brancos = " \t\n\v\f\r";
    const auto ini = s.find_first_not_of(brancos);
    if (ini == std::string_view::npos)
        return {};
    return s.substr(ini, s.find_last_not_of(brancos) - ini + 1);
}

std::string LerTextoIni(const std::filesystem::path& caminho) {
    const std::string nome = caminho.filename().string();
    std::error_code ec;
    // std::filesystem::exists with an error_code does not throw, so a missing file, or one whose
    // existence cannot be checked, gives empty text instead of an error.
    if (!std::filesystem::exists(caminho, ec))
        return {};
    std::ifstream arquivo(caminho, std::ios::binary);
    std::string bytes;
    if (arquivo)
        bytes.assign(std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>());
    // A read that stops at end of file sets failbit together with eofbit, so only a failure
    // without eof counts as a read error, and errno gives the reason.
    if (!arquivo && !arquivo.eof())
        throw EFiscalDFeException("Não foi possível ler o arquivo " + nome + ": " + TextoErroSistema(errno));
    if (bytes.find('\0') != std::string::npos)
        throw EFiscalDFeException("O arquivo " + nome + " está danificado (contém dados binários).");
    if (utf8::Valido(bytes))
        return bytes;
    // Each byte becomes the code point of the same value. That takes at most two UTF-8 bytes,
    // which is why the reserve is doubled.
    std::string texto;
    texto.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes)
        utf8::Acrescentar(texto, b);
    return texto;
}

std::vector<TLinhaIni> LinhasIni(std::string_view texto, std::string_view nomeArquivo) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (texto.starts_with(bom))
        texto.remove_prefix(bom.size());
    std::vector<TLinhaIni> linhas;
    std::string secao;
    int numero = 0;
    // The bound includes texto.size(), so a last line without a final newline is still read. When
    // the text ends in '\n', the extra pass sees an empty last line and stops at the break below.
    // So "a=1\n" gives one line and empty text gives none.
    for (size_t ini = 0; ini <= texto.size();) {
        const auto fim = std::min(texto.find('\n', ini), texto.size());
        std::string_view linha = texto.substr(ini, fim - ini);
        const bool ultima = fim == texto.size();
        ini = fim + 1;
        if (linha.ends_with('\r'))
            linha.remove_suffix(1);
        ++numero;
        if (ultima && linha.empty())
            break; // fim de arquivo com quebra de linha
        const std::string_view aparada = AparaBrancosIni(linha);
        // Every line is kept with its raw text and current section, comments and blank lines
        // included, so the file can be written back as it was.
        TLinhaIni l{std::string(linha), secao, {}, {}};
        if (aparada.empty() || aparada.front() == ';' || aparada.front() == '#') {
            // comentário ou linha em branco
        } else if (aparada.front() == '[') {
            // The size check rejects "[]"; "[x]" is the shortest header accepted.
            if (aparada.back() != ']' || aparada.size() < 3)
                throw EFiscalDFeException("O arquivo " + std::string(nomeArquivo) +
                                          " tem uma seção malformada na linha " + std::to_string(numero) + ".");
            secao = AparaBrancosIni(aparada.substr(1, aparada.size() - 2));
            l.secao = secao;
        } else {
            // The line splits at the first '=': "a=b=c" gives key "a" and value "b=c", while "=x"
            // has no key and is rejected.
            const auto igual = aparada.find('=');
            if (igual == 0 || igual == std::string_view::npos)
                throw EFiscalDFeException("O arquivo " + std::string(nomeArquivo) + " tem uma linha inválida (linha " +
                                          std::to_string(numero) + "): esperado CHAVE=valor.");
            l.chave = AparaBrancosIni(aparada.substr(0, igual));
            l.valor = AparaBrancosIni(aparada.substr(igual + 1));
        }
        linhas.push_back(std::move(l));
    }
    return linhas;
}

std::string ValorIni(const std::vector<TLinhaIni>& linhas, std::string_view secao, std::string_view chave) {
    // Lines with an empty key are skipped, which covers comments, blank lines and section headers.
    // The first match wins even when the key repeats.
    for (const auto& l : linhas)
        if (!l.chave.empty() && TIniMemoria::MesmoNome(l.secao, secao) && TIniMemoria::MesmoNome(l.chave, chave))
            return l.valor;
    return {};
}

} // namespace quenvar::dfe
