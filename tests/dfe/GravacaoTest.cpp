// SPDX-License-Identifier: Apache-2.0
// Gravar: declaração só no começo, temporários de gravações interrompidas, limite de tamanho de
// arquivo (SIGXFSZ) com mensagem clara, lote com um fsync por pasta e mensagens em pt-BR.
#include "dfe/Excecoes.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/Texto.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quenvar::dfe;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Ocultos(const fs::path& pasta) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta))
        if (e.path().filename().string().front() == '.')
            r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

class Gravacao : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "quenvar-gravacao-XXXXXX").string();
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        pasta = modelo;
    }
    void TearDown() override { fs::remove_all(pasta); }
    std::string Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(não lançou)";
    }

    fs::path pasta;
    TFiscalNFe nfe;
};

} // namespace

TEST_F(Gravacao, SoADeclaracaoDoComecoSaiComConteudoUTF8) {
    const std::string decl(CUTF8DeclaracaoXML);
    struct Caso {
        std::string entrada, gravado;
    } casos[] = {
        {"<a><?proc x?><b/></a>", decl + "<a><?proc x?><b/></a>"},
        {"<?xml version=\"1.0\"?><a><?proc x?></a>", decl + "<a><?proc x?></a>"},
        {"\n  <?xml version=\"1.0\"?>\n<a/>", decl + "\n<a/>"},
        {decl + "<a><?proc?></a>", decl + "<a><?proc?></a>"},
    };
    for (const auto& c : casos) {
        ASSERT_TRUE(nfe.Gravar("a.xml", c.entrada, pasta.string()));
        EXPECT_EQ(Ler(pasta / "a.xml"), c.gravado) << c.entrada;
    }
}

TEST_F(Gravacao, MensagemNuncaSubstituiArquivoExistente) {
    // Dois processos gravando o mesmo nome ao mesmo tempo: cada um fica com o seu arquivo.
    std::ofstream(pasta / "1-eve.xml") << "<anterior/>";
    const pid_t filho = fork();
    if (filho == 0) {
        TFiscalNFe outro;
        for (int i = 0; i < 20; ++i)
            if (!outro.Gravar("1-eve.xml", "<filho/>", pasta.string(), true, true))
                _exit(1);
        _exit(0);
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(nfe.Gravar("1-eve.xml", "<pai/>", pasta.string(), true, true));
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);

    EXPECT_EQ(Ler(pasta / "1-eve.xml"), "<anterior/>");
    int pai = 0, doFilho = 0;
    for (int n = 2; n <= 41; ++n) {
        const auto conteudo = Ler(pasta / ("1-eve-" + std::to_string(n) + ".xml"));
        pai += conteudo.ends_with("<pai/>");
        doFilho += conteudo.ends_with("<filho/>");
    }
    EXPECT_EQ(pai, 20);
    EXPECT_EQ(doFilho, 20);
    EXPECT_TRUE(Ocultos(pasta).empty());

    // Sem a opção, o mesmo nome é substituído (os documentos por chave são o mesmo documento).
    ASSERT_TRUE(nfe.Gravar("1-eve.xml", "<novo/>", pasta.string()));
    EXPECT_EQ(Ler(pasta / "1-eve.xml"), std::string(CUTF8DeclaracaoXML) + "<novo/>");
}

TEST_F(Gravacao, TemporariosDeGravacaoInterrompidaSaemNaProximaGravacao) {
    // Um processo que morreu no meio de uma gravação e um que ainda está gravando.
    const pid_t morto = fork();
    if (morto == 0)
        _exit(0);
    waitpid(morto, nullptr, 0);
    const std::string abandonado = ".quenvar-" + std::to_string(morto) + "-1-nfe.xml.Ab12Cd";
    const std::string emUso = ".quenvar-" + std::to_string(getppid()) + "-2-nfe.xml.Ef34Gh";
    const std::string alheio = ".oculto-de-outro-programa";
    for (const auto& n : {abandonado, emUso, alheio})
        std::ofstream(pasta / n) << "<metade";

    ASSERT_TRUE(nfe.Gravar("3-nfe.xml", "<nfeProc/>", pasta.string()));
    EXPECT_THAT(Ocultos(pasta), ::testing::UnorderedElementsAre(emUso, alheio));
    EXPECT_TRUE(fs::exists(pasta / "3-nfe.xml"));
}

