// SPDX-License-Identifier: Apache-2.0
// Rotas: serviços da autoridade (POST SOAP 1.2), /_admin/ (relógio, falhas, log, geração) e /_redir/.
#include "Servidor.h"

#include "Assinatura.h"
#include "Distribuicao.h"
#include "Esquemas.h"
#include "Eventos.h"
#include "Identificacao.h"
#include "Soap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <httplib.h>
#include <map>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sefazsim {

namespace {

constexpr const char* kTipoSoap = "application/soap+xml; charset=utf-8";
constexpr size_t kCorpoMaximo = 1024 * 1024;

// Lowercases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values; used for case-insensitive matching of paths and Content-Type.
std::string Minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Returns padrao when the query parameter is absent; otherwise the whole value must parse as a
// signed integer, e.g. "30" gives 30 while "30s" or "" throw, and every failure is rethrown as
// invalid_argument naming the parameter, which Administrar answers with 400.
int64_t Inteiro(const httplib::Request& req, const char* nome, int64_t padrao) {
    if (!req.has_param(nome))
        return padrao;
    const std::string v = req.get_param_value(nome);
    try {
        size_t usado = 0;
        const long long n = std::stoll(v, &usado);
        // stoll stops at the first character it cannot use, so any leftover text rejects the value
        // instead of silently truncating it.
        if (usado != v.size())
            throw std::invalid_argument(v);
        return n;
    } catch (const std::exception&) {
        throw std::invalid_argument(std::string("parâmetro ") + nome + " inválido: " + v);
    }
}

/// O que cada caminho atende.
struct Rota {
    // Tipo chooses both the handler Atender calls and the response wrapper Servico builds.
    enum Tipo { DistNFe, DistCTe, EventoNFe, EventoCTe } tipo;
    std::string autorizadora; // CT-e: a do caminho
    std::string versao;       // CT-e: "3.00" ou "4.00"
};

// Matches against the lowercased path; the two distribution paths and the NF-e event path must
// match exactly, while CT-e event paths are matched by suffix and whatever precedes the suffix
// names the authorizer.
std::optional<Rota> AcharRota(const std::string& caminho) {
    const std::string c = Minusculas(caminho);
    if (c == "/nfedistribuicaodfe/nfedistribuicaodfe.asmx")
        return Rota{Rota::DistNFe, "", ""};
    if (c == "/ctedistribuicaodfe/ctedistribuicaodfe.asmx")
        return Rota{Rota::DistCTe, "", ""};
    if (c == "/nferecepcaoevento4/nferecepcaoevento4.asmx")
        return Rota{Rota::EventoNFe, "", ""};
    // CT-e: /<autorizadora>/CTeRecepcaoEvento/CTeRecepcaoEvento.asmx (3.00) ou .../CTeRecepcaoEventoV4/... (4.00);
    // sem autorizadora, é o ambiente nacional.
    const auto termina = [&](const std::string& fim, std::string& prefixo) {
        if (c.size() < fim.size() || c.compare(c.size() - fim.size(), fim.size(), fim) != 0)
            return false;
        // The prefix is cut from the original path, not the lowercased copy; both have the same
        // length because the lowercasing maps one byte to one byte.
        prefixo = caminho.substr(0, c.size() - fim.size());
        return true;
    };
    std::string prefixo;
    std::string versao;
    if (termina("/cterecepcaoevento/cterecepcaoevento.asmx", prefixo))
        versao = "3.00";
    else if (termina("/cterecepcaoeventov4/cterecepcaoeventov4.asmx", prefixo))
        versao = "4.00";
    else
        return std::nullopt;
    // The leading slash is dropped and the rest uppercased, e.g.
    // "/sp/CTeRecepcaoEventoV4/CTeRecepcaoEventoV4.asmx" gives authorizer "SP" and version "4.00";
    // a bare suffix path gets "AN".
    std::string aut = prefixo.empty() ? "AN" : prefixo.substr(1);
    std::transform(aut.begin(), aut.end(), aut.begin(),
                   [](unsigned char x) { return static_cast<char>(std::toupper(x)); });
    // A prefix with several segments, such as "/a/b", yields no route and so a 404.
    if (aut.find('/') != std::string::npos)
        return std::nullopt;
    return Rota{Rota::EventoCTe, aut, versao};
}

// Without TLS there is no certificate and the CNPJ is empty; otherwise the certificate reference
// obtained here is released after CnpjDoCertificado has read it.
std::string CnpjDoCliente(const httplib::Request& req) {
    if (!req.ssl)
        return {};
    X509* cert = SSL_get1_peer_certificate(req.ssl);
    std::string cnpj = CnpjDoCertificado(cert);
    X509_free(cert);
    return cnpj;
}

/// Encerra a conexão com RST: a linger zero faz o fechamento abortar; o descritor passa a apontar
/// para /dev/null, para que o servidor HTTP siga usando-o sem afetar outra conexão.
void Resetar(const httplib::Request& req) {
    if (!req.ssl)
        return;
    const int fd = SSL_get_fd(req.ssl);
    if (fd < 0)
        return;
    // Linger enabled with a zero timeout makes the eventual close of this socket send RST instead
    // of a normal FIN.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    const int nulo = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nulo < 0)
        return;
    // dup2 closes the socket that was behind fd, which is what triggers the RST set up above; the
    // extra /dev/null descriptor is then closed because fd now holds its own reference. If opening
    // /dev/null fails, the socket stays open with only the linger change.
    dup2(nulo, fd);
    close(nulo);
}

} // namespace

