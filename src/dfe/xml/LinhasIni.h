// SPDX-License-Identifier: Apache-2.0
// As regras do config.ini (e dos INI que o usuário edita) sem Qt: quem só lê uma chave, como o
// quenvar-cli, não precisa carregar a camada de dados; o TArquivoIni dela usa as mesmas regras.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Uma linha do arquivo: o texto como estava (sem o fim de linha), a seção a que pertence e, numa
/// linha CHAVE=valor, a chave e o valor aparados (vazios nas outras).
struct TLinhaIni {
    std::string texto, secao, chave, valor;
};

/// O texto do arquivo em UTF-8: arquivo ausente = vazio; sem UTF-8 válido, lido como Latin-1
/// (arquivos antigos do Windows). Lança EFiscalDFeException em pt-BR se não puder ser lido ou tiver
/// bytes nulos.
std::string LerTextoIni(const std::filesystem::path& caminho);

/// As linhas do texto: BOM inicial ignorado, fim de linha "\n" ou "\r\n", comentários ";" e "#",
/// seções "[nome]" e linhas CHAVE=valor. Lança EFiscalDFeException em pt-BR, com nomeArquivo e o
/// número da linha, na primeira linha que não é nenhuma dessas.
std::vector<TLinhaIni> LinhasIni(std::string_view texto, std::string_view nomeArquivo);

/// O texto sem os brancos das pontas (espaço, tabulação, fins de linha, \v e \f); outros caracteres
/// de controle ficam, e uma linha só com eles não é uma linha em branco.
std::string_view AparaBrancosIni(std::string_view s);

/// O valor da primeira chave da seção (nomes sem diferença de maiúsculas); vazio se faltar.
std::string ValorIni(const std::vector<TLinhaIni>& linhas, std::string_view secao, std::string_view chave);

} // namespace quenvar::dfe
