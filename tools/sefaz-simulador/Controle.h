// SPDX-License-Identifier: Apache-2.0
// Controle para testes: falhas injetadas por requisição e registro das requisições atendidas.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sefazsim {

enum class TipoFalha {
    Atraso,
    Http500,
    Vazio,
    XmlInvalido,
    CrcGzip,
    SchemaDesconhecido,
    Redirecionamento,
    Reset,
    // Transporte hostil: resposta a conta-gotas, redirecionamento para http:// ou para outro
    // servidor, resposta enorme.
    Gotejamento,
    RedirecionamentoHttp,
    RedirecionamentoHost,
    Enorme,
    // Resposta de poucos MB cujos documentos inflam até o teto de cada um (ver OpcoesDocZip::bomba).
    Bomba,
};

/// Nome usado no caminho de administração ("atraso", "http500", ...); nullopt se desconhecido.
std::optional<TipoFalha> LerTipoFalha(const std::string& nome);
const char* NomeFalha(TipoFalha t);

struct Falha {
    TipoFalha tipo;
    int vezes = 1;          // quantas requisições seguidas recebem a falha
    std::string caminho;    // vazio: qualquer serviço
    int segundos = 30;      // atraso
    int intervaloMs = 1000; // gotejamento: `bytesPorVez` bytes da resposta a cada intervalo
    int bytesPorVez = 1;
    std::string destino; // redirecionamento-host: URL completa (padrão: o mesmo caminho em localhost)
    int megabytes = 200; // enorme: tamanho aproximado do corpo
};

struct Registro {
    uint64_t seq = 0;
    std::string hora; // relógio simulado
    std::string caminho, operacao, consulta, cnpjCertificado, cnpj, cStat, falha;
    int status = 0;
};

class Controle {
public:
    void Agendar(Falha f);
    void LimparFalhas();
    /// Consome e devolve a falha que vale para este caminho, se houver.
    std::optional<Falha> Proxima(const std::string& caminho);

    void Registrar(Registro r);
    /// Registros com seq > `desde`, uma linha por registro, campos separados por TAB.
    std::string Log(uint64_t desde) const;
    void LimparLog();

private:
    mutable std::mutex trava_;
    std::deque<Falha> falhas_;
    std::deque<Registro> log_;
    uint64_t seq_ = 0;
    static constexpr size_t kMaxRegistros = 10000; // o simulador roda por horas sem crescer
};

} // namespace sefazsim