// Members are initialized in declaration order, so repo, esquemas and verificador already exist
// when distribuicao and eventos are built from them.
struct Servidor::Impl {
    Configuracao cfg;
    Relogio relogio;
    Repositorio repo;
    Gerador gerador;
    // Serializes every use of gerador: bulk generation and protocol numbers requested through
    // /_admin/.
    std::mutex travaGerador;
    Esquemas esquemas;
    VerificadorAssinatura verificador;
    Distribuicao distribuicao;
    Eventos eventos;
    Controle controle;
    std::unique_ptr<AssinadorDocumentos> assinador;
    std::unique_ptr<httplib::SSLServer> http;
    // Set by Parar; polled by the latency, delay and streaming loops so work in progress ends
    // early during shutdown.
    std::atomic<bool> parando{false};
    // Stays -1 until the constructor binds; used to build the redirect locations of simulated
    // failures.
    int porta = -1;

    explicit Impl(const Configuracao& c)
        : cfg(c), relogio(c.relogioOffset), repo(c.dados), gerador(c.semente), esquemas(c.esquemas),
          verificador(c.acClientes), distribuicao(repo, esquemas, c.tpAmb),
          eventos(repo, esquemas, verificador, c.tpAmb) {}

    void Responder(httplib::Response& res, int status, const std::string& corpo, const char* tipo = kTipoSoap) {
        res.status = status;
        res.set_content(corpo, tipo);
    }

