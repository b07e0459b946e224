// SPDX-License-Identifier: Apache-2.0
// Apoio aos testes do simulador: envelopes, eventos assinados pelo xmlsec1 e leitura das respostas.
#include "Simulador.h"

#include "Compressao.h"
#include "Esquemas.h"
#include "Relogio.h"
#include "Xml.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace teste {

// Only the schema folders that are set become a "--schemas…" option pair. With none installed, the
// result is empty.
std::vector<std::string> Esquemas() {
    std::vector<std::string> a;
    if (!EsquemasNFe().empty())
        a.insert(a.end(), {"--schemas", EsquemasNFe().string()});
    if (!EsquemasCTe().empty())
        a.insert(a.end(), {"--schemas-cte", EsquemasCTe().string()});
    return a;
}

namespace fs = std::filesystem;

namespace {

// Reads the whole file. A missing file yields "", which Assinar relies on when xmlsec1 wrote no
// output.
std::string LerArquivo(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/// Assina `xml` (raiz com um infEvento com Id) com o comando xmlsec1 e devolve o texto sem declaração.
std::string Assinar(const std::string& xml, const std::string& cert, const std::string& ns) {
    // mkdtemp fills in the XXXXXX in place, so the buffer must be writable. Each call gets its own
    // folder, so concurrent signings never share files.
    char modelo[] = "/tmp/sefazsim-assinar-XXXXXX";
    if (!mkdtemp(modelo))
        throw std::runtime_error("mkdtemp");
    const fs::path pasta = modelo;
    {
        std::ofstream f(pasta / "entrada.xml");
        f << xml;
    }
    // The key and the certificate share a base name in the PKI folder and are passed as
    // "key,cert". --id-attr declares the Id attribute of ns:infEvento as an XML ID, so the
    // Reference URI "#ID…" resolves. stderr goes to erro.txt for the error message. Every path is
    // single-quoted for the shell.
    const std::string cmd = "xmlsec1 --sign --privkey-pem '" + (Pki() / (cert + ".key")).string() + "','" +
                            (Pki() / (cert + ".pem")).string() + "' --id-attr:Id '" + ns + ":infEvento' --output '" +
                            (pasta / "saida.xml").string() + "' '" + (pasta / "entrada.xml").string() + "' 2>'" +
                            (pasta / "erro.txt").string() + "'";
    const int rc = std::system(cmd.c_str());
    // Both files are read before the folder is removed, and the removal happens on failure too,
    // before the throw.
    std::string saida = LerArquivo(pasta / "saida.xml");
    const std::string erro = LerArquivo(pasta / "erro.txt");
    fs::remove_all(pasta);
    if (rc != 0)
        throw std::runtime_error("xmlsec1 falhou: " + erro);
    // Removes the declaration xmlsec1 writes, plus the blanks and newlines around the element, so
    // the event can be embedded in an envEvento.
    if (saida.rfind("<?xml", 0) == 0)
        saida.erase(0, saida.find("?>") + 2);
    while (!saida.empty() && (saida.front() == '\n' || saida.front() == ' '))
        saida.erase(0, 1);
    while (!saida.empty() && saida.back() == '\n')
        saida.pop_back();
    return saida;
}

// Template for xmlsec1 to fill in: the empty DigestValue, SignatureValue and X509Certificate are
// the slots it completes. The Reference points at the Id of infEvento.
std::string ModeloAssinatura(const std::string& id) {
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><CanonicalizationMethod "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod "
           "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#" +
           id +
           "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms><DigestMethod "
           "Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference></SignedInfo>"
           "<SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";
}

// Zero-pads n to the given width: Seq(1, 2) gives "01" and Seq(1, 3) gives "001".
std::string Seq(int n, int largura) {
    char b[8];
    std::snprintf(b, sizeof b, "%0*d", largura, n);
    return b;
}

// Shared opening with the XML declaration and the SOAP 1.2 envelope. Each builder appends its body
// and closes the envelope.
constexpr const char* kCabecalhoSoap =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";

} // namespace

// The lowercase and capitalised type names build both the element names and the WSDL namespace.
// For example, cte gives cteDistDFeInteresse in ".../cte/wsdl/CTeDistribuicaoDFe".
std::string EnvelopeDist(const std::string& dist, bool cte) {
    const std::string t = cte ? "cte" : "nfe", T = cte ? "CTe" : "NFe";
    return std::string(kCabecalhoSoap) + "<soap12:Body><" + t +
           "DistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/" + t + "/wsdl/" + T + "DistribuicaoDFe\"><" + t +
           "DadosMsg>" + dist + "</" + t + "DadosMsg></" + t + "DistDFeInteresse></soap12:Body></soap12:Envelope>";
}

namespace {
// tpAmb and cUFAutor are fixed. The version is 1.00 for CT-e and 1.01 for NF-e, and consulta is
// the query element placed after CNPJ.
std::string Dist(const std::string& cnpj, const std::string& consulta, bool cte) {
    return std::string("<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/") + (cte ? "cte" : "nfe") + "\" versao=\"" +
           (cte ? "1.00" : "1.01") + "\"><tpAmb>1</tpAmb><cUFAutor>35</cUFAutor><CNPJ>" + cnpj + "</CNPJ>" + consulta +
           "</distDFeInt>";
}
} // namespace

std::string DistNSU(const std::string& cnpj, const std::string& ult, bool cte) {
    return EnvelopeDist(Dist(cnpj, "<distNSU><ultNSU>" + ult + "</ultNSU></distNSU>", cte), cte);
}

std::string ConsNSU(const std::string& cnpj, const std::string& nsu, bool cte) {
    return EnvelopeDist(Dist(cnpj, "<consNSU><NSU>" + nsu + "</NSU></consNSU>", cte), cte);
}

std::string ConsChNFe(const std::string& cnpj, const std::string& chave) {
    return EnvelopeDist(Dist(cnpj, "<consChNFe><chNFe>" + chave + "</chNFe></consChNFe>", false), false);
}

std::string EventoNFeAssinado(const std::string& cert, const std::string& cnpj, const std::string& chave,
                              const std::string& tp, int nSeq, const std::string& xJust, const std::string& cOrgao) {
    // A tpEvento that is not in this table leaves descEvento empty.
    static const std::pair<const char*, const char*> desc[] = {{"210200", "Confirmacao da Operacao"},
                                                               {"210210", "Ciencia da Operacao"},
                                                               {"210220", "Desconhecimento da Operacao"},
                                                               {"210240", "Operacao nao Realizada"}};
    std::string descEvento;
    for (auto [t, d] : desc)
        if (tp == t)
            descEvento = d;
    // For tp 210210 and nSeq 1, the Id is "ID210210" + chave + "01". The same Id goes into the
    // signature Reference.
    const std::string id = "ID" + tp + chave + Seq(nSeq, 2);
    const std::string xml = "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"" +
                            id + "\"><cOrgao>" + cOrgao + "</cOrgao><tpAmb>1</tpAmb><CNPJ>" + cnpj + "</CNPJ><chNFe>" +
                            chave + "</chNFe><dhEvento>" + Agora() + "</dhEvento><tpEvento>" + tp +
                            "</tpEvento><nSeqEvento>" + std::to_string(nSeq) +
                            "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                            "<descEvento>" +
                            descEvento + "</descEvento>" + (tp == "210240" ? "<xJust>" + xJust + "</xJust>" : "") +
                            "</detEvento></infEvento>" + ModeloAssinatura(id) + "</evento>";
    // Signed under the NF-e namespace, so the --id-attr in Assinar matches this infEvento.
    return Assinar(xml, cert, "http://www.portalfiscal.inf.br/nfe");
}

// Events are appended in the given order after idLote. Each one must come without an XML
// declaration, as the signing builders return them.
std::string EnvelopeEnvEvento(const std::vector<std::string>& eventos, const std::string& idLote) {
    std::string env = std::string(kCabecalhoSoap) +
                      "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">"
                      "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>" +
                      idLote + "</idLote>";
    for (const auto& e : eventos)
        env += e;
    return env + "</envEvento></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

std::string EventoCTeAssinado(const std::string& cert, const std::string& cnpj, const std::string& chave,
                              const std::string& versao, int nSeq) {
    // The sequence has width 2 for version "3.00" and width 3 otherwise. cOrgao is taken from the
    // first two characters of chave.
    const std::string id = "ID610110" + chave + Seq(nSeq, versao == "3.00" ? 2 : 3);
    const std::string xml =
        "<eventoCTe xmlns=\"http://www.portalfiscal.inf.br/cte\" versao=\"" + versao + "\"><infEvento Id=\"" + id +
        "\"><cOrgao>" + chave.substr(0, 2) + "</cOrgao><tpAmb>1</tpAmb><CNPJ>" + cnpj + "</CNPJ><chCTe>" + chave +
        "</chCTe><dhEvento>" + Agora() + "</dhEvento><tpEvento>610110</tpEvento><nSeqEvento>" + std::to_string(nSeq) +
        "</nSeqEvento><detEvento versaoEvento=\"" + versao +
        "\"><evPrestDesacordo><descEvento>Prestacao do Servico em Desacordo</descEvento><indDesacordoOper>1"
        "</indDesacordoOper><xObs>Mercadoria entregue com avarias no transporte</xObs></evPrestDesacordo></detEvento>"
        "</infEvento>" +
        ModeloAssinatura(id) + "</eventoCTe>";
    return Assinar(xml, cert, "http://www.portalfiscal.inf.br/cte");
}

// Version "3.00" uses a different WSDL namespace and adds the cteCabecMsg header carrying cUF. Any
// other version gets only the body.
std::string EnvelopeEventoCTe(const std::string& evento, const std::string& versao, const std::string& cUF) {
    const std::string ns = std::string("http://www.portalfiscal.inf.br/cte/wsdl/") +
                           (versao == "3.00" ? "CteRecepcaoEvento" : "CTeRecepcaoEventoV4");
    std::string env = kCabecalhoSoap;
    if (versao == "3.00")
        env += "<soap12:Header><cteCabecMsg xmlns=\"" + ns + "\"><cUF>" + cUF +
               "</cUF><versaoDados>3.00</versaoDados></cteCabecMsg></soap12:Header>";
    return env + "<soap12:Body><cteDadosMsg xmlns=\"" + ns + "\">" + evento +
           "</cteDadosMsg></soap12:Body></soap12:Envelope>";
}

// Returns true only when xmlsec1 exits with 0, and all of its output is discarded. With
// cadeiaDeTeste, the embedded certificate must chain to the test root through the intermediate.
// Otherwise --insecure skips the chain check.
bool AssinaturaConfere(const std::string& xml, const std::string& ns, const std::string& elemento, bool cadeiaDeTeste) {
    char modelo[] = "/tmp/sefazsim-verificar-XXXXXX";
    if (!mkdtemp(modelo))
        throw std::runtime_error("mkdtemp");
    const fs::path pasta = modelo;
    {
        std::ofstream f(pasta / "doc.xml");
        f << xml;
    }
    const std::string confianca = cadeiaDeTeste
                                      ? "--trusted-pem '" + (Pki() / "raiz.pem").string() + "' --untrusted-pem '" +
                                            (Pki() / "intermediaria.pem").string() + "'"
                                      : std::string("--insecure");
    const std::string cmd = "xmlsec1 --verify " + confianca + " --id-attr:Id '" + ns + ":" + elemento + "' '" +
                            (pasta / "doc.xml").string() + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    fs::remove_all(pasta);
    return rc == 0;
}

std::string ValidarElemento(const std::string& xml, const std::string& elemento, const std::string& esquema) {
    // Static, so the schemas are loaded on the first call and reused by later ones.
    static sefazsim::Esquemas esquemas({EsquemasNFe(), EsquemasCTe()});
    sefazsim::Doc doc = sefazsim::LerXml(xml);
    sefazsim::Consulta q(doc.get());
    // local-name() matches whatever the namespace or prefix, and No takes the first match.
    xmlNode* no = q.No(("//*[local-name()='" + elemento + "']").c_str());
    if (!no)
        return "elemento ausente: " + elemento;
    // Copied into a document of its own so the schema sees the element as the root.
    sefazsim::Doc isolado = sefazsim::CopiarComoDocumento(no);
    return esquemas.Validar(isolado.get(), esquema);
}

// Texts of every matching element, in the order the query returns them.
std::vector<std::string> Todos(const std::string& xml, const std::string& elemento) {
    sefazsim::Doc doc = sefazsim::LerXml(xml);
    sefazsim::Consulta q(doc.get());
    std::vector<std::string> v;
    for (xmlNode* n : q.Nos(("//*[local-name()='" + elemento + "']").c_str()))
        v.push_back(sefazsim::Texto(n));
    return v;
}

std::string Campo(const std::string& xml, const std::string& elemento) {
    auto v = Todos(xml, elemento);
    // An absent element and an empty element both give "".
    return v.empty() ? "" : v.front();
}

std::vector<DocZip> DocZips(const std::string& resposta) {
    sefazsim::Doc doc = sefazsim::LerXml(resposta);
    sefazsim::Consulta q(doc.get());
    std::vector<DocZip> v;
    // Each docZip yields its NSU and schema attributes, and its content decoded from Base64 and
    // then gunzipped.
    for (xmlNode* n : q.Nos("//*[local-name()='docZip']"))
        v.push_back({sefazsim::Atributo(n, "NSU"), sefazsim::Atributo(n, "schema"),
                     sefazsim::Gunzip(sefazsim::DeBase64(sefazsim::Texto(n)))});
    return v;
}

std::string Agora() {
    return sefazsim::DataHoraBrasilia(std::chrono::system_clock::now());
}

} // namespace teste
