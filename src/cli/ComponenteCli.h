// SPDX-License-Identifier: Apache-2.0
// Configuração de um componente DF-e a partir das opções comuns dos comandos do quenvar-cli
// (--uf, --cnpj, --serie, --ambiente P|H, --schemas; a senha vem da entrada padrão).
#pragma once

#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "cli/FachadaCli.h"
#include "dfe/FiscalDFe.h"
#include "dfe/xml/Estados.h"
#include "dfe/xml/PastaAplicacao.h"
#include "dfe/xml/Texto.h"

#include <ctime>
#include <string>

namespace quenvar::cli {

/// A empresa em nome de quem o comando fala com a autoridade.
struct TOpcoesEmpresa {
    std::string uf, cnpj, serie, schemas;
    dfe::TTipoAmbiente ambiente = dfe::taProducao;
    int timeOutMs = 0; ///< --timeout; 0 = o do componente
};

inline TOpcoesEmpresa LerOpcoesEmpresa(Contexto& c) {
    TOpcoesEmpresa o;
    o.uf = Opcao(c.args, "--uf");
    o.cnpj = Opcao(c.args, "--cnpj");
    o.serie = Opcao(c.args, "--serie");
    o.schemas = Opcao(c.args, "--schemas");
    const std::string amb = Opcao(c.args, "--ambiente");
    if (o.uf.empty() || o.cnpj.empty() || o.serie.empty())
        throw ErroUso("Informe --uf, --cnpj e --serie (a senha do certificado vem da entrada padrão).");
    if (dfe::UFtoCUF(o.uf) < 0)
        throw ErroUso("UF inválida: " + o.uf + " (use a sigla em maiúsculas, por exemplo SP).");
    o.cnpj = ConferirCNPJCPF(o.cnpj, "--cnpj");
    if (const std::string t = Opcao(c.args, "--timeout"); !t.empty())
        o.timeOutMs = ConferirTimeOut(t);
    if (amb == "H")
        o.ambiente = dfe::taHomologacao;
    else if (!amb.empty() && amb != "P")
        throw ErroUso("--ambiente deve ser P (produção) ou H (homologação).");
    return o;
}

/// Configura como o programa faz antes de cada chamada: UF, ambiente, certificado (número de série
/// e senha lida da entrada) e a pasta de esquemas do tipo (padrão: pasta da aplicação +
/// "Schemas/" + pastaEsquemas). Os provedores (Geral.SSLLib) ficam por conta de cada comando.
/// O tempo limite é --timeout ou, sem ele, o que o programa usa para o tipo: timeOutPadrao (NF-e,
/// 15 s) ou, com 0, o do próprio componente (CT-e, 5 s).
inline void ConfigurarComponente(dfe::TFiscalDFe& comp, const TOpcoesEmpresa& o, Contexto& c, const char* pastaEsquemas,
                                 int timeOutPadrao) {
    auto& cfg = comp.Configuracoes();
    cfg.WebServices().UF(o.uf);
    cfg.WebServices().Ambiente = o.ambiente;
    if (o.timeOutMs > 0)
        cfg.WebServices().TimeOut(o.timeOutMs);
    else if (timeOutPadrao > 0)
        cfg.WebServices().TimeOut(timeOutPadrao);
    cfg.Certificados().NumeroSerie(o.serie);
    security::TSegredo senha = LerSenha(c);
    cfg.Certificados().Senha(senha.Texto());
    cfg.Arquivos().PathSchemas(o.schemas.empty() ? (dfe::PastaAplicacao() / "Schemas" / pastaEsquemas).string() + "/"
                                                 : o.schemas);
}

/// Agora, no relógio local.
inline dfe::TDataHora AgoraLocal() {
    const std::time_t t = std::time(nullptr);
    std::tm l{};
    localtime_r(&t, &l);
    return {l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec, 0};
}

} // namespace quenvar::cli
