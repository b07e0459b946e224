// SPDX-License-Identifier: Apache-2.0
// quenvar-cli chave exportar ARQUIVO | chave importar ARQUIVO: a chave do escritório, que abre as
// senhas dos certificados em todos os computadores do mesmo banco. O arquivo vai cifrado com uma
// senha lida da entrada padrão (nunca de argumento).
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "data/ChaveEscritorio.h"

#include <ostream>

namespace quenvar::cli {
namespace {

std::filesystem::path Arquivo(const Contexto& ctx) {
    for (const auto& a : ctx.args)
        if (!a.starts_with("--"))
            return a;
    throw ErroUso("Informe o ARQUIVO da chave.");
}

int Exportar(Contexto& ctx) {
    const auto arquivo = Arquivo(ctx);
    auto dm = ConectarBanco();
    const QString senha = QString::fromStdString(LerLinha(ctx.entrada));
    data::ExportarChaveEscritorio(dm->Conexao(), arquivo, senha);
    ctx.saida << "Chave do escritório exportada para " << arquivo.string()
              << ". Leve o arquivo e a senha a cada computador e rode lá: quenvar-cli chave importar ARQUIVO\n";
    return 0;
}

int Importar(Contexto& ctx) {
    const auto arquivo = Arquivo(ctx);
    auto dm = ConectarBanco();
    const QString senha = QString::fromStdString(LerLinha(ctx.entrada));
    const QString escritorio = data::ImportarChaveEscritorio(dm->Conexao(), arquivo, senha);
    ctx.saida << "Chave do escritório " << escritorio.toStdString() << " importada neste computador.\n";
    return 0;
}

RegistrarComando rExportar{"chave exportar", Exportar};
RegistrarComando rImportar{"chave importar", Importar};

} // namespace
} // namespace quenvar::cli
