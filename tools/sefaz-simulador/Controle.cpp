// SPDX-License-Identifier: Apache-2.0
// Fila de falhas e registro circular das requisições.
#include "Controle.h"

#include <algorithm>

namespace sefazsim {

namespace {

// Both lookups scan this table linearly. A TipoFalha left out of it cannot be parsed by
// LerTipoFalha, and NomeFalha returns "" for it.
constexpr std::pair<TipoFalha, const char*> kNomes[] = {
    {TipoFalha::Atraso, "atraso"},
    {TipoFalha::Http500, "http500"},
    {TipoFalha::Vazio, "vazio"},
    {TipoFalha::XmlInvalido, "xml-invalido"},
    {TipoFalha::CrcGzip, "crc-gzip"},
    {TipoFalha::SchemaDesconhecido, "schema-desconhecido"},
    {TipoFalha::Redirecionamento, "redirecionamento"},
    {TipoFalha::Reset, "reset"},
    {TipoFalha::Gotejamento, "gotejamento"},
    {TipoFalha::RedirecionamentoHttp, "redirecionamento-http"},
    {TipoFalha::RedirecionamentoHost, "redirecionamento-host"},
    {TipoFalha::Enorme, "enorme"},
    {TipoFalha::Bomba, "bomba"},
};

} // namespace

std::optional<TipoFalha> LerTipoFalha(const std::string& nome) {
    for (const auto& [t, n] : kNomes)
        if (nome == n)
            return t;
    return std::nullopt;
}

const char* NomeFalha(TipoFalha t) {
    for (const auto& [tipo, n] : kNomes)
        if (t == tipo)
            return n;
    return "";
}

void Controle::Agendar(Falha f) {
    std::lock_guard trava(trava_);
    // At most 1000 failures stay queued. Further Agendar calls are dropped without notice.
    if (falhas_.size() < 1000)
        falhas_.push_back(std::move(f));
}

void Controle::LimparFalhas() {
    std::lock_guard trava(trava_);
    falhas_.clear();
}

// Picks the first failure in scheduling order whose path is empty or equal to this one. The copy
// is taken before the decrement, so the caller sees the original vezes. The entry is erased once
// vezes reaches 0 or below, which means a value of 0 or less is still served once.
std::optional<Falha> Controle::Proxima(const std::string& caminho) {
    std::lock_guard trava(trava_);
    auto it = std::find_if(falhas_.begin(), falhas_.end(),
                           [&](const Falha& f) { return f.caminho.empty() || f.caminho == caminho; });
    if (it == falhas_.end())
        return std::nullopt;
    Falha f = *it;
    if (--it->vezes <= 0)
        falhas_.erase(it);
    return f;
}

void Controle::Registrar(Registro r) {
    std::lock_guard trava(trava_);
    // seq is assigned under the lock and only grows. LimparLog does not reset it, so a client that
    // polls Log with the last seq it saw keeps reading from where it stopped.
    r.seq = ++seq_;
    log_.push_back(std::move(r));
    // Beyond kMaxRegistros the oldest entries are dropped, and a later Log call no longer returns
    // them.
    while (log_.size() > kMaxRegistros)
        log_.pop_front();
}

std::string Controle::Log(uint64_t desde) const {
    std::lock_guard trava(trava_);
    std::string s;
    for (const auto& r : log_) {
        if (r.seq <= desde)
            continue;
        s += std::to_string(r.seq) + '\t' + r.hora + '\t' + r.caminho + '\t' + r.operacao + '\t' + r.consulta + '\t' +
             r.cnpjCertificado + '\t' + r.cnpj + '\t' + r.cStat + '\t' + std::to_string(r.status) + '\t' + r.falha +
             '\n';
    }
    return s;
}

void Controle::LimparLog() {
    std::lock_guard trava(trava_);
    log_.clear();
}

} // namespace sefazsim
