// SPDX-License-Identifier: Apache-2.0
// Base de documentos do simulador: documentos completos por chave e, por interessado, a sequência
// de NSU da distribuição. Pode ser lida de uma pasta e gravada nela (indice.txt + docs/).
#pragma once

#include "Relogio.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace sefazsim {

enum class Servico { NFe, CTe };
const char* NomeServico(Servico s);

/// Bytes gzip de um documento, compartilhados entre o documento e os itens da distribuição.
using Blob = std::shared_ptr<const std::string>;

struct ItemDistribuicao {
    uint64_t nsu = 0;
    std::string schema;
    Blob gz;
};

struct EventoRegistrado {
    std::string tpEvento;
    int nSeqEvento = 1;
    std::string cnpj;
    std::string nProt;
};

struct Documento {
    std::string chave;
    Servico servico = Servico::NFe;
    std::string emitente;
    std::string interessado;         // NF-e: destinatário; CT-e: tomador
    std::vector<std::string> atores; // todos os CNPJ citados como partes
    Instante autorizacao{};
    bool cancelado = false;
    Blob completo; // procNFe / procCTe
    Blob resumo;   // resNFe (só NF-e)
    std::vector<EventoRegistrado> eventos;
};

/// Lê um procNFe/procCTe e monta o registro (e o resNFe, para NF-e). Lança std::runtime_error.
Documento AnalisarCompleto(const std::string& xml);

/// Monta o resEvento de cancelamento de uma NF-e.
std::string ResumoCancelamento(const Documento& doc, Instante quando, const std::string& nProt);
/// Monta o resEvento de um evento qualquer de uma NF-e registrado por `autor` (CNPJ).
std::string ResumoEvento(const Documento& doc, const std::string& tpEvento, int nSeqEvento, const std::string& autor,
                         const std::string& xEvento, Instante quando, const std::string& nProt);

class Repositorio {
public:
    /// Sem pasta: tudo em memória. Com pasta: lê o que houver e grava o que for acrescentado.
    explicit Repositorio(std::optional<std::filesystem::path> pasta = std::nullopt);

    /// Acrescenta um documento completo à base (sem distribuí-lo). Lança se a chave já existir.
    void RegistrarDocumento(Documento doc, const std::string& xmlCompleto);

    /// Acrescenta um item à distribuição do interessado; devolve o NSU dado.
    uint64_t Distribuir(Servico s, const std::string& cnpj, const std::string& schema, Blob gz,
                        const std::string& nomeArquivo);
    uint64_t Distribuir(Servico s, const std::string& cnpj, const std::string& schema, const std::string& xml,
                        const std::string& nomeArquivo);

    struct Pagina {
        std::vector<ItemDistribuicao> itens;
        uint64_t maxNsu = 0;
    };
    Pagina Depois(Servico s, const std::string& cnpj, uint64_t ultNsu, size_t limite) const;
    std::optional<ItemDistribuicao> PorNsu(Servico s, const std::string& cnpj, uint64_t nsu) const;
    uint64_t MaxNsu(Servico s, const std::string& cnpj) const;
    /// NSU do item do interessado cujo schema começa com `prefixoSchema` e que traz a chave; 0 se não houver.
    uint64_t NsuDaChave(Servico s, const std::string& cnpj, const std::string& chave,
                        const std::string& prefixoSchema) const;

    /// Leitura de um documento sob trava compartilhada; devolve false se a chave não existe.
    bool Ler(const std::string& chave, const std::function<void(const Documento&)>& f) const;
    /// Alteração de um documento sob trava exclusiva; devolve false se a chave não existe.
    bool Alterar(const std::string& chave, const std::function<void(Documento&)>& f);

    /// O documento completo da chave vai para a distribuição do CNPJ (e a consulta pela chave o
    /// entrega) só a partir de `quando`; antes disso fica em espera.
    /// Sem `distribuir`, o liberado só sai pela consulta pela chave.
    void AgendarLiberacao(const std::string& chave, const std::string& cnpj, Instante quando, bool distribuir = true);
    /// Distribui os documentos cuja liberação chegou.
    void LiberarPendentes(Instante agora);
    /// Verdadeiro enquanto o documento completo da chave espera a liberação para o CNPJ.
    bool EmEspera(const std::string& chave, const std::string& cnpj) const;

    size_t QuantidadeDocumentos() const;
    size_t QuantidadeItens() const;

private:
    void Carregar();
    void Gravar(const std::string& nome, const std::string& conteudo);
    void Indexar(const std::string& linha);
    uint64_t DistribuirSemTrava(Servico s, const std::string& cnpj, const std::string& schema, Blob gz,
                                const std::string& chave, std::optional<uint64_t> nsu);

    std::optional<std::filesystem::path> pasta_;
    std::ofstream indice_;
    mutable std::shared_mutex trava_;
    std::map<std::string, Documento> documentos_;
    struct Chaveado {
        ItemDistribuicao item;
        std::string chave;
    };
    std::map<std::pair<Servico, std::string>, std::vector<Chaveado>> distribuicao_;
    size_t itens_ = 0;
    struct Liberacao {
        std::string chave, cnpj;
        Instante quando;
        bool distribuir = true;
    };
    std::vector<Liberacao> liberacoes_;
};

} // namespace sefazsim
