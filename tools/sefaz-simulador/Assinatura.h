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

/// Assina documentos gerados (NF-e e CT-e sintéticos) como os emissores fazem: assinatura envelopada
/// filha de `pai`, sobre o elemento de Id dado, C14N 1.0, RSA-SHA1, SHA-1 e o certificado em X509Data.
class AssinadorDocumentos {
public:
    AssinadorDocumentos(const std::string& chavePem, const std::string& certificadoPem);
    /// Emitente próprio: chave RSA e certificado autoassinado gerados agora, só em memória.
    AssinadorDocumentos();
    ~AssinadorDocumentos();
    AssinadorDocumentos(const AssinadorDocumentos&) = delete;
    AssinadorDocumentos& operator=(const AssinadorDocumentos&) = delete;

    /// Lança std::runtime_error se a assinatura falhar.
    void Assinar(xmlDoc* doc, xmlNode* assinado, xmlNode* pai);

private:
    std::mutex trava_;
    void* chave_ = nullptr;
};

/// Inicia libxml2 e xmlsec uma vez por processo (chamar na thread principal antes dos servidores).
void IniciarBibliotecasXml();

} // namespace sefazsim