    /// Cabeçalhos na hora; depois um byte do corpo a cada intervalo (o tempo sem progresso nunca
    /// se esgota, só um prazo total encerra a espera).
    void Gotejar(httplib::Response& res, std::string corpo, int intervaloMs, size_t porVez) {
        // The body goes into a shared_ptr because httplib calls the provider after this method
        // returns. Each call first waits intervaloMs in 10 ms steps (1000 ms is 100 sleeps), then
        // writes at most porVez bytes from the offset httplib asks for; httplib keeps calling with
        // the advanced offset until the declared size is sent.
        res.status = 200;
        auto dados = std::make_shared<std::string>(std::move(corpo));
        res.set_content_provider(dados->size(), kTipoSoap,
                                 [this, dados, intervaloMs, porVez](size_t inicio, size_t, httplib::DataSink& sink) {
                                     // An interval below 10 ms gives zero sleeps; parando cuts the
                                     // wait short.
                                     for (int i = 0; i < intervaloMs / 10 && !parando; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                     // Returning false, either when stopping or when the write
                                     // fails, makes httplib abandon the response.
                                     return !parando && sink.write(dados->data() + inicio,
                                                                   std::min(porVez, dados->size() - inicio));
                                 });
    }
    /// A resposta certa com um comentário XML de `tamanho` bytes logo depois da declaração,
    /// gerado aos pedaços (o simulador não guarda o corpo enorme).
    void Inchar(httplib::Response& res, std::string corpo, size_t tamanho) {
        // The head is everything up to and including "?>" plus "<!--", the tail "-->" plus the
        // rest; without a declaration the comment opens at byte 0. The declared length is head +
        // tamanho + tail, e.g. head + 209,715,200 + tail for 200 MB.
        const auto fimDecl = corpo.find("?>");
        const size_t corte = fimDecl == std::string::npos ? 0 : fimDecl + 2;
        auto cabeca = std::make_shared<std::string>(corpo.substr(0, corte) + "<!--");
        auto cauda = std::make_shared<std::string>("-->" + corpo.substr(corte));
        const size_t total = cabeca->size() + tamanho + cauda->size();
        res.status = 200;
        res.set_content_provider(
            total, kTipoSoap, [this, cabeca, cauda, tamanho](size_t inicio, size_t, httplib::DataSink& sink) {
                // A single static 64 KiB run of 'x' is shared by all calls; a run of only 'x'
                // never contains "--", which is not allowed inside an XML comment.
                static const std::string enchimento(64 * 1024, 'x');
                if (parando)
                    return false;
                // Each call writes from the current offset to the end of the segment holding it,
                // e.g. offset 10 in a 45-byte head writes bytes 10 to 44, and the next call starts
                // in the filler.
                if (inicio < cabeca->size())
                    return sink.write(cabeca->data() + inicio, cabeca->size() - inicio);
                const size_t noMeio = inicio - cabeca->size();
                if (noMeio < tamanho)
                    return sink.write(enchimento.data(), std::min(enchimento.size(), tamanho - noMeio));
                const size_t naCauda = noMeio - tamanho;
                return sink.write(cauda->data() + naCauda, cauda->size() - naCauda);
            });
    }

    void Administrar(const httplib::Request& req, httplib::Response& res);
    void Servico(const httplib::Request& req, httplib::Response& res);
    Atendimento Atender(const Rota& rota, PedidoSoap& pedido, const std::string& cnpjCert, OpcoesDocZip opcoes);
};

// Checks that the SOAP operation fits the route, unwraps the message element and hands it to
// Distribuicao or Eventos; a mismatch throws FalhaSoap flagged as the sender's error, which
// Servico answers with 400.
Atendimento Servidor::Impl::Atender(const Rota& rota, PedidoSoap& pedido, const std::string& cnpjCert,
                                    OpcoesDocZip opcoes) {
    xmlNode* op = pedido.operacao;
    const std::string nome = Nome(op);
    // The message must be the first child element of the expected wrapper, e.g. nfeDadosMsg whose
    // first child is distDFeInt; anything else is a sender fault.
    const auto dados = [&](xmlNode* e, const char* envoltorio, const char* mensagem) -> xmlNode* {
        if (Nome(e) != envoltorio)
            throw FalhaSoap(true, std::string("Mensagem ausente: esperado ") + envoltorio);
        xmlNode* m = PrimeiroFilho(e);
        if (!m || Nome(m) != mensagem)
            throw FalhaSoap(true, std::string("Mensagem ausente: esperado ") + mensagem);
        return m;
    };
    // The clock is read once, so the whole request is handled with a single time even if the clock
    // is advanced meanwhile.
    const Instante agora = relogio.Agora();
    switch (rota.tipo) {
    case Rota::DistNFe:
    case Rota::DistCTe: {
        const bool nfe = rota.tipo == Rota::DistNFe;
        const char* operacao = nfe ? "nfeDistDFeInteresse" : "cteDistDFeInteresse";
        if (nome != operacao)
            throw FalhaSoap(true, "Operação desconhecida: " + nome);
        xmlNode* dist = dados(PrimeiroFilho(op), nfe ? "nfeDadosMsg" : "cteDadosMsg", "distDFeInt");
        return distribuicao.Atender(nfe ? Servico::NFe : Servico::CTe, dist, cnpjCert, agora, opcoes);
    }
    case Rota::EventoNFe: {
        // Accepts either the operation element wrapping nfeDadosMsg or nfeDadosMsg directly as the
        // operation; the error message shows the name of the element actually received.
        if (nome == "nfeRecepcaoEvento" || nome == "nfeRecepcaoEventoNF")
            op = PrimeiroFilho(op);
        if (Nome(op) != "nfeDadosMsg")
            throw FalhaSoap(true, "Operação desconhecida: " + nome);
        return eventos.AtenderNFe(dados(op, "nfeDadosMsg", "envEvento"), cnpjCert, agora);
    }
    case Rota::EventoCTe: {
        if (nome == "cteRecepcaoEvento")
            op = PrimeiroFilho(op);
        if (Nome(op) != "cteDadosMsg")
            throw FalhaSoap(true, "Operação desconhecida: " + nome);
        // A versão 3.00 leva o cabeçalho cteCabecMsg (cUF e versaoDados); a 4.00 não tem cabeçalho.
        if (rota.versao == "3.00") {
            // For 3.00 the header element must be cteCabecMsg and its versaoDados child must read
            // "3.00"; when there are several, the last one is checked.
            if (!pedido.cabecalho || Nome(pedido.cabecalho) != "cteCabecMsg")
                throw FalhaSoap(true, "Cabeçalho cteCabecMsg ausente");
            xmlNode* versaoDados = nullptr;
            for (xmlNode* c = PrimeiroFilho(pedido.cabecalho); c; c = xmlNextElementSibling(c))
                if (Nome(c) == "versaoDados")
                    versaoDados = c;
            if (Texto(versaoDados) != "3.00")
                throw FalhaSoap(true, "versaoDados do cabeçalho deve ser 3.00");
        }
        return eventos.AtenderCTe(dados(op, "cteDadosMsg", "eventoCTe"), rota.autorizadora, rota.versao, cnpjCert,
                                  agora);
    }
    }
    // Reached only if tipo holds a value outside the enum; reported as a receiver fault (500).
    throw FalhaSoap(false, "rota desconhecida");
}

// A request goes through log record, route lookup (404), simulated latency, at most one scheduled
// failure, Content-Type check (415), envelope parsing and dispatch, then wrapping and delivery;
// every exit calls finalizar, so each request is logged with its final status.
void Servidor::Impl::Servico(const httplib::Request& req, httplib::Response& res) {
    Registro reg;
    reg.hora = DataHoraBrasilia(relogio.Agora());
    reg.caminho = req.path;
    reg.operacao = req.get_header_value("SOAPAction");
    reg.cnpjCertificado = CnpjDoCliente(req);
    // finalizar reads res.status when it runs, so it must be called after the response is set.
    const auto finalizar = [&] {
        reg.status = res.status;
        controle.Registrar(reg);
    };

    const std::optional<Rota> rota = AcharRota(req.path);
    if (!rota) {
        Responder(res, 404, "Caminho desconhecido: " + req.path + "\n", "text/plain; charset=utf-8");
        return finalizar();
    }
    // Latency is slept in steps of at most 100 ms, e.g. 250 ms is 100, 100 and 50, so Parar
    // interrupts it quickly.
    for (int resta = cfg.latenciaMs; resta > 0 && !parando; resta -= 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(resta, 100)));
    OpcoesDocZip opcoes;
    std::optional<Falha> entrega; // gotejamento ou enorme: mudam só a forma de entregar a resposta
    // Failures that answer at once return before the Content-Type check; the others only change
    // the options or the delivery, and the request then proceeds normally.
    if (auto f = controle.Proxima(req.path)) {
        reg.falha = NomeFalha(f->tipo);
        switch (f->tipo) {
        case TipoFalha::Atraso:
            // The delay is clamped to 0..600 s and slept in 100 ms steps, so 30 s means 300
            // sleeps.
            for (int i = 0; i < std::clamp(f->segundos, 0, 600) * 10 && !parando; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            break;
        case TipoFalha::Http500:
            Responder(res, 500, MontarFalha(false, "Erro interno no servidor (falha simulada)"));
            return finalizar();
        case TipoFalha::Vazio:
            Responder(res, 200, "");
            return finalizar();
        case TipoFalha::XmlInvalido:
            // The body ends in the middle of an element, so the envelope is not well-formed XML.
            Responder(res, 200,
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" +
                          std::string(kNsSoap12) +
                          "\"><soap:Body><retDistDFeInt><cStat>138</cStat><xMotivo>Documento(s)");
            return finalizar();
        case TipoFalha::Redirecionamento:
            res.status = 302;
            res.set_header("Location", "/_redir/1");
            return finalizar();
        case TipoFalha::Reset:
            // The socket is aborted; the 500 set afterwards only reaches the log, since writes now
            // go to /dev/null.
            Resetar(req);
            res.status = 500;
            return finalizar();
        case TipoFalha::CrcGzip:
            // These three only set options that Atender passes on to Distribuicao.
            opcoes.corromperCrc = true;
            break;
        case TipoFalha::SchemaDesconhecido:
            opcoes.schemaDesconhecido = true;
            break;
        case TipoFalha::Bomba:
            opcoes.bomba = true;
            break;
        case TipoFalha::RedirecionamentoHttp:
            res.status = 302;
            // Points the client at plain http on the same host, port and path.
            res.set_header("Location", "http://" + cfg.host + ":" + std::to_string(porta) + req.path);
            return finalizar();
        case TipoFalha::RedirecionamentoHost:
            res.status = 302;
            // An empty destino redirects to localhost on the same port and path; otherwise the
            // given URL is used as is.
            res.set_header("Location",
                           f->destino.empty() ? "https://localhost:" + std::to_string(porta) + req.path : f->destino);
            return finalizar();
        case TipoFalha::Gotejamento:
        case TipoFalha::Enorme:
            // Kept until the response is built, since these two change only how it is sent.
            entrega = f;
            break;
        }
    }
    // Compared case-insensitively and only as a prefix, so a charset parameter is accepted while
    // SOAP 1.1's text/xml gets 415.
    const std::string tipo = Minusculas(req.get_header_value("Content-Type"));
    if (tipo.rfind("application/soap+xml", 0) != 0) {
        Responder(res, 415, "Tipo de conteúdo não aceito: use application/soap+xml (SOAP 1.2)\n",
                  "text/plain; charset=utf-8");
        return finalizar();
    }
    try {
        PedidoSoap pedido = LerEnvelope(req.body);
        Atendimento at = Atender(*rota, pedido, reg.cnpjCertificado, opcoes);
        reg.consulta = at.consulta;
        reg.cnpj = at.cnpj;
        reg.cStat = at.cStat;
        // NF-e routes take the NF-e namespace and CT-e routes the CT-e one, each followed by
        // "/wsdl/" and the service name.
        const bool nfe = rota->tipo == Rota::DistNFe || rota->tipo == Rota::EventoNFe;
        const std::string nsWsdl = std::string(nfe ? kNsNFe : kNsCTe) + "/wsdl/";
        std::string corpo;
        switch (rota->tipo) {
        case Rota::DistNFe:
            corpo = MontarResposta("nfeDistDFeInteresseResponse", "nfeDistDFeInteresseResult",
                                   (nsWsdl + "NFeDistribuicaoDFe").c_str(), at.mensagem.get());
            break;
        case Rota::DistCTe:
            corpo = MontarResposta("cteDistDFeInteresseResponse", "cteDistDFeInteresseResult",
                                   (nsWsdl + "CTeDistribuicaoDFe").c_str(), at.mensagem.get());
            break;
        case Rota::EventoNFe:
            corpo = MontarResposta("", "nfeRecepcaoEventoNFResult", (nsWsdl + "NFeRecepcaoEvento4").c_str(),
                                   at.mensagem.get());
            break;
        case Rota::EventoCTe:
            corpo = MontarResposta(
                "", "cteRecepcaoEventoResult",
                (nsWsdl + (rota->versao == "3.00" ? "CteRecepcaoEvento" : "CTeRecepcaoEventoV4")).c_str(),
                at.mensagem.get());
            break;
        }
        // bytesPorVez and megabytes were clamped in Administrar to at least 1; megabytes is
        // widened to size_t before multiplying, so 1024 gives 1,073,741,824 bytes.
        if (entrega && entrega->tipo == TipoFalha::Gotejamento)
            Gotejar(res, std::move(corpo), entrega->intervaloMs, static_cast<size_t>(entrega->bytesPorVez));
        else if (entrega)
            Inchar(res, std::move(corpo), static_cast<size_t>(entrega->megabytes) * 1024 * 1024);
        else
            Responder(res, 200, corpo);
    } catch (const FalhaSoap& f) {
        // FalhaSoap faults from the sender give 400, others 500; any other exception becomes a 500
        // carrying its message, and both are logged with cStat "fault".
        reg.cStat = "fault";
        Responder(res, f.doRemetente ? 400 : 500, MontarFalha(f.doRemetente, f.what()));
    } catch (const std::exception& e) {
        reg.cStat = "fault";
        Responder(res, 500, MontarFalha(false, std::string("Erro interno: ") + e.what()));
    }
    finalizar();
}

// The text after "/_admin/" together with the HTTP method chooses the action; replies are plain
// text, and any exception, including an invalid integer parameter, becomes a 400 with its message.
void Servidor::Impl::Administrar(const httplib::Request& req, httplib::Response& res) {
    const std::string acao = req.path.substr(std::string("/_admin/").size());
    const bool post = req.method == "POST", get = req.method == "GET", del = req.method == "DELETE";
    const auto texto = [&](int status, const std::string& t) {
        Responder(res, status, t, "text/plain; charset=utf-8");
    };
    try {
        if (acao == "relogio" && (get || post)) {
            // With both parameters, avancar is applied before deslocamento; GET only reports the
            // clock.
            if (post && req.has_param("avancar"))
                relogio.Avancar(Inteiro(req, "avancar", 0));
            if (post && req.has_param("deslocamento"))
                relogio.DefinirDeslocamento(Inteiro(req, "deslocamento", 0));
            return texto(200, "AGORA=" + DataHoraBrasilia(relogio.Agora()) +
                                  "\nDESLOCAMENTO=" + std::to_string(relogio.Deslocamento()) + "\n");
        }
        if (acao == "falha" && post) {
            const auto tipo = LerTipoFalha(req.get_param_value("tipo"));
            if (!tipo)
                return texto(400, "tipo de falha desconhecido: " + req.get_param_value("tipo") + "\n");
            // Positional fields: vezes 1..1000 (default 1), caminho (empty when absent), segundos
            // 0..600 (default 30); then interval 10..60000 ms (default 1000), bytes 1..1 MiB
            // (default 1) and megabytes 1..1024 (default 200).
            Falha f{*tipo, static_cast<int>(std::clamp<int64_t>(Inteiro(req, "vezes", 1), 1, 1000)),
                    req.get_param_value("caminho"),
                    static_cast<int>(std::clamp<int64_t>(Inteiro(req, "segundos", 30), 0, 600))};
            f.intervaloMs = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "intervalo", 1000), 10, 60000));
            f.bytesPorVez = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "bytes", 1), 1, 1 << 20));
            f.destino = req.get_param_value("destino");
            f.megabytes = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "megabytes", 200), 1, 1024));
            controle.Agendar(f);
            return texto(200, "OK\n");
        }
        if (acao == "falha" && del) {
            controle.LimparFalhas();
            return texto(200, "OK\n");
        }
        if (acao == "log" && get)
            return texto(200, controle.Log(static_cast<uint64_t>(Inteiro(req, "desde", 0))));
        if (acao == "log" && del) {
            controle.LimparLog();
            return texto(200, "OK\n");
        }
        if (acao == "gerar" && post) {
            PedidoGeracao p;
            p.cnpj = req.get_param_value("cnpj");
            if (!CnpjValido(p.cnpj))
                return texto(400, "CNPJ inválido: " + p.cnpj + "\n");
            p.nfe = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "nfe", 0), 0, 200000));
            p.cte = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "cte", 0), 0, 200000));
            p.cancelamentosPorCento = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "cancelamentos", 5), 0, 100));
            p.dias = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "dias", 3), 1, 3650));
            // The generator lock is held for the whole generation, so concurrent generation or
            // event requests wait; the reply lists the generated keys one per line.
            std::lock_guard trava(travaGerador);
            std::string chaves;
            for (const auto& c : gerador.Gerar(p, relogio.Agora(), repo))
                chaves += c + "\n";
            return texto(200, chaves);
        }
        if (acao == "evento" && post) {
            // Evento de outro ator (ou de outro programa) que chega na distribuição do CNPJ como
            // resEvento: POST /_admin/evento?cnpj=&chave=&tipo=[&autor=][&seq=]
            const std::string cnpj = req.get_param_value("cnpj");
            const std::string chave = req.get_param_value("chave");
            const std::string tipo = req.get_param_value("tipo");
            // The author defaults to the recipient CNPJ; seq is clamped to 1..99.
            const std::string autor = req.has_param("autor") ? req.get_param_value("autor") : cnpj;
            const int seq = static_cast<int>(std::clamp<int64_t>(Inteiro(req, "seq", 1), 1, 99));
            // Only these event types are accepted; the matching text becomes xEvento in the
            // summary.
            static const std::map<std::string, std::string> nomes = {
                {"210200", "Confirmacao da Operacao"},     {"210210", "Ciencia da Operacao"},
                {"210220", "Desconhecimento da Operacao"}, {"210240", "Operacao nao Realizada"},
                {"110110", "Carta de Correcao"},           {"110111", "Cancelamento"}};
            if (!CnpjValido(cnpj) || !nomes.count(tipo))
                return texto(400, "cnpj ou tipo inválido\n");
            const Instante agora = relogio.Agora();
            std::string xml;
            std::string nProt;
            {
                std::lock_guard trava(travaGerador);
                // The protocol is derived from the first two characters of the key and the current
                // time, under the generator lock.
                nProt = gerador.Protocolo(chave.substr(0, 2), agora);
            }
            // Inside Alterar, the summary is built before the event is appended, so it reflects
            // the document as it was; type 110111 also marks the document cancelled.
            const bool existe = repo.Alterar(chave, [&](Documento& d) {
                xml = ResumoEvento(d, tipo, seq, autor, nomes.at(tipo), agora, nProt);
                d.eventos.push_back({tipo, seq, autor, nProt});
                if (tipo == "110111")
                    d.cancelado = true;
            });
            if (!existe)
                return texto(404, "chave desconhecida: " + chave + "\n");
            // The item always goes to the NF-e sequence of cnpj; for key K, type 210210 and seq 1
            // the file name is "K-210210-1-resEvento.xml".
            const uint64_t nsu = repo.Distribuir(Servico::NFe, cnpj, "resEvento_v1.01.xsd", xml,
                                                 chave + "-" + tipo + "-" + std::to_string(seq) + "-resEvento.xml");
            return texto(200, "NSU=" + std::to_string(nsu) + "\nNPROT=" + nProt + "\n");
        }
        if (acao == "recebidos" && get)
            return texto(200, eventos.Recebidos());
        if (acao == "estado" && get) {
            const std::string cnpj = req.get_param_value("cnpj");
            return texto(200, "DOCUMENTOS=" + std::to_string(repo.QuantidadeDocumentos()) +
                                  "\nITENS=" + std::to_string(repo.QuantidadeItens()) +
                                  "\nMAXNSU_NFE=" + std::to_string(repo.MaxNsu(Servico::NFe, cnpj)) +
                                  "\nMAXNSU_CTE=" + std::to_string(repo.MaxNsu(Servico::CTe, cnpj)) + "\n");
        }
        // Any other action and method pair, e.g. GET /_admin/falha, ends up here with 404.
        return texto(404, "Ação de administração desconhecida: " + req.method + " " + req.path + "\n");
    } catch (const std::exception& e) {
        return texto(400, std::string(e.what()) + "\n");
    }
}

