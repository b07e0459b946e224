// SPDX-License-Identifier: Apache-2.0
// Apoio aos testes: o sefaz-simulador como processo, requisições HTTPS com certificado de cliente
// (libcurl), envelopes SOAP e eventos assinados com o comando xmlsec1.
#pragma once

#include "apoio/Simulador.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace teste {

/// Opções --schemas/--schemas-cte do simulador para os esquemas que estiverem instalados.
std::vector<std::string> Esquemas();

/// Envelopes como a autoridade os recebe.
std::string EnvelopeDist(const std::string& distDFeInt, bool cte = false);
std::string DistNSU(const std::string& cnpj, const std::string& ultNSU, bool cte = false);
std::string ConsNSU(const std::string& cnpj, const std::string& nsu, bool cte = false);
std::string ConsChNFe(const std::string& cnpj, const std::string& chave);

/// Evento de manifestação assinado (sem declaração XML), pronto para entrar num envEvento.
std::string EventoNFeAssinado(const std::string& cert, const std::string& cnpj, const std::string& chave,
                              const std::string& tpEvento, int nSeq = 1, const std::string& xJust = "",
                              const std::string& cOrgao = "91");
std::string EnvelopeEnvEvento(const std::vector<std::string>& eventos, const std::string& idLote = "1");

/// Evento CT-e 610110 assinado; `versao` "3.00" ou "4.00".
std::string EventoCTeAssinado(const std::string& cert, const std::string& cnpj, const std::string& chave,
                              const std::string& versao, int nSeq = 1);
std::string EnvelopeEventoCTe(const std::string& evento, const std::string& versao, const std::string& cUF);

/// Confere com o comando xmlsec1 a assinatura do (único) infEvento assinado do documento.
/// Com `cadeiaDeTeste` falso, só confere a assinatura com a chave do próprio certificado embutido
/// (o emitente que o simulador gera não pertence à PKI de teste).
bool AssinaturaConfere(const std::string& xml, const std::string& ns, const std::string& elemento = "infEvento",
                       bool cadeiaDeTeste = true);

/// Valida pelo esquema da autoridade o primeiro elemento `elemento` de `xml` (isolado num documento).
/// Devolve "" quando válido, senão a mensagem. Pasta: a dos esquemas da NF-e ou a do CT-e.
std::string ValidarElemento(const std::string& xml, const std::string& elemento, const std::string& esquema);

/// Leitura das respostas.
std::string Campo(const std::string& xml, const std::string& elemento); // texto do 1º elemento com esse nome
std::vector<std::string> Todos(const std::string& xml, const std::string& elemento);
struct DocZip {
    std::string nsu, schema, xml;
};
/// Decodifica os docZip (Base64 + gzip conferindo o CRC).
std::vector<DocZip> DocZips(const std::string& resposta);

std::string Agora(); // relógio do sistema no formato dos documentos (-03:00)

} // namespace teste
