// SPDX-License-Identifier: Apache-2.0
#include "dfe/xml/MensagemErro.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

namespace quenvar::dfe {

std::string TextoErroSistema(int codigo) {
    // Linear lookup in a fixed table; any code not listed keeps the generic text.
    static const std::pair<int, const char*> tabela[] = {
        {ENOSPC, "Não há espaço livre no disco"},
        {EFBIG, "O arquivo passou do tamanho máximo permitido (limite de tamanho de arquivo ou disco cheio)"},
        {EDQUOT, "A cota de disco do usuário acabou"},
        {EACCES, "Permissão negada"},
        {EPERM, "Operação não permitida"},
        {EROFS, "O sistema de arquivos é somente leitura"},
        {ENOENT, "Arquivo ou pasta inexistente"},
        {ENOTDIR, "Um componente do caminho não é uma pasta"},
        {EISDIR, "O caminho é uma pasta"},
        {EEXIST, "O arquivo já existe"},
        {EIO, "Erro de entrada e saída no disco"},
        {ENAMETOOLONG, "Nome de arquivo longo demais"},
        {EMFILE, "Arquivos abertos demais neste processo"},
        {ENFILE, "Arquivos abertos demais no sistema"},
        {ENOMEM, "Memória insuficiente"},
        {EBUSY, "O recurso está ocupado"},
        {EXDEV, "Origem e destino estão em sistemas de arquivos diferentes"},
        {ENOTEMPTY, "A pasta não está vazia"},
        {EINTR, "Operação interrompida"},
        {EAGAIN, "Recurso temporariamente indisponível"},
    };
    std::string texto = "Erro do sistema";
    // The loop does not stop at the first match, so if two constants share a value on some
    // platform, the later entry wins.
    for (const auto& [c, t] : tabela)
        if (c == codigo)
            texto = t;
    // The numeric code is always appended, so untranslated codes can still be told apart.
    return texto + " (errno " + std::to_string(codigo) + ")";
}

std::string MensagemErro(const std::exception& e) {
    // bad_alloc is tested first because its what() text is implementation-defined and carries
    // nothing useful to the user.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "Memória insuficiente para concluir a operação (std::bad_alloc)";
    // filesystem_error derives from system_error, so it must be tested before the system_error
    // branch, or its paths would be dropped from the message.
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        std::string m = "Falha de arquivo: " + TextoErroSistema(f->code().value());
        if (!f->path1().empty())
            m += ": \"" + f->path1().string() + "\"";
        if (!f->path2().empty())
            m += ", \"" + f->path2().string() + "\"";
        return m;
    }
    // Only the generic and system categories hold errno-style values. Other categories, and every
    // other exception type, fall through to what() unchanged.
    if (const auto* s = dynamic_cast<const std::system_error*>(&e);
        s && (s->code().category() == std::generic_category() || s->code().category() == std::system_category()))
        return "Falha do sistema: " + TextoErroSistema(s->code().value());
    return e.what();
}

} // namespace quenvar::dfe
