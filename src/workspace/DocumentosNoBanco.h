// SPDX-License-Identifier: Apache-2.0
// O XML dos documentos gravados também no banco (tabela XML_DOCUMENTO, comprimido, com o SHA-256
// do conteúdo): impressão e exportação funcionam em qualquer computador do escritório, não só no
// que baixou o arquivo. Os arquivos da pasta da empresa continuam como sempre.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <filesystem>
#include <memory>
#include <optional>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

/// Guarda (ou substitui) o XML do documento `chave` da empresa. Lança TErroBanco.
void GuardarXmlNoBanco(data::TdmConexao& dm, int empresa, const QString& chave, const QByteArray& xml);
/// Guarda o conteúdo do arquivo; arquivo ilegível ou vazio não é guardado (devolve falso).
/// Lança TErroBanco se o banco falhar.
bool GuardarArquivoNoBanco(data::TdmConexao& dm, int empresa, const QString& chave,
                           const std::filesystem::path& arquivo);

/// O XML do documento: do banco, conferido; se faltar no banco ou estiver danificado, do arquivo da
/// pasta da empresa, e então o banco é preenchido (ou reparado) com ele. Vazio se nenhum dos dois.
/// Lança TErroBanco se o banco falhar.
std::optional<QByteArray> LerXmlDocumento(data::TdmConexao& dm, int empresa, const QString& chave, bool cte);

/// Um arquivo com o XML do documento para quem lê de arquivo (impressão): o da pasta da empresa,
/// se estiver aqui; senão um temporário com o XML do banco, apagado quando este objeto sai.
struct TArquivoDocumento {
    std::filesystem::path caminho;
    std::unique_ptr<QTemporaryFile> temporario;
};
/// Vazio se o documento não está nem no banco nem na pasta. Lança TErroBanco.
std::optional<TArquivoDocumento> ArquivoDoDocumento(data::TdmConexao& dm, int empresa, const QString& chave, bool cte);

/// Guarda no banco o XML das linhas baixadas ("M") que ainda não o têm e cujo arquivo está neste
/// computador. Devolve quantas guardou. Nunca lança: o que falha fica para a próxima abertura (log).
int CompletarXmlNoBanco(data::TdmConexao& dm);

} // namespace quenvar::workspace
