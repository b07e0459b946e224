// SPDX-License-Identifier: Apache-2.0
// Regras de extração de razão social, CNPJ e certificadora dos nomes do certificado.
#include "security/DadosCertificado.h"

#include "dfe/xml/Texto.h"

#include <cctype>
#include <ctime>
#include <stdexcept>

namespace quenvar::security {

namespace {

// Removes spaces and tabs from both ends, and with controles also every byte below 0x20; bytes in
// the middle are kept. For example, "\x01 ACME \n" becomes "ACME" with controles, but is unchanged
// with it off.
std::string Aparar(std::string s, bool controles) {
    auto descartar = [controles](unsigned char c) { return c == ' ' || (controles && c < 0x20) || c == '\t'; };
    size_t ini = 0, fim = s.size();
    while (ini < fim && descartar(static_cast<unsigned char>(s[ini])))
        ++ini;
    // The second loop stops at ini, so a string made only of blanks gives an empty result instead
    // of a negative length.
    while (fim > ini && descartar(static_cast<unsigned char>(s[fim - 1])))
        --fim;
    return s.substr(ini, fim - ini);
}

bool CNPJValido(const std::string& n) {
    return dfe::ValidarCNPJ(n);
}
bool CPFValido(const std::string& n) {
    return dfe::ValidarCPF(n);
}

// Valor de um other-name: se começar com a etiqueta OCTET STRING (0x04), o conteúdo dela.
std::string ValorOutroNome(const std::string& bytes) {
    std::string v = bytes;
    // Only the second byte is read as the content length, and std::min limits it to the bytes
    // present. For example, 04 0E followed by 14 digits gives those 14 digits, and a declared
    // length past the end is cut to what remains.
    if (v.size() >= 2 && static_cast<unsigned char>(v[0]) == 0x04) {
        const size_t n = static_cast<unsigned char>(v[1]);
        v = v.substr(2, std::min(n, v.size() - 2));
    }
    return Aparar(v, true);
}

} // namespace

// CNPJ is a public field, but this setter overwrites it each time, even with an empty string when
// the subject has no valid number. LerDadosX509 depends on this order: it calls the setter first
// and only then falls back to the alternative names.
void TDadosCertificado::SubjectName(std::string valor) {
    FSubjectName = std::move(valor);
    FRazaoSocial = RazaoSocialDoSubject(FSubjectName);
    CNPJ = CNPJDoSubject(FSubjectName);
}

void TDadosCertificado::IssuerName(std::string valor) {
    FIssuerName = std::move(valor);
    FCertificadora = CertificadoraDoIssuer(FIssuerName);
}

std::string TDadosCertificado::DataVencTexto() const {
    return FormatarData(DataVenc);
}

// Assigning a default-constructed object also resets the private derived names, which the setters
// alone would leave behind.
void TDadosCertificado::Clear() {
    *this = TDadosCertificado{};
}

// Items are held through unique_ptr, so the returned reference stays valid when the vector grows;
// it becomes dangling after Clear.
TDadosCertificado& TListaCertificados::New() {
    FItens.push_back(std::make_unique<TDadosCertificado>());
    return *FItens.back();
}

TDadosCertificado& TListaCertificados::Objects(size_t i) {
    if (i >= FItens.size())
        throw std::out_of_range("Índice da lista de certificados fora do intervalo: " + std::to_string(i));
    return *FItens[i];
}

// The const overload reuses the bounds-checked non-const one, and it only reads through it.
const TDadosCertificado& TListaCertificados::Objects(size_t i) const {
    return const_cast<TListaCertificados*>(this)->Objects(i);
}

// The name ends at the first ':' after "CN=", else at the first ',', else at the end of the
// string; it is not trimmed. For example, "CN=EMPRESA X:12345678000195, OU=Y" gives "EMPRESA X".
std::string RazaoSocialDoSubject(const std::string& subject) {
    const size_t cn = subject.find("CN=");
    if (cn == std::string::npos)
        return {};
    const size_t ini = cn + 3;
    size_t fim = subject.find(':', ini);
    if (fim == std::string::npos)
        fim = subject.find(',', ini);
    return subject.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
}

std::string CNPJDoSubject(const std::string& subject) {
    const size_t cn = subject.find("CN=");
    if (cn == std::string::npos)
        return {};
    // Takes at most 14 characters after the ':' and keeps only their digits. For example,
    // ":12345678909, OU" yields the 11 digits of "12345678909, O", which must then pass the CPF
    // check; anything that fails both checks gives empty.
    const size_t doisPontos = subject.find(':', cn + 3);
    if (doisPontos == std::string::npos)
        return {};
    const std::string numero = dfe::OnlyNumber(subject.substr(doisPontos + 1, 14));
    if (CNPJValido(numero) || CPFValido(numero))
        return numero;
    return {};
}

// The name ends before the first "RFB", else at the first ','; spaces and tabs are then trimmed.
// For example, "CN=AC EXEMPLO RFB v5, O=..." gives "AC EXEMPLO".
std::string CertificadoraDoIssuer(const std::string& issuer) {
    const size_t cn = issuer.find("CN=");
    if (cn == std::string::npos)
        return {};
    const size_t ini = cn + 3;
    size_t fim = issuer.find("RFB", ini);
    if (fim == std::string::npos)
        fim = issuer.find(',', ini);
    return Aparar(issuer.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini), false);
}

// Every entry is searched for the first OID before the second OID is tried, so the order of
// entries does not decide between the two. Neither result is checked for digits or validity,
// unlike CNPJDoSubject; the second skips the first eight characters and keeps the next 11.
std::string CNPJDeNomesAlternativos(const std::vector<std::pair<std::string, std::string>>& outrosNomes) {
    for (const auto& [oid, valor] : outrosNomes)
        if (oid == "2.16.76.1.3.3")
            return ValorOutroNome(valor).substr(0, 14);
    for (const auto& [oid, valor] : outrosNomes)
        if (oid == "2.16.76.1.3.1") {
            const std::string v = ValorOutroNome(valor);
            return v.size() > 8 ? v.substr(8, 11) : std::string();
        }
    return {};
}

// localtime_r gives local time. The 16-byte buffer holds the 10 characters of "dd/mm/aaaa" plus
// the NUL, and a default time_point prints the epoch in the local time zone.
std::string FormatarData(std::chrono::system_clock::time_point quando) {
    const std::time_t t = std::chrono::system_clock::to_time_t(quando);
    std::tm tm{};
    localtime_r(&t, &tm);
    char texto[16];
    std::strftime(texto, sizeof texto, "%d/%m/%Y", &tm);
    return texto;
}

} // namespace quenvar::security
