// SPDX-License-Identifier: Apache-2.0
// Assinadores XML da fachada: o base (não implementado) e o de libxml2 + OpenSSL.
#pragma once

#include "security/Tipos.h"

#include <string>

namespace quenvar::security {

class TDFeSSL;

/// Base dos assinadores: as operações falham com o nome da classe.
class TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignClass(TDFeSSL& ssl) : FSSL(ssl) {}
    virtual ~TDFeSSLXmlSignClass() = default;
    virtual std::string NomeClasse() const { return "TDFeSSLXmlSignClass"; }
    virtual std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                                const std::string& infElement, const std::string& SignatureNode,
                                const std::string& SelectionNamespaces, const std::string& IdSignature,
                                const std::string& IdAttr);
    virtual bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);
    virtual bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro);

protected:
    TDFeSSL& FSSL;
};

/// Assinatura envelopada (C14N 1.0, RSA) e validação por esquema com libxml2; a chave é a do
/// provedor de certificado. XML de fora nunca é lido com substituição de entidades, DTD externa
/// ou acesso à rede.
class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ssl);
    std::string NomeClasse() const override { return "TDFeSSLXmlSignLibXml2"; }
    std::string Assinar(const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                        const std::string& SignatureNode, const std::string& SelectionNamespaces,
                        const std::string& IdSignature, const std::string& IdAttr) override;
    bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) override;
};

/// O identificador da referência: o valor de IdAttr= depois de "<" + docElement.
std::string ObterURI(const std::string& xml, const std::string& docElement, const std::string& IdAttr);
/// O modelo da Signature, sem quebras nem brancos entre as partes.
std::string MontarModeloAssinatura(const std::string& URI, TSSLDgst dgst, const std::string& IdSignature,
                                   bool comCertificado);
/// Esvazia o cache de esquemas (os próximos usos leem os arquivos de novo).
void EsvaziarCacheEsquemas();

} // namespace quenvar::security
