// SPDX-License-Identifier: Apache-2.0
// Dígitos verificadores e leitura do CNPJ de certificados ICP-Brasil.
#include "Identificacao.h"

#include <memory>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace sefazsim {

// Returns false for an empty string, so an empty value never counts as all digits.
bool SoDigitos(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

namespace {

// Module-11 check digit with weights 2 to 9 applied from the rightmost digit; for "12" the sum is
// 2*2 + 1*3 = 7, remainder 7, digit 11 - 7 = 4, and remainders 0 or 1 give '0'.
char DigitoCnpj(std::string_view base) {
    // Pesos 2..9 repetidos da direita para a esquerda.
    int soma = 0, peso = 2;
    for (auto it = base.rbegin(); it != base.rend(); ++it) {
        soma += (*it - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
}

// Keeps only ASCII digits, so separators such as dots, slashes, hyphens or spaces are dropped
// before the length check.
std::string Digitos(std::string_view s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9')
            d.push_back(c);
    return d;
}

} // namespace

// The second digit is computed over the 13 characters that already include the first, so the two
// push_back steps must stay in this order; the input's length and content are not checked.
std::string CompletarCnpj(std::string_view doze) {
    std::string c(doze);
    c.push_back(DigitoCnpj(c));
    c.push_back(DigitoCnpj(c));
    return c;
}

bool CnpjValido(std::string_view cnpj) {
    if (cnpj.size() != 14 || !SoDigitos(cnpj))
        return false;
    // Rejects a string that repeats one digit, such as all zeros, which would otherwise pass
    // because its weighted sum is 0 and gives check digits '0'.
    if (cnpj.find_first_not_of(cnpj[0]) == std::string_view::npos)
        return false;
    return CompletarCnpj(cnpj.substr(0, 12)) == cnpj;
}

// Same weighting as the CNPJ digit, but it returns the number instead of a character so
// ChaveValida can compare it with the 44th digit.
int DigitoChave(std::string_view base) {
    int soma = 0, peso = 2;
    for (auto it = base.rbegin(); it != base.rend(); ++it) {
        soma += (*it - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

bool ChaveValida(std::string_view chave) {
    // The size and digit checks come first, so substr and chave[43] only run on 44-digit strings.
    return chave.size() == 44 && SoDigitos(chave) && DigitoChave(chave.substr(0, 43)) == chave[43] - '0';
}

// Tries the subject alternative name first and falls back to the common name; any failure yields
// an empty string.
std::string CnpjDoCertificado(X509* cert) {
    if (!cert)
        return {};
    struct LiberaNomes {
        void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
    };
    // The decoded GENERAL_NAMES stack is owned by this unique_ptr and freed on every return path.
    std::unique_ptr<GENERAL_NAMES, LiberaNomes> nomes(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    if (nomes) {
        struct LiberaObj {
            void operator()(ASN1_OBJECT* o) const { ASN1_OBJECT_free(o); }
        };
        // The 1 flag makes OBJ_txt2obj accept only the dotted numeric form; the object is freed
        // when the block ends.
        std::unique_ptr<ASN1_OBJECT, LiberaObj> oid(OBJ_txt2obj("2.16.76.1.3.3", 1));
        for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
            const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes.get(), i);
            if (g->type != GEN_OTHERNAME || OBJ_cmp(g->d.otherName->type_id, oid.get()) != 0)
                continue;
            const ASN1_TYPE* v = g->d.otherName->value;
            if (!v)
                continue;
            // Octet string nos certificados da AC; algumas emissoras usam strings de texto.
            const ASN1_STRING* s = nullptr;
            // Only these string types have their bytes read; an other-name holding any other ASN.1
            // type is skipped.
            switch (v->type) {
            case V_ASN1_OCTET_STRING:
            case V_ASN1_PRINTABLESTRING:
            case V_ASN1_UTF8STRING:
            case V_ASN1_IA5STRING:
                s = v->value.asn1_string;
                break;
            default:
                break;
            }
            if (!s)
                continue;
            const std::string d = Digitos(
                {reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s))});
            // Values with fewer than 14 digits are skipped and the search continues; longer ones
            // are cut to their first 14 digits.
            if (d.size() >= 14)
                return d.substr(0, 14);
        }
    }
    // Reached when there is no alternative-name extension or when no matching other-name yielded
    // 14 digits.
    X509_NAME* sujeito = X509_get_subject_name(cert);
    // The -1 start index returns the first CN entry in the subject.
    const int pos = X509_NAME_get_index_by_NID(sujeito, NID_commonName, -1);
    if (pos < 0)
        return {};
    const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeito, pos));
    const std::string texto(reinterpret_cast<const char*>(ASN1_STRING_get0_data(cn)),
                            static_cast<size_t>(ASN1_STRING_length(cn)));
    // Only the text after the last colon counts, so "NOME:" followed by 14 digits returns those
    // digits, and anything else returns an empty string.
    const auto dois = texto.rfind(':');
    if (dois == std::string::npos)
        return {};
    const std::string d = texto.substr(dois + 1);
    return d.size() == 14 && SoDigitos(d) ? d : std::string{};
}

} // namespace sefazsim
