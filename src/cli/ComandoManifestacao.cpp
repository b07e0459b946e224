// SPDX-License-Identifier: Apache-2.0
// quenvar-cli manifestar | baixar | desacordo: os passos da área de trabalho, documento a documento,
// com uma linha de resultado por documento (data, chave, manifestação, download, separados por TAB)
// e as linhas da tabela xml atualizadas como a janela atualiza.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "data/DocumentosXml.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/xml/Texto.h"
#include "workspace/manifestacao/CoordenacaoChaves.h"
#include "workspace/manifestacao/Manifestacao.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <ostream>

namespace quenvar::cli {
namespace {

using workspace::TLinhaResultado;
using workspace::TServicoManifestacao;

/// Todos os valores de uma opção repetível.
std::vector<std::string> Valores(const std::vector<std::string>& args, const std::string& nome) {
    std::vector<std::string> v;
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == nome) {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
                throw ErroUso("Falta o valor de " + nome + ".");
            v.push_back(args[++i]);
        }
    return v;
}

int Empresa(const Contexto& c) {
    const std::string t = Opcao(c.args, "--empresa");
    if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        throw ErroUso("Informe --empresa com o número (id) da empresa cadastrada.");
    return std::stoi(t);
}

/// As chaves, conferidas todas (44 dígitos e dígito verificador) antes de qualquer tráfego; uma
/// chave repetida entra uma vez só, para nenhum evento sair duas vezes.
std::vector<std::string> Chaves(const Contexto& c) {
    std::vector<std::string> chaves;
    for (const std::string& k : Valores(c.args, "--chave")) {
        const bool digitos =
            k.size() == 44 && std::all_of(k.begin(), k.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        if (!digitos || !dfe::ValidarChave(k))
            throw ErroUso("Chave de acesso inválida (44 dígitos com o dígito verificador certo): " + k);
        if (std::find(chaves.begin(), chaves.end(), k) == chaves.end())
            chaves.push_back(k);
    }
    if (chaves.empty())
        throw ErroUso("Informe ao menos uma --chave.");
    return chaves;
}

/// Valor de uma coluna sem TAB nem quebra de linha (cada documento é uma linha).
std::string Coluna(const QString& v) {
    std::string r;
    for (const char ch : v.toStdString()) {
        if (ch == '\t')
            r += "\\t";
        else if (ch == '\n')
            r += "\\n";
        else if (ch == '\r')
            r += "\\r";
        else if (ch == '\\')
            r += "\\\\";
        else
            r += ch;
    }
    return r;
}

/// Linha da tabela xml da chave: a da empresa, se houver; senão a de qualquer empresa (o passo
/// então recusa com a mensagem de empresa trocada); 0 quando a chave não está no banco.
int IdDaChave(data::TdmConexao& dm, const std::string& chave, int empresa) {
    auto& q = dm.FDQuery2();
    data::SelecionarLinhasDaChave(q, QString::fromStdString(chave));
    int id = 0;
    while (q.next()) {
        if (id == 0 || q.value(1).toInt() == empresa)
            id = q.value(0).toInt();
        if (q.value(1).toInt() == empresa)
            break;
    }
    data::Fechar(q);
    return id;
}

/// Banco, cota e passos, abertos como a janela os abre.
struct TSessao {
    std::unique_ptr<data::TdmConexao> dm = ConectarBanco();
    workspace::TCotaConsultas cota{dm->Conexao()};
    TServicoManifestacao servico{*dm, cota};
    dfe::TFiscalNFe nfe;
    dfe::TFiscalCTe cte;

    TSessao() {
        // Sem janela para travar: a chave que outro computador trata agora é esperada (até o prazo
        // dele vencer) e então respondida do banco, em vez de recusada.
        servico.EsperarChaveTomada(workspace::kPrazoChaveTomada + std::chrono::seconds(10));
        nfe.Configuracoes().Geral().SSLLib(dfe::libWinCrypt);
        cte.Configuracoes().Geral().SSLLib(dfe::libCapicom);
    }
};

/// Roda o passo de cada chave e imprime as linhas; código 3 se algum documento teve erro.
template <class TPasso>
int Lote(Contexto& c, TSessao& s, int empresa, const std::vector<std::string>& chaves, TPasso passo) {
    bool falhou = false;
    for (const std::string& chave : chaves) {
        TLinhaResultado l;
        const int id = IdDaChave(*s.dm, chave, empresa);
        if (id == 0) {
            workspace::TDocumentoLote doc;
            doc.chave = QString::fromStdString(chave);
            doc.erro = QStringLiteral("Documento não encontrado no banco.");
            l = s.servico.LinhaDeErro(doc);
        } else {
            l = passo(id);
        }
        c.saida << Coluna(l.data) << '\t' << Coluna(l.chave) << '\t' << Coluna(l.manifestacao) << '\t'
                << Coluna(l.download) << '\n';
        c.saida.flush();
        if (!l.erroEvento.isEmpty())
            c.erro << "Ocorreu um erro ao manifestar o XML! " << chave << " Erro: " << Coluna(l.erroEvento) << '\n';
        falhou = falhou || l.recusado || !l.erroEvento.isEmpty();
    }
    return falhou ? 3 : 0;
}

int Manifestar(Contexto& c) {
    const int empresa = Empresa(c);
    const QString operacao = workspace::OperacaoDoTipoCli(QString::fromStdString(Opcao(c.args, "--tipo")));
    if (operacao.isEmpty())
        throw ErroUso("--tipo deve ser ciencia, confirmacao, desconhecimento ou naorealizada.");
    const QString xJust = QString::fromStdString(Opcao(c.args, "--just"));
    if (operacao == u"teManifDestOperNaoRealizada" && !workspace::JustificativaValida(xJust))
        throw ErroUso("A Operação Não Realizada exige --just com a justificativa (de 15 a 255 caracteres).");
    const auto chaves = Chaves(c);
    TSessao s;
    return Lote(c, s, empresa, chaves,
                [&](int id) { return s.servico.Manifesta(s.nfe, id, operacao, xJust, empresa); });
}

int Baixar(Contexto& c) {
    const int empresa = Empresa(c);
    const auto chaves = Chaves(c);
    TSessao s;
    return Lote(c, s, empresa, chaves, [&](int id) { return s.servico.download(s.nfe, id, empresa); });
}

int Desacordo(Contexto& c) {
    const int empresa = Empresa(c);
    const std::string obs = Opcao(c.args, "--obs");
    const QString xObs = obs.empty() ? workspace::kObsDesacordo : QString::fromStdString(obs);
    if (!workspace::JustificativaValida(xObs))
        throw ErroUso("--obs deve ter de 15 a 255 caracteres.");
    const auto chaves = Chaves(c);
    if (chaves.size() != 1)
        throw ErroUso("O desacordo é enviado para um CT-e de cada vez: informe uma --chave.");
    TSessao s;
    return Lote(c, s, empresa, chaves, [&](int id) { return s.servico.ManifestaCTE(s.cte, id, xObs, empresa); });
}

RegistrarComando rManifestar{"manifestar", Manifestar};
RegistrarComando rBaixar{"baixar", Baixar};
RegistrarComando rDesacordo{"desacordo", Desacordo};

} // namespace
} // namespace quenvar::cli
