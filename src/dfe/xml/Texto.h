// SPDX-License-Identifier: Apache-2.0
// Rotinas de texto das mensagens DF-e: entidades, filtros, extração de elementos, declaração
// UTF-8, números, datas e validação de chave de acesso, CNPJ e CPF.
//
// Todo texto é UTF-8 em std::string. As regras que falam de letras acentuadas valem para as
// letras da faixa Windows-1252 (U+00C0..U+00FF); o resto fica em UTF-8 como está.
#pragma once

#include "dfe/xml/DataHora.h"
#include "dfe/xml/Erros.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

// ---- entidades e filtros -------------------------------------------------------------------

/// Decode verdadeiro: troca as entidades (&amp; &lt; &gt; &quot; &#39; &#45;, as letras
/// acentuadas nomeadas e por último &apos;) pelos caracteres; o texto é UTF-8 (IsUTF8) ou
/// Windows-1252 (convertido para UTF-8 antes). Decode falso: codifica & < > " e '.
std::string ParseText(std::string_view Texto, bool Decode = true, bool IsUTF8 = true);

/// Filtro aplicado a todo valor de texto escrito: tira acentos, codifica as entidades, junta
/// espaços repetidos, troca quebras de linha por QuebraLinha e apara.
std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            std::string_view QuebraLinha, bool SubstituirQuebrasLinha);

/// Filtro aplicado a todo campo de texto lido: tira o primeiro CDATA, ou decodifica as
/// entidades básicas e as referências &#x..; e apara.
std::string ReverterFiltroTextoXML(std::string_view aTexto);

/// Troca letras acentuadas por letras simples (Á→A, ç→c, ø→0, ×→x, ÷→/ ...) e todo caractere
/// fora de backspace, LF, CR e da faixa imprimível " ".."~" por um espaço. O resultado é ASCII.
std::string TiraAcentos(std::string_view texto);

/// CR LF e CR isolado viram LF; depois, se NewLineBreak não for LF, cada LF vira NewLineBreak
/// (vazio remove as quebras). Texto em branco volta como está.
std::string ChangeLineBreak(std::string_view texto, std::string_view NewLineBreak);

// ---- extração ------------------------------------------------------------------------------

/// Conteúdo do elemento Chave (ou o elemento inteiro, com MantemChave) dentro de AString.
/// Com PermitePrefixo, acha também o elemento escrito com prefixo de namespace (ns2:Chave).
/// Vazio quando não acha.
std::string SeparaDados(std::string_view AString, std::string_view Chave, bool MantemChave = false,
                        bool PermitePrefixo = true, bool AIgnoreCase = true);

/// O primeiro resultado não vazio de SeparaDados entre os nomes, na ordem.
std::string SeparaDadosArray(const std::vector<std::string>& AArray, std::string_view AString, bool MantemChave = false,
                             bool PermitePrefixo = true, bool AIgnoreCase = true);

/// Texto entre Inicio e o Fim seguinte (incluindo os dois com IncluiInicioFim); vazio se não
/// houver Inicio.
std::string RetornarConteudoEntre(std::string_view Frase, std::string_view Inicio, std::string_view Fim,
                                  bool IncluiInicioFim = false);

// ---- declaração XML ------------------------------------------------------------------------

/// Declaração UTF-8 padrão das mensagens gravadas e enviadas.
inline constexpr std::string_view CUTF8DeclaracaoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

/// Nos primeiros 50 caracteres, em minúsculas, há "encoding" e depois dele "utf-8".
bool XmlEhUTF8(std::string_view AXML);
/// Sem mudança quando XmlEhUTF8; senão o texto em UTF-8 (bytes inválidos lidos como
/// Windows-1252), sem a declaração antiga e com a declaração UTF-8 na frente.
std::string ConverteXMLtoUTF8(std::string_view AXML);
/// Quando XmlEhUTF8, o texto sem a primeira declaração; senão sem mudança.
std::string ConverteXMLtoNativeString(std::string_view AXML);
/// Do primeiro "<?" até o "?>" seguinte, ou vazio.
std::string ObtemDeclaracaoXML(std::string_view AXML);
/// Tira a declaração (todas as ocorrências dela com aTodas).
std::string RemoverDeclaracaoXML(std::string_view AXML, bool aTodas = false);
/// Põe ADeclaracao na frente quando ela começa com "<?", termina com "?>" e o texto não tem uma.
std::string InserirDeclaracaoXMLSeNecessario(std::string_view AXML, std::string_view ADeclaracao = CUTF8DeclaracaoXML);

