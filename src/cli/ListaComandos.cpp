// SPDX-License-Identifier: Apache-2.0
// Nome e ajuda de todos os comandos do quenvar-cli, na ordem em que a ajuda os mostra. A lista fica
// num lugar só para que o quenvar-cli mostre a ajuda e reconheça os comandos do quenvar-cli-completo
// sem carregar as bibliotecas deles.
#include "cli/Comando.h"

namespace quenvar::cli {

namespace {

// Each entry pairs a command name, one or two words, with its usage text. The names are the same
// strings the command files give to RegistrarComando, such as "usuario remover" and "validar", so
// a new command also needs an entry here to be listed. In the usage texts, parentheses with | mark
// alternatives, brackets mark optional parts, and three spaces separate the arguments from the
// description. An empty text, as for "usuario listar", means the command takes nothing.
constexpr DescricaoComando kComandos[] = {
    {"empresa adicionar",
     "--cnpj C --nome N --uf UF --serie S [--pasta P] [--email E] [--ciencia-automatica]   (senha do certificado "
     "pela entrada padrão)"},
    {"empresa alterar", "--empresa ID (--ciencia-automatica | --sem-ciencia-automatica)   Ciência da Emissão "
                        "automática dos resumos novos (depois dela o evento conclusivo é obrigatório)"},
    {"empresa listar", "TSV: id, CNPJ, nome, UF, ultimonsu, ultimonsucte, ultimaconsulta"},
    {"buscar-nfe", "(--empresa ID | --todas [--paralelo N])   um passo da varredura NF-e (códigos de saída abaixo)"},
    {"buscar-cte", "(--empresa ID | --todas [--paralelo N])   um passo da varredura CT-e (códigos de saída abaixo)"},
    {"nsu-retidos", "[--empresa ID]   TSV dos NSU retidos e Rejeitados: empresa, tipo, NSU, tentativas, situação, "
                    "motivo"},
    {"servico", "[--paralelo N]   varre cada empresa quando a próxima consulta vence, até SIGTERM (SIGHUP relê "
                "as empresas)"},
    {"listar-docs", "--empresa ID [--modelo 55|57]   TSV dos documentos"},
    {"prazos",
     "[--empresa ID] [--dias N] [--em AAAA-MM-DDThh:mm:ss]   TSV dos documentos com prazo vencido ou vencendo "
     "em N dias (padrão 7): empresa, chave, modelo, número, emitente, autorização, evento, limite, estado "
     "(saída 4: algum vencido)"},
    {"historico", "CHAVE [--empresa ID]   TSV da linha do tempo: empresa, data, passo, protocolo"},
    {"assinar", "--elemento evento --info infEvento --serie SERIE [--senha-arquivo F]   (XML na entrada padrão; sem "
                "--senha-arquivo a 1ª linha da entrada é a senha/PIN)"},
    {"banco criar", "cria o banco do config.ini com as tabelas do Quenvar"},
    {"banco verificar", "conecta, atualiza o esquema e mostra tabelas, colunas e versaobd"},
    {"chave exportar", "ARQUIVO   grava a chave do escritório (senhas dos certificados) cifrada com a senha lida da "
                       "entrada padrão"},
    {"chave importar", "ARQUIVO   guarda neste computador a chave do escritório exportada (senha pela entrada "
                       "padrão)"},
    {"certificado importar", "ARQUIVO.pfx [--senha-arquivo F]   (senha na 1ª linha da entrada padrão ou no arquivo)"},
    {"certificado listar", "  (série, razão social, CNPJ, validade, certificadora, A1|A3)"},
    {"dacte", "(ARQ.xml [...] | --chave CHAVE [...]) (--pdf SAIDA.pdf | --png PASTA [--dpi N])"},
    {"danfe", "(ARQ.xml [ARQ2.xml ...] | --chave CHAVE [...]) --pdf SAIDA.pdf | --png PASTA [--dpi N]"},
    {"dist-nfe", "--uf UF --cnpj CNPJ --serie SERIE [--ambiente P|H] [--timeout SEGUNDOS] (--ult-nsu N | --nsu N | "
                 "--chave K)   (senha na entrada padrão; imprime a resposta em nome=valor)"},
    {"dist-cte", "--uf UF --cnpj CNPJ --serie SERIE [--ambiente P|H] [--timeout SEGUNDOS] (--ult-nsu N | --nsu N)   "
                 "(senha na entrada padrão)"},
    {"endpoint", "--modelo NFe|NFCe|CTe --uf UF|AN|SVRS|... --ambiente P|H --servico NOME [--versao 4.00]"},
    {"enviar", "--url URL --acao SOAPACTION --serie SERIE --senha-arquivo F [--timeout MS]   (envelope na entrada "
               "padrão; imprime o corpo da resposta)"},
    {"evento-nfe",
     "--tipo ciencia|confirmacao|desconhecimento|naorealizada --chave K [--just TEXTO] --uf UF --cnpj CNPJ --serie "
     "SERIE [--ambiente P|H] [--timeout SEGUNDOS] [--schemas PASTA]   (senha na entrada padrão)"},
    {"evento-cte", "--chave K --obs TEXTO --uf UF --cnpj CNPJ --serie SERIE [--ambiente P|H] [--timeout SEGUNDOS] "
                   "[--versao 3.00|4.00] [--schemas PASTA]   (senha na entrada padrão)"},
    {"manifestar",
     "--empresa ID --tipo ciencia|confirmacao|desconhecimento|naorealizada [--just TEXTO] --chave K [--chave K ...]"},
    {"baixar", "--empresa ID --chave K [--chave K ...]"},
    {"desacordo", "--empresa ID --chave K [--obs TEXTO]"},
    {"suporte definir-senha", "[1|2]   (senha pela entrada padrão)"},
    {"usuario adicionar", "LOGIN   (senha pela entrada padrão)"},
    {"usuario listar", ""},
    {"usuario remover", "LOGIN [--todos]"},
    {"validar", "--schema ARQUIVO.xsd   (XML na entrada padrão; 0 = válido)"},
    {"verificar",
     "ARQ.xml [ARQ2.xml ...] | --empresa ID   autenticidade dos documentos (TSV; saída 4 se algum falhar)"},
    {"exportar", "--empresa ID --de DD/MM/AAAA --ate DD/MM/AAAA --zip ARQ.zip [--pdf] [--cte]   ZIP para o contador"},
};

} // namespace

// Returns a view of the constexpr array itself, not a copy, so the span stays valid for the whole
// run. Its elements are const, and it keeps the order written above. The array size is deduced
// from the initializers (35 entries now), so the span length follows the list with no separate
// count to keep in sync.
std::span<const DescricaoComando> ListaComandos() {
    return kComandos;
}

} // namespace quenvar::cli
