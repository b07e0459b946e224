// SPDX-License-Identifier: Apache-2.0
// Esquemas compilados uma vez por arquivo; cada validação usa um contexto próprio.
#include "Esquemas.h"

#include <cstdarg>
#include <cstdio>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <stdexcept>

namespace sefazsim {

namespace fs = std::filesystem;

// Owns one compiled schema and frees it on destruction. Through the shared_ptr, a validation still
// holding it keeps it alive even if the cache entry goes away.
struct Esquemas::Compilado {
    xmlSchemaPtr esquema = nullptr;
    ~Compilado() { xmlSchemaFree(esquema); }
};

namespace {

// Subfolders tried under each configured folder, in this order. The empty entry makes the folder
// itself the first place looked.
const char* kSubpastas[] = {"", "NFe", "CTe", "Schemas/NFe", "Schemas/CTe", "v4.00", "v3.00", "dist-v1.00"};

// libxml2 error callback whose ctx is the std::string collecting the message. Once it holds text,
// later calls are ignored. The formatted message is cut to 1023 characters and trailing newlines
// and spaces are trimmed.
void Registrar(void* ctx, const char* fmt, ...) {
    auto* destino = static_cast<std::string*>(ctx);
    if (!destino->empty())
        return; // fica a primeira mensagem
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    *destino = buf;
    while (!destino->empty() && (destino->back() == '\n' || destino->back() == ' '))
        destino->pop_back();
}

} // namespace

Esquemas::Esquemas(std::vector<fs::path> pastas) : pastas_(std::move(pastas)) {}

// Folders are the outer loop, so a match anywhere under the first folder wins over the same name
// under a later folder.
std::optional<fs::path> Esquemas::Achar(const std::string& arquivo) const {
    for (const auto& p : pastas_)
        for (const char* sub : kSubpastas) {
            const fs::path c = p / sub / arquivo;
            if (fs::is_regular_file(c))
                return c;
        }
    return std::nullopt;
}

std::string Esquemas::Validar(xmlDoc* doc, const std::string& arquivo, const std::string& preferirSubpasta) {
    std::shared_ptr<Compilado> c;
    {
        // The lock covers lookup and compilation, so concurrent callers compile a given key once.
        // Validation below runs outside it with its own context.
        std::lock_guard trava(trava_);
        // The preferred subfolder is part of the key, so the same file asked with and without a
        // preference is compiled and cached twice.
        const std::string chave = preferirSubpasta + "/" + arquivo;
        auto it = cache_.find(chave);
        if (it != cache_.end()) {
            c = it->second;
        } else {
            std::optional<fs::path> caminho;
            for (const auto& p : pastas_)
                if (!preferirSubpasta.empty() && fs::is_regular_file(p / preferirSubpasta / arquivo)) {
                    caminho = p / preferirSubpasta / arquivo;
                    break;
                }
            if (!caminho)
                caminho = Achar(arquivo);
            if (!caminho)
                throw std::runtime_error("esquema não encontrado: " + arquivo);
            std::string erro;
            xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(caminho->c_str());
            xmlSchemaSetParserErrors(pc, Registrar, Registrar, &erro);
            c = std::make_shared<Compilado>();
            c->esquema = xmlSchemaParse(pc);
            xmlSchemaFreeParserCtxt(pc);
            if (!c->esquema)
                throw std::runtime_error("esquema inválido " + caminho->string() + ": " + erro);
            cache_[chave] = c;
        }
    }
    std::string erro;
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(c->esquema);
    xmlSchemaSetValidErrors(vc, Registrar, Registrar, &erro);
    const int rc = xmlSchemaValidateDoc(vc, doc);
    xmlSchemaFreeValidCtxt(vc);
    if (rc == 0)
        return {};
    // Any non-zero return counts as invalid; without a captured message a generic text is
    // returned.
    return erro.empty() ? "documento inválido" : erro;
}

} // namespace sefazsim
