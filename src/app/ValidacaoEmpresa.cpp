// SPDX-License-Identifier: Apache-2.0
#include "app/ValidacaoEmpresa.h"

#include "dfe/xml/Texto.h"

#include <exception>

namespace quenvar::app {

// Characters are kept in order when QChar::isDigit accepts them: "12.345.678/0001-90" gives
// "12345678000190". Empty or digit-free input gives an empty string.
QString SoDigitosDocumento(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.isDigit())
            r += c;
    return r;
}

// The checks run in a fixed order and stop at the first failure, so each message points to one
// control. The certificate lookup runs only after the name, document and UF have passed.
std::optional<TCampoInvalido> ValidarEmpresa(const data::TEmpresa& e, const TProcurarCertificado& procurar,
                                             const QDateTime& agora) {
    if (e.nome.trimmed().isEmpty())
        return TCampoInvalido{QStringLiteral("EditNome"), QStringLiteral("Informe o nome da empresa.")};
    const QString documento = SoDigitosDocumento(e.CNPJ);
    // The digit count chooses the check: 14 digits is tested as a CNPJ and 11 as a CPF. Any other
    // length fails both, so 13 digits is reported as invalid, while blank input gets the "Informe"
    // message instead.
    const bool cnpj = documento.size() == 14 && dfe::ValidarCNPJ(documento.toStdString());
    const bool cpf = documento.size() == 11 && dfe::ValidarCPF(documento.toStdString());
    if (!cnpj && !cpf)
        return TCampoInvalido{QStringLiteral("EditCNPJ"),
                              e.CNPJ.trimmed().isEmpty()
                                  ? QStringLiteral("Informe o CNPJ (ou CPF) da empresa.")
                                  : QStringLiteral("CNPJ/CPF inválido: confira os números (os dígitos verificadores "
                                                   "não conferem).")};
    if (!data::UFsCadastro().contains(e.UF))
        return TCampoInvalido{QStringLiteral("EditUF"), QStringLiteral("Escolha a UF da empresa.")};
    if (e.numserie.trimmed().isEmpty())
        return TCampoInvalido{QStringLiteral("EditNumSerie"),
                              QStringLiteral("Escolha o certificado digital da empresa no botão \"…\" ao lado do "
                                             "número de série.")};
    std::optional<TCertificadoCadastro> cert;
    try {
        // Only exceptions derived from std::exception become a message on the serial-number field;
        // any other exception leaves this function.
        cert = procurar(e.numserie.trimmed());
    } catch (const std::exception& erro) {
        return TCampoInvalido{QStringLiteral("EditNumSerie"),
                              QStringLiteral("Não foi possível ler os certificados deste computador: %1")
                                  .arg(QString::fromUtf8(erro.what()))};
    }
    if (!cert)
        return TCampoInvalido{QStringLiteral("EditNumSerie"),
                              QStringLiteral("Nenhum certificado com o número de série %1 está instalado neste "
                                             "computador. Escolha ou importe o certificado no botão \"…\".")
                                  .arg(e.numserie.trimmed())};
    // A certificate whose expiry date is invalid is not treated as expired.
    if (cert->validade.isValid() && cert->validade < agora)
        return TCampoInvalido{QStringLiteral("EditNumSerie"),
                              QStringLiteral("O certificado %1 venceu em %2. Escolha um certificado válido.")
                                  .arg(e.numserie.trimmed(), cert->validade.toString(QStringLiteral("dd/MM/yyyy")))};
    // A SEFAZ aceita o certificado de qualquer estabelecimento da empresa: a raiz (8 dígitos) basta.
    const QString titular = SoDigitosDocumento(cert->CNPJ);
    // For a CNPJ only the first 8 digits are compared: company 12345678000190 accepts a
    // certificate of 12345678000271. For a CPF all 11 digits must be equal.
    const bool mesma = cnpj ? titular.size() == 14 && titular.left(8) == documento.left(8) : titular == documento;
    // The message calls the holder a CPF when it has 11 digits and a CNPJ otherwise, and shows
    // "(sem CNPJ)" if the certificate carries no number.
    if (!mesma)
        return TCampoInvalido{QStringLiteral("EditNumSerie"),
                              QStringLiteral("O certificado escolhido é do %1 %2, de outra empresa. Escolha o "
                                             "certificado do CNPJ %3.")
                                  .arg(titular.size() == 11 ? QStringLiteral("CPF") : QStringLiteral("CNPJ"),
                                       titular.isEmpty() ? QStringLiteral("(sem CNPJ)") : titular, documento)};
    return std::nullopt;
}

} // namespace quenvar::app