TEST_F(Gravacao, LimiteDeTamanhoDeArquivoViraMensagemSemTemporario) {
    std::ofstream(pasta / "grande.xml") << "<anterior/>";
    // Num processo filho com limite de tamanho de arquivo e SIGXFSZ na disposição padrão (que
    // mataria o processo): a gravação deve falhar com mensagem, sem morrer.
    int canal[2];
    ASSERT_EQ(pipe(canal), 0);
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::string m =
            Erro([&] { nfe.Gravar("grande.xml", "<a>" + std::string(100000, 'x') + "</a>", pasta.string()); });
        (void)!write(canal[1], m.data(), m.size());
        _exit(0);
    }
    close(canal[1]);
    std::string mensagem;
    char buf[1024];
    for (ssize_t n; (n = read(canal[0], buf, sizeof buf)) > 0;)
        mensagem.append(buf, static_cast<size_t>(n));
    close(canal[0]);
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado)) << "o processo morreu pelo sinal " << WTERMSIG(estado);
    EXPECT_EQ(mensagem, "Erro ao salvar.\r\nFalha ao gravar \"" + (pasta / "grande.xml").string() +
                            "\": O arquivo passou do tamanho máximo permitido (limite de tamanho de arquivo ou disco "
                            "cheio) (errno 27)");
    EXPECT_EQ(Ler(pasta / "grande.xml"), "<anterior/>");
    EXPECT_TRUE(Ocultos(pasta).empty());
}

TEST_F(Gravacao, LoteConfirmaOsArquivosJuntosNoFim) {
    const fs::path a = pasta / "a", b = pasta / "b";
    {
        TFiscalDFe::TLoteGravacao lote(nfe);
        ASSERT_TRUE(nfe.Gravar("1.xml", "<x/>", a.string()));
        ASSERT_TRUE(nfe.Gravar("2.xml", "<y/>", a.string()));
        ASSERT_TRUE(nfe.Gravar("1.xml", "<z/>", a.string())); // o último vale, como antes
        // Até a confirmação, só temporários ocultos: nenhum nome final aparece pela metade.
        EXPECT_FALSE(fs::exists(a / "1.xml"));
        EXPECT_EQ(Ocultos(a).size(), 3u);
        lote.Confirmar();
        EXPECT_EQ(Ler(a / "1.xml"), std::string(CUTF8DeclaracaoXML) + "<z/>");
        EXPECT_EQ(Ler(a / "2.xml"), std::string(CUTF8DeclaracaoXML) + "<y/>");
        EXPECT_TRUE(Ocultos(a).empty());

        // Uma falha na confirmação é relatada depois de confirmar os outros.
        ASSERT_TRUE(nfe.Gravar("3.xml", "<x/>", b.string()));
        ASSERT_TRUE(nfe.Gravar("4.xml", "<x/>", a.string()));
        fs::rename(b, pasta / "b-movida");
        EXPECT_THAT(Erro([&] { lote.Confirmar(); }),
                    StartsWith("Erro ao salvar.\r\nFalha ao gravar \"" + (b / "3.xml").string() +
                               "\": Arquivo ou pasta inexistente (errno 2)"));
        EXPECT_TRUE(fs::exists(a / "4.xml"));
    }
    // Fora de um lote o arquivo está no lugar quando Gravar volta.
    ASSERT_TRUE(nfe.Gravar("5.xml", "<x/>", a.string()));
    EXPECT_TRUE(fs::exists(a / "5.xml"));
}

TEST(MensagemErro, FalhasDaBibliotecaEmPortuguesComOCodigo) {
    EXPECT_EQ(MensagemErro(std::bad_alloc()), "Memória insuficiente para concluir a operação (std::bad_alloc)");
    const fs::filesystem_error fsErro("x", "/nao/existe", std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(MensagemErro(fsErro), "Falha de arquivo: Não há espaço livre no disco (errno 28): \"/nao/existe\"");
    EXPECT_EQ(MensagemErro(std::system_error(std::make_error_code(std::errc::permission_denied))),
              "Falha do sistema: Permissão negada (errno 13)");
    EXPECT_EQ(MensagemErro(EFiscalDFeException("Nossa mensagem")), "Nossa mensagem");
    EXPECT_EQ(TextoErroSistema(12345), "Erro do sistema (errno 12345)");
}