// Builds everything before listening: validates the TLS files, creates Impl, applies settings,
// optionally attaches a signer, runs the initial generation, configures TLS and routes, and binds;
// any failure throws runtime_error.
Servidor::Servidor(const Configuracao& cfg) {
    IniciarBibliotecasXml();
    // All three files are needed because every client must present a certificate signed by the
    // given CA.
    if (cfg.certificado.empty() || cfg.chave.empty() || cfg.acClientes.empty())
        throw std::runtime_error("informe --certificado, --chave e --ac-clientes");
    impl_ = std::make_unique<Impl>(cfg);
    impl_->distribuicao.ConsumoLivre(cfg.consumoLivre);
    impl_->eventos.AtrasoLiberacao(cfg.atrasoLiberacao, cfg.liberacaoSemNsu);
    // A signer is created if either the signing key or the certificate is given; Impl owns it and
    // gerador receives only a pointer.
    if (!cfg.assinarChave.empty() || !cfg.assinarCertificado.empty()) {
        impl_->assinador = std::make_unique<AssinadorDocumentos>(cfg.assinarChave, cfg.assinarCertificado);
        impl_->gerador.DefinirAssinador(impl_->assinador.get());
    }
    // Initial generation finishes before the server binds, so no request sees partly generated
    // data.
    for (const PedidoGeracao& p : cfg.gerar)
        impl_->gerador.Gerar(p, impl_->relogio.Agora(), impl_->repo);
#ifdef __GLIBC__
    // A geração deixa buracos entre os documentos guardados; devolve ao sistema as páginas livres.
    malloc_trim(0);
#endif

    std::string erroTls;
    // The callback records the first failing step in erroTls and returns false, which leaves the
    // server invalid; that message is then thrown.
    impl_->http = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(&ctx, cfg.certificado.c_str()) != 1)
            erroTls = "certificado do servidor inválido: " + cfg.certificado;
        else if (SSL_CTX_use_PrivateKey_file(&ctx, cfg.chave.c_str(), SSL_FILETYPE_PEM) != 1 ||
                 SSL_CTX_check_private_key(&ctx) != 1)
            erroTls = "chave do servidor inválida ou não corresponde ao certificado: " + cfg.chave;
        else if (SSL_CTX_load_verify_locations(&ctx, cfg.acClientes.c_str(), nullptr) != 1)
            erroTls = "AC dos clientes inválida: " + cfg.acClientes;
        if (!erroTls.empty())
            return false;
        // The CA list advertised in the handshake comes from the same file used for verification;
        // FAIL_IF_NO_PEER_CERT rejects clients without a certificate during the handshake.
        SSL_CTX_set_client_CA_list(&ctx, SSL_load_client_CA_file(cfg.acClientes.c_str()));
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        return true;
    });
    if (!impl_->http->is_valid())
        throw std::runtime_error(erroTls.empty() ? "falha ao configurar o TLS" : erroTls);

    auto& http = *impl_->http;
    // At least two worker threads, whatever the configuration says.
    const int threads = std::max(2, cfg.threads);
    // O servidor HTTP assume a posse da fila que a fábrica devolve.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http.set_payload_max_length(kCorpoMaximo);
    // Sem TCP_NODELAY, cabeçalho e corpo em registros TLS separados esperam o ACK atrasado do cliente.
    http.set_tcp_nodelay(true);
    // Keep-alive allows up to 100000 requests per connection and 30 s idle; reads and writes time
    // out after 30 s.
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(30);
    http.set_read_timeout(30);
    http.set_write_timeout(30);
    Impl* impl = impl_.get();
    // Paths under /_admin/ and /_redir/ accept every registered method (POST, GET, DELETE); all
    // other paths accept only POST.
    const auto rotear = [impl](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/_admin/", 0) == 0)
            return impl->Administrar(req, res);
        if (req.path.rfind("/_redir/", 0) == 0) {
            // Cadeia de redirecionamentos sem fim útil: o cliente deve desistir depois de alguns saltos.
            const int n = std::atoi(req.path.c_str() + 8);
            if (n >= 50)
                return impl->Responder(res, 404, "fim da cadeia\n", "text/plain");
            res.status = 302;
            res.set_header("Location", "/_redir/" + std::to_string(n + 1));
            return;
        }
        if (req.method != "POST") {
            return impl->Responder(res, 405, "Somente POST de envelopes SOAP 1.2\n", "text/plain; charset=utf-8");
        }
        impl->Servico(req, res);
    };
    http.Post(".*", rotear);
    http.Get(".*", rotear);
    http.Delete(".*", rotear);
    http.set_payload_max_length(kCorpoMaximo);

    // Port 0 lets the system choose a free port and keeps the one chosen; a failed bind leaves -1,
    // which throws below.
    impl_->porta =
        cfg.porta == 0 ? http.bind_to_any_port(cfg.host) : (http.bind_to_port(cfg.host, cfg.porta) ? cfg.porta : -1);
    if (impl_->porta < 0)
        throw std::runtime_error("não foi possível usar a porta " + std::to_string(cfg.porta));
}

Servidor::~Servidor() = default;

int Servidor::Porta() const {
    return impl_->porta;
}

// Blocks serving requests until Parar stops the server.
bool Servidor::Executar() {
    return impl_->http->listen_after_bind();
}

void Servidor::Parar() {
    // parando is set first so delays and streaming in worker threads end, then stop makes Executar
    // return.
    impl_->parando = true;
    impl_->http->stop();
}

// References to the clock and repository stay valid for as long as the Servidor exists.
Relogio& Servidor::relogio() {
    return impl_->relogio;
}
Repositorio& Servidor::repositorio() {
    return impl_->repo;
}

} // namespace sefazsim
