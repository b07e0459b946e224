// SPDX-License-Identifier: Apache-2.0
// Nomes, série, validade, impressão digital e nomes alternativos de um certificado.
#include "security/LeituraCertificado.h"

#include "security/Excecoes.h"
#include "security/OpenSSLComum.h"

#include <ctime>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

namespace quenvar::security {

namespace {

// Known NIDs map to short labels. Any other attribute becomes "OID." followed by the dotted
// numeric form, which is forced by the last argument 1 and cut to fit the 80-byte buffer.
std::string Rotulo(const ASN1_OBJECT* obj) {
    switch (OBJ_obj2nid(obj)) {
    case NID_commonName:
        return "CN";
    case NID_organizationalUnitName:
        return "OU";
    case NID_organizationName:
        return "O";
    case NID_countryName:
        return "C";
    case NID_localityName:
        return "L";
    case NID_stateOrProvinceName:
        return "S";
    case NID_streetAddress:
        return "STREET";
    case NID_pkcs9_emailAddress:
        return "E";
    case NID_serialNumber:
        return "SERIALNUMBER";
    case NID_title:
        return "T";
    case NID_givenName:
        return "G";
    case NID_surname:
        return "SN";
    case NID_domainComponent:
        return "DC";
    default: {
        char oid[80];
        OBJ_obj2txt(oid, sizeof oid, obj, 1);
        return std::string("OID.") + oid;
    }
    }
}

// Valores com caracteres especiais vão entre aspas, com as aspas internas dobradas.
std::string Citar(const std::string& v) {
    // A leading or trailing space forces quotes, and an empty value is never quoted.
    bool citar = v.empty() ? false : (v.front() == ' ' || v.back() == ' ');
    for (char c : v)
        if (c == ',' || c == '+' || c == '=' || c == '"' || c == '\n' || c == '<' || c == '>' || c == '#' || c == ';')
            citar = true;
    if (!citar)
        return v;
    std::string r = "\"";
    for (char c : v) {
        // Each inner quote is doubled. For example, a"b,c becomes "a""b,c".
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + '"';
}

// Returns empty when the conversion fails; the buffer from OpenSSL is freed once it has been
// copied.
std::string TextoUTF8(const ASN1_STRING* s) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return {};
    std::string r(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    return r;
}

std::vector<std::pair<std::string, std::string>> OutrosNomes(X509* cert) {
    std::vector<std::pair<std::string, std::string>> r;
    // The call returns null when there is no subject-alternative-name extension. The returned
    // stack is owned here and freed before returning.
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!nomes)
        return r;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME)
            continue;
        char oid[80];
        OBJ_obj2txt(oid, sizeof oid, g->d.otherName->type_id, 1);
        // O valor como o Windows entrega: a codificação DER do tipo (OCTET STRING: 0x04, tamanho, conteúdo).
        unsigned char* der = nullptr;
        // With der null, OpenSSL allocates the buffer; if encoding fails, valor stays empty.
        const int n = i2d_ASN1_TYPE(g->d.otherName->value, &der);
        std::string valor;
        if (n > 0) {
            valor.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
            OPENSSL_free(der);
        }
        // Conteúdo de cadeias que não são OCTET STRING (UTF8String, PrintableString...) vai direto.
        const ASN1_TYPE* t = g->d.otherName->value;
        // For string types other than OCTET STRING, OTHER or SEQUENCE, the DER bytes are replaced
        // with the plain UTF-8 text. ValorOutroNome strips its 0x04 header only when one is
        // present.
        if (t->type != V_ASN1_OCTET_STRING && t->type != V_ASN1_OTHER && t->type != V_ASN1_SEQUENCE &&
            t->value.asn1_string)
            valor = TextoUTF8(t->value.asn1_string);
        r.emplace_back(oid, valor);
    }
    GENERAL_NAMES_free(nomes);
    return r;
}

} // namespace

std::string NomeX500(const X509_NAME* nome) {
    std::string r;
    const int n = X509_NAME_entry_count(nome);
    int rdnAnterior = -1;
    // Entries are walked from last to first. Neighbours with the same set index belong to one
    // multi-valued RDN and are joined with " + "; all others are joined with ", ".
    for (int i = n - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(nome, i);
        const int rdn = X509_NAME_ENTRY_set(e);
        if (!r.empty())
            r += rdn == rdnAnterior ? " + " : ", ";
        rdnAnterior = rdn;
        r += Rotulo(X509_NAME_ENTRY_get_object(e)) + "=" + Citar(TextoUTF8(X509_NAME_ENTRY_get_data(e)));
    }
    return r;
}

std::string NumeroSerieTexto(X509* cert) {
    unsigned char* der = nullptr;
    const int n = i2d_ASN1_INTEGER(X509_get_serialNumber(cert), &der);
    // Two bytes or fewer means only a tag and a length with no content, so nothing can be shown.
    if (n <= 2)
        throw EFiscalDFeException("Falha ao ler o número de série do certificado");
    const unsigned char* p = der;
    long tamanho = 0;
    int etiqueta = 0, classe = 0;
    // Skips the tag and length so only the content octets are hexed, including a leading 00 sign
    // byte. For example, serial 128 is encoded 02 02 00 80 and gives "0080".
    ASN1_get_object(&p, &tamanho, &etiqueta, &classe, n);
    std::string bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(tamanho));
    OPENSSL_free(der);
    return ossl::Hexa(bytes);
}

void LerDadosX509(X509* cert, TDadosCertificado& dados) {
    // Clearing first means no value from an earlier certificate survives when this one lacks a
    // field, such as an unreadable notAfter.
    dados.Clear();
    dados.NumeroSerie = NumeroSerieTexto(cert);
    const std::string der = ossl::DER(cert);
    unsigned char sha1[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), sha1);
    dados.ThumbPrint = ossl::Hexa(std::string_view(reinterpret_cast<char*>(sha1), sizeof sha1));
    // This must run before the check below, because the setter fills CNPJ from the subject; the
    // alternative names are read only when the subject gave no valid number.
    dados.SubjectName(NomeX500(X509_get_subject_name(cert)));
    if (dados.CNPJ.empty())
        dados.CNPJ = CNPJDeNomesAlternativos(OutrosNomes(cert));
    std::tm tm{};
    // The notAfter time is converted as UTC through timegm; if the conversion fails, DataVenc
    // keeps its default from Clear.
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) == 1)
        dados.DataVenc = std::chrono::system_clock::from_time_t(timegm(&tm));
    dados.IssuerName(NomeX500(X509_get_issuer_name(cert)));
    dados.DERBase64 = ossl::Base64(der);
}

} // namespace quenvar::security
