// SPDX-License-Identifier: Apache-2.0
// Verificação de assinaturas XML (xmlsec) dos eventos, com a cadeia das AC dos clientes.
#pragma once

#include <libxml/tree.h>
#include <mutex>
#include <string>

namespace sefazsim {

struct ResultadoAssinatura {
    enum Situacao { Valida, ForaDoPadrao, Difere, CertificadoInvalido } situacao = ForaDoPadrao;
    std::string cnpjCertificado;
    std::string detalhe;
};

class VerificadorAssinatura {
public:
    /// `acClientes`: PEM com as AC (raízes como confiáveis; intermediárias como auxiliares).
    explicit VerificadorAssinatura(const std::string& acClientes);
    ~VerificadorAssinatura();
    VerificadorAssinatura(const VerificadorAssinatura&) = delete;
    VerificadorAssinatura& operator=(const VerificadorAssinatura&) = delete;

    /// `raiz`: raiz de um documento próprio (evento/eventoCTe) cujo filho infEvento foi assinado
    /// no modelo envelopado, C14N 1.0, RSA-SHA1 e SHA-1, referência "#" + Id.
    ResultadoAssinatura Verificar(xmlDoc* doc, xmlNode* raiz);

private:
    std::mutex trava_;
    void* gerenciador_ = nullptr;
};

/// Inicia libxml2 e xmlsec uma vez por processo (chamar na thread principal antes dos servidores).
void IniciarBibliotecasXml();

} // namespace sefazsim
