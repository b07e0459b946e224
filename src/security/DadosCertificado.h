// SPDX-License-Identifier: Apache-2.0
// Dados de um certificado (TDadosCertificado) e a lista de certificados de um repositório.
#pragma once

#include "security/Tipos.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenvar::security {

/// Os dados de um certificado. Definir SubjectName recalcula RazaoSocial e CNPJ; definir
/// IssuerName recalcula Certificadora.
class TDadosCertificado {
public:
    std::string NumeroSerie;                          ///< hexadecimal maiúsculo, byte mais significativo primeiro
    std::string ThumbPrint;                           ///< SHA-1 do certificado codificado, hexadecimal maiúsculo
    std::string CNPJ;                                 ///< CNPJ (14) ou CPF (11) do titular; vazio se não houver
    std::chrono::system_clock::time_point DataVenc{}; ///< fim da validade (mostrado em hora local)
    TSSLTipoCertificado Tipo = tpcDesconhecido;
    std::string DERBase64; ///< o certificado em DER, Base64

    const std::string& SubjectName() const { return FSubjectName; }
    void SubjectName(std::string valor);
    const std::string& RazaoSocial() const { return FRazaoSocial; }
    const std::string& IssuerName() const { return FIssuerName; }
    void IssuerName(std::string valor);
    const std::string& Certificadora() const { return FCertificadora; }

    /// DataVenc em hora local, "dd/mm/aaaa".
    std::string DataVencTexto() const;
    void Clear();

private:
    std::string FSubjectName, FRazaoSocial, FIssuerName, FCertificadora;
};

/// Lista ordenada dona dos seus itens.
class TListaCertificados {
public:
    /// Acrescenta um item vazio e o devolve.
    TDadosCertificado& New();
    /// Lê o item i; fora do intervalo lança std::out_of_range.
    TDadosCertificado& Objects(size_t i);
    const TDadosCertificado& Objects(size_t i) const;
    size_t Count() const { return FItens.size(); }
    void Clear() { FItens.clear(); }

private:
    std::vector<std::unique_ptr<TDadosCertificado>> FItens;
};

/// Regra A: razão social a partir do nome do titular.
std::string RazaoSocialDoSubject(const std::string& subject);
/// Regra B: CNPJ (ou CPF) a partir do nome do titular; vazio se não for válido.
std::string CNPJDoSubject(const std::string& subject);
/// Regra D: certificadora a partir do nome do emissor.
std::string CertificadoraDoIssuer(const std::string& issuer);
/// Regra C: CNPJ (ou CPF) a partir dos "other names" do nome alternativo (OID, bytes do valor).
std::string CNPJDeNomesAlternativos(const std::vector<std::pair<std::string, std::string>>& outrosNomes);
/// Data e hora em hora local no formato "dd/mm/aaaa".
std::string FormatarData(std::chrono::system_clock::time_point quando);

} // namespace quenvar::security