/// O texto sem os caracteres de controle e brancos (bytes até o espaço) das duas pontas.
/// No cabeçalho porque o leitor o chama a cada campo e a chamada custava mais que o trabalho.
inline std::string_view Aparar(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}
/// O texto com as letras ASCII em maiúsculas (nomes de seções, chaves e métodos; o resto intacto).
std::string MaiusculasASCII(std::string_view s);
/// No máximo `maximo` caracteres (UTF-8) de `valor`; um valor maior fica com os primeiros
/// `maximo` - 1 e "…" (um texto fora do leiaute não ocupa memória nem tela). Só copia o que fica.
std::string CortarTexto(std::string_view valor, size_t maximo);

// ---- números e datas -----------------------------------------------------------------------

/// Os caracteres "0".."9" do texto, na ordem.
std::string OnlyNumber(std::string_view texto);

/// Texto decimal de Numero com zeros à esquerda, cortado nos últimos `tamanho` caracteres.
std::string IntToStrZero(int64_t Numero, int tamanho);

/// Lê um número com "." ou "," como separador decimal; havendo mais de um separador, os
/// primeiros são retirados ("1.234,56" → 1234.56). Lança EConversao se não for legível.
double StringToFloat(std::string_view texto);
/// Como StringToFloat, mas devolve Def para texto vazio ou ilegível.
double StringToFloatDef(std::string_view texto, double Def);

/// Valor formatado pela máscara ("0.00"; '#' nas decimais = opcional), sem separador de
/// milhar, com `separador` como separador decimal. Máscara vazia: forma mais curta do valor.
/// Arredonda pela representação decimal, metade para longe do zero.
std::string FloatToString(double valor, char separador = '.', std::string_view mascara = {});
/// "0" seguido de "." e `decimais` zeros ("0" para 0 decimais).
std::string FloatMask(int decimais);

/// AAAA-MM-DDThh:mm:ss.
std::string DateTimeTodh(const TDataHora& valor);

// ---- validações ----------------------------------------------------------------------------

/// Dígito verificador módulo 11 (pesos 2..9 repetidos a partir da direita; 0 quando o resto é
/// 0 ou 1). Falso, com Digito 0, quando a chave está vazia ou tem algo além de dígitos.
bool GerarDigito(int& Digito, std::string_view chave);

/// Código IBGE de uma UF da tabela ou um dos códigos nacionais 90 e 91.
bool ValidarCodigoUF(int codigo);
/// Quatro dígitos AAMM com mês de 01 a 12.
bool ValidarAAMM(std::string_view aamm);
/// Exatamente 14 dígitos (sem pontuação), não todos zero, com os dois dígitos verificadores.
bool ValidarCNPJ(std::string_view numero);
/// Exatamente 11 dígitos (sem pontuação), não um só dígito repetido, com os dois verificadores.
bool ValidarCPF(std::string_view numero);
/// Texto não vazio formado só por dígitos.
bool ValidarNumeros(std::string_view texto);

/// CNPJ (posições 7-20) ou CPF (10-20) do emitente contido na chave de acesso, conforme o
/// modelo, a série e o tipo de emissão. Vazio quando a chave não tem 44 dígitos.
std::string ExtrairCNPJCPFChaveAcesso(std::string_view chave);

/// Chave de acesso válida: 44 dígitos (separadores ignorados), dígito verificador, código da
/// UF, ano e mês, e CNPJ/CPF do emitente. Nunca lança.
bool ValidarChave(std::string_view chave);

} // namespace quenvar::dfe
