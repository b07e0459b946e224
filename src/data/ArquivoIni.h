// SPDX-License-Identifier: Apache-2.0
// Leitor e gravador mínimo de arquivos INI (config.ini), que mantém a ordem de seções e chaves.
#pragma once

#include <QString>
#include <filesystem>
#include <vector>

namespace quenvar::data {

class TArquivoIni {
public:
    /// Lê o arquivo. Arquivo ausente = vazio. Lança TErroBanco com mensagem pt-BR se o arquivo
    /// não puder ser lido ou tiver uma linha que não é seção, chave=valor nem comentário.
    static TArquivoIni Ler(const std::filesystem::path& caminho);
    /// Interpreta o texto de um INI (mesmas regras de Ler).
    static TArquivoIni DeTexto(const QString& texto, const QString& nomeArquivo);

    /// Valor de uma chave (seção e chave sem diferença de maiúsculas); vazio se faltar.
    QString Valor(const QString& secao, const QString& chave) const;
    /// Define (ou acrescenta) uma chave, mantendo o resto do arquivo.
    void Definir(const QString& secao, const QString& chave, const QString& valor);
    QString Texto() const;
    /// Grava por troca atômica, com modo 0600 (o arquivo pode conter a senha do banco).
    void Gravar(const std::filesystem::path& caminho) const;

private:
    struct TLinha {
        QString texto; ///< a linha como estava (comentários, linhas em branco, seções)
        QString secao; ///< seção a que a linha pertence
        QString chave; ///< vazio se a linha não for chave=valor
        QString valor;
    };
    std::vector<TLinha> FLinhas;
};

} // namespace quenvar::data
