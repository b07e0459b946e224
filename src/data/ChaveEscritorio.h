// SPDX-License-Identifier: Apache-2.0
// A chave do escritório: uma chave só para as senhas dos certificados de todos os computadores que
// usam o mesmo banco. Cada computador a guarda num arquivo do usuário (0600); o banco guarda só o
// identificador do escritório e um verificador que não revela a chave. Criada na primeira senha
// gravada; levada a outro computador por um arquivo exportado, cifrado com uma senha.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <filesystem>
#include <optional>

namespace quenvar::data {

/// A linha da chave no banco (sem a chave).
struct TRegistroEscritorio {
    QString escritorio;  ///< identificador aleatório (32 dígitos hexadecimais)
    QString verificador; ///< hash com chave (BLAKE2b) de um texto fixo: confere a chave sem revelá-la
};

/// A linha do banco; vazio se o banco ainda não tem chave do escritório. Lança TErroBanco.
std::optional<TRegistroEscritorio> LerRegistroEscritorio(QSqlDatabase banco);
/// Onde este usuário guarda a chave do escritório `escritorio`.
std::filesystem::path CaminhoChaveEscritorio(const QString& escritorio);
/// Verdadeiro se este computador tem a chave do escritório do banco e ela confere com o banco.
bool TemChaveEscritorio(QSqlDatabase banco);

/// Cifra a senha do certificado para a coluna certificado.senha com a chave do escritório
/// ("enc:v2:..."), criando a chave se o banco ainda não tiver uma. Senha vazia fica vazia. Lança
/// TErroBanco se o banco tem chave e este computador não (a mensagem diz como importá-la).
QString ProtegerSenhaCertificado(QSqlDatabase banco, const QString& senha);
/// Abre um valor "enc:v2:" com a chave do escritório deste computador. Lança TErroBanco.
QString RevelarComChaveEscritorio(const QString& coluna);
/// A senha em claro da empresa `id` cujo valor da coluna é `coluna`. Um valor antigo (chave do
/// usuário ou em claro) que abre aqui é gravado de novo com a chave do escritório, se a linha não
/// mudou desde a leitura; se a regravação falhar, a senha ainda é devolvida (tenta-se no próximo uso).
QString RevelarSenhaEmpresa(QSqlDatabase banco, int id, const QString& coluna);

/// Grava em `arquivo` (novo, 0600) a chave do escritório cifrada com `senhaArquivo` (Argon2id).
/// Cria a chave se o banco ainda não tiver. Lança TErroBanco.
void ExportarChaveEscritorio(QSqlDatabase banco, const std::filesystem::path& arquivo, const QString& senhaArquivo);
/// Lê um arquivo exportado, confere a senha e o escritório com o banco e guarda a chave neste
/// computador. Devolve o identificador do escritório. Lança TErroBanco (senha errada, arquivo de
/// outro escritório, chave que não confere com o banco) sem mudar nada.
QString ImportarChaveEscritorio(QSqlDatabase banco, const std::filesystem::path& arquivo, const QString& senhaArquivo);

/// Mensagem de quem não tem a chave do escritório `escritorio`.
QString MensagemSemChaveEscritorio(const QString& escritorio);

} // namespace quenvar::data
