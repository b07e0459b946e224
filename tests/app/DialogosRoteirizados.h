// SPDX-License-Identifier: Apache-2.0
// IDialogos para testes: registra cada caixa mostrada e responde com o que o teste enfileirou.
#pragma once

#include "comum/Dialogos.h"

#include <QStringList>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenvar::app::testes {

// Every dialog call appends one entry to `mostrados`. Calls that expect an answer take it from the
// front of their queue, so a test must enqueue answers in the order the code under test asks for
// them.
class DialogosRoteirizados final : public IDialogos {
public:
    struct Mostrado {
        QString tipo; ///< "mensagem", "informacao", "aviso", "erro", "pergunta", "abrir", "salvar", "pasta", "texto"
        QString titulo;
        QString texto;
    };

    // This grows on every call, including file and text prompts. Tests read `back()` for the
    // latest box or index it by call order.
    std::vector<Mostrado> mostrados;
    std::deque<bool> respostasPergunta;                ///< próximas respostas a Pergunta
    // One queue serves open, save and folder prompts alike. An answer queued for one kind is
    // consumed by whichever of the three is called first.
    std::deque<QString> proximosArquivos;              ///< próximas respostas a Abrir/Salvar/EscolherPasta
    // `std::nullopt` answers as a cancelled prompt, and an empty QString as a confirmed but blank
    // one.
    std::deque<std::optional<QString>> proximosTextos; ///< próximas respostas a PedirTexto

    void Mensagem(QWidget*, const QString& titulo, const QString& texto) override {
        mostrados.push_back({QStringLiteral("mensagem"), titulo, texto});
    }
    void Informacao(QWidget*, const QString& titulo, const QString& texto) override {
        mostrados.push_back({QStringLiteral("informacao"), titulo, texto});
    }
    void Aviso(QWidget*, const QString& titulo, const QString& texto) override {
        mostrados.push_back({QStringLiteral("aviso"), titulo, texto});
    }
    void Erro(QWidget*, const QString& titulo, const QString& texto) override {
        mostrados.push_back({QStringLiteral("erro"), titulo, texto});
    }
    bool Pergunta(QWidget*, const QString& titulo, const QString& texto) override {
        mostrados.push_back({QStringLiteral("pergunta"), titulo, texto});
        return Proxima(respostasPergunta, "Pergunta");
    }
    QString AbrirArquivo(QWidget*, const QString& titulo, const QString&, const QString&) override {
        // File prompts record an empty `texto`. The filter and directory arguments are ignored.
        mostrados.push_back({QStringLiteral("abrir"), titulo, {}});
        return Proxima(proximosArquivos, "AbrirArquivo");
    }
    QString SalvarArquivo(QWidget*, const QString& titulo, const QString&, const QString&) override {
        mostrados.push_back({QStringLiteral("salvar"), titulo, {}});
        return Proxima(proximosArquivos, "SalvarArquivo");
    }
    QString EscolherPasta(QWidget*, const QString& titulo, const QString&) override {
        mostrados.push_back({QStringLiteral("pasta"), titulo, {}});
        return Proxima(proximosArquivos, "EscolherPasta");
    }
    std::optional<QString> PedirTexto(QWidget*, const QString& titulo, const QString& rotulo, bool) override {
        // The prompt's label is stored as `texto`, and the bool argument is ignored.
        mostrados.push_back({QStringLiteral("texto"), titulo, rotulo});
        return Proxima(proximosTextos, "PedirTexto");
    }

    /// Textos de todas as caixas mostradas, na ordem.
    QStringList Textos() const {
        // File prompts contribute empty strings here, since their `texto` is empty.
        QStringList r;
        for (const auto& m : mostrados)
            r << m.texto;
        return r;
    }

private:
    // Throws `logic_error` when the queue is empty, so an unexpected dialog shows up as a test
    // failure instead of a default answer. Otherwise it moves the front element out and then pops
    // it.
    template <typename T> static T Proxima(std::deque<T>& fila, const char* qual) {
        if (fila.empty())
            throw std::logic_error(std::string("teste não preparou resposta para ") + qual);
        T v = std::move(fila.front());
        fila.pop_front();
        return v;
    }
};

} // namespace quenvar::app::testes
