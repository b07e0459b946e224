// SPDX-License-Identifier: Apache-2.0
// TGerador: escritor de XML só para frente, que formata cada valor pelo tipo do campo, aplica os
// limites de tamanho do leiaute e junta alertas em vez de falhar.
#pragma once

#include "dfe/xml/TipoCampo.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Modelo padrão dos alertas do gerador.
inline constexpr std::string_view CFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

inline constexpr std::string_view ERR_MSG_VAZIO = "Nenhum valor informado";
inline constexpr std::string_view ERR_MSG_MENOR = "Tamanho menor que o mínimo permitido";
inline constexpr std::string_view ERR_MSG_MAIOR = "Tamanho maior que o máximo permitido";
inline constexpr std::string_view ERR_MSG_INVALIDO = "Conteúdo inválido";

/// Opções do gerador (os construtores de mensagem as ajustam pela configuração do componente).
struct TGeradorOpcoes {
    char DecimalChar = '.';
    bool SomenteValidar = false;
    bool IdentarXML = false;
    bool RetirarEspacos = true;
    bool RetirarAcentos = true;
    int NivelIdentacao = 0;
    int TamanhoIdentacao = 3;
    bool SuprimirDecimais = false;
    bool TagVaziaNoFormatoResumido = true;
    std::string FormatoAlerta{CFormatoAlertaPadrao};
    std::string QuebraLinha;
};

/// Escritor de XML. Nunca falha por valor ruim: escreve o que formatou e registra alertas.
class TGerador {
public:
    std::string ArquivoFormatoXML;           ///< o texto escrito até agora
    std::vector<std::string> ListaDeAlertas; ///< alertas no formato de Opcoes.FormatoAlerta
    TGeradorOpcoes Opcoes;
    std::string Prefixo; ///< posto antes de todo nome de elemento (vazio no sistema)

    /// Escreve "<TAG>" (TAG pode trazer atributos) ou, com TAG começando por "/", a tag de fim.
    /// Identar deixa o grupo mudar a profundidade da indentação.
    void wGrupo(std::string_view TAG, std::string_view ID = {}, bool Identar = true);

    /// Escreve um elemento. ocorrencias: 1 obrigatório, 0 opcional, < 0 nunca escrito.
    /// min e max são tamanhos em caracteres; Atributo é texto extra para a tag de início.
    void wCampo(TTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max, int ocorrencias,
                const TValorCampo& valor, std::string_view Descricao = {}, bool ParseTextoXML = true,
                std::string_view Atributo = {});

    /// Escreve CNPJ (mais de 11 dígitos ou nenhum) ou CPF (1 a 11 dígitos), com zeros à esquerda
    /// quando PreencheZeros, e registra "Conteúdo inválido" quando os dígitos não conferem.
    void wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF, bool obrigatorio = true,
                       bool PreencheZeros = true);

    /// Registra um alerta (ignorado quando Alerta está em branco).
    void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Alerta, std::string_view Descricao);

    /// Acrescenta texto pronto como está (por exemplo, uma assinatura).
    void wTexto(std::string_view texto);

    /// Verdadeiro quando nenhum alerta foi registrado.
    bool SemAlertas() const { return ListaDeAlertas.empty(); }

    /// A cadeia das tags abertas, como aparece em %TAGNIVEL%.
    const std::string& TagNivel() const { return FTagNivel; }

private:
    std::string Identacao() const;
    std::string FTagNivel;
};

} // namespace quenvar::dfe
