// SPDX-License-Identifier: Apache-2.0
// Os comandos SQL ficam só em src/data, atrás de funções com nome: janelas, varredura, lotes e a
// linha de comando chamam essas funções. Este teste lê os fontes de src/ fora de src/data e falha
// com o arquivo e a linha de cada texto de comando (palavras de SQL dentro de uma string) e de cada
// QSqlQuery::exec/prepare com texto literal.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds one hit: the line where it starts, plus either the string contents or the matched
// exec/prepare call text.
struct TAchado {
    int linha = 0;
    std::string texto;
};

/// Uma string do fonte (as adjacentes, "a" "b", já juntas) e a linha onde começa.
struct TLiteral {
    // When adjacent pieces are merged, linha stays the line of the first piece.
    int linha = 0;
    std::string texto;
};

/// As strings de um fonte C++, sem comentários nem caracteres ('"'). Strings cruas R"x(...)x" entram.
std::vector<TLiteral> Literais(const std::string& s) {
    std::vector<TLiteral> r;
    int linha = 1;
    size_t fimAnterior = std::string::npos; // onde terminou a última string (para juntar as adjacentes)
    // This merges a string into the previous one only if every raw character between the end of
    // the previous string and the start of this one is whitespace. For example, "select id " "from
    // xml" becomes "select id from xml", so patterns that span both pieces match; a comment in
    // between blocks the merge.
    const auto acrescentar = [&](int inicio, std::string texto, size_t comeco, size_t fim) {
        bool junta = fimAnterior != std::string::npos && !r.empty();
        if (junta)
            for (size_t k = fimAnterior; k < comeco; ++k)
                if (!std::isspace(static_cast<unsigned char>(s[k]))) {
                    junta = false;
                    break;
                }
        if (junta)
            r.back().texto += texto;
        else
            r.push_back({inicio, std::move(texto)});
        fimAnterior = fim;
    };
    // This is a single pass. linha counts each newline it consumes, whether outside literals,
    // inside block comments or inside literal bodies.
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++linha;
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            // The scan stops at the newline without consuming it, so the newline branch still
            // counts that line.
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
                linha += s[i] == '\n';
                ++i;
            }
            i += 2;
        } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_') ||
                    s[i - 1] == 'u' || s[i - 1] == 'U' || s[i - 1] == 'L' || s[i - 1] == '8')) {
            // The raw-string test above accepts R only when it is not part of an identifier,
            // except for the encoding prefixes u, U, L and u8; fooR"x" is not treated as a raw
            // string.
            const size_t abre = s.find('(', i + 2);
            if (abre == std::string::npos)
                break;
            // The delimiter between the quote and "(" builds the closing sequence. For R"x(...)x",
            // fecho is )x" and the body is everything between.
            const std::string fecho = ")" + s.substr(i + 2, abre - i - 2) + "\"";
            const size_t fim = s.find(fecho, abre + 1);
            // A malformed raw string stops the scan, and the rest of that file yields no literals.
            if (fim == std::string::npos)
                break;
            const int inicio = linha;
            const std::string texto = s.substr(abre + 1, fim - abre - 1);
            linha += static_cast<int>(std::count(texto.begin(), texto.end(), '\n'));
            const size_t depois = fim + fecho.size();
            acrescentar(inicio, texto, i, depois);
            i = depois;
        } else if (c == '"') {
            const size_t comeco = i;
            std::string texto;
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    // An escape keeps only the escaped character, so \" does not end the string.
                    // \n becomes a space, so "\n order by" is tested as " order by".
                    texto += s[i + 1] == 'n' ? ' ' : s[i + 1];
                    i += 2;
                    continue;
                }
                linha += s[i] == '\n';
                texto += s[i++];
            }
            ++i;
            acrescentar(linha, texto, comeco, i);
        } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1])))) {
            // Caractere: '"', '\'' (o apóstrofo depois de um dígito é separador: 1'000).
            ++i;
            while (i < s.size() && s[i] != '\'') {
                // A backslash skips the next character, so '\'' ends at its real closing quote.
                if (s[i] == '\\')
                    ++i;
                ++i;
            }
            ++i;
        } else {
            ++i;
        }
    }
    return r;
}

/// Palavras e formas de SQL; um texto de mensagem em português não tem nenhuma delas.
bool TemSql(const std::string& texto) {
    // The patterns look for keyword sequences or operators, never single words. "Selecione" fails
    // \bselect\b, and "HH:mm" is not a parameter because the :name pattern needs =, <, >, in( or a
    // comma before it, and that pattern is case-sensitive.
    static const std::regex padroes[] = {
        std::regex(R"(^\s*select\s)", std::regex::icase),
        std::regex(R"(\bselect\b.*\bfrom\b)", std::regex::icase),
        std::regex(R"(\binsert\s+into\b)", std::regex::icase),
        std::regex(R"(\bupdate\s+or\s+insert\b)", std::regex::icase),
        std::regex(R"(\bupdate\s+\w+\s+set\b)", std::regex::icase),
        std::regex(R"(\bdelete\s+from\b)", std::regex::icase),
        std::regex(R"(\bmerge\s+into\b)", std::regex::icase),
        std::regex(R"(\bfrom\s+\w+\s+(\w+\s+)?(where|join|order|group)\b)", std::regex::icase),
        std::regex(R"(\bwhere\s+[\w.]+\s*(=|<|>|\bis\b|\blike\b|\bin\b|\bbetween\b|\bstarting\b))", std::regex::icase),
        std::regex(
            R"(\b(and|or)\s+\(?[\w.]+\s*(=|<>|<|>|\bis\s+(not\s+)?null\b|\blike\b|\bin\s*\(|\bbetween\b|\bstarting\s+with\b))",
            std::regex::icase),
        std::regex(R"((=|<|>|\bin\s*\(|,)\s*:[A-Za-z_]\w*)"),
        std::regex(R"(\b(order|group)\s+by\b)", std::regex::icase),
        std::regex(R"(\bplan\s*\(\s*\w+\s+(index|natural|order)\b)", std::regex::icase),
        std::regex(R"(\brdb\$)", std::regex::icase),
        std::regex(R"(\bjoin\s+\w+\s+(\w+\s+)?on\b)", std::regex::icase),
    };
    return std::any_of(std::begin(padroes), std::end(padroes),
                       [&](const std::regex& re) { return std::regex_search(texto, re); });
}

/// Textos de comando num fonte: strings com SQL e exec/prepare de uma consulta com texto literal.
std::vector<TAchado> ProcurarSql(const std::string& fonte) {
    // Hits come from two sources: string literals that contain SQL, and calls that pass a literal
    // straight to exec or prepare.
    std::vector<TAchado> r;
    for (const auto& l : Literais(fonte))
        if (TemSql(l.texto))
            r.push_back({l.linha, l.texto});
    // This matches .exec( or ->exec( (or prepare) whose argument opens with a string, optionally
    // wrapped in a QString helper or given a u or u8 prefix. q.exec("qualquer texto") counts even
    // without SQL, while janela.exec() does not. It runs over the raw source.
    static const std::regex execLiteral(
        R"((\.|->)(exec|prepare)\s*\(\s*(QStringLiteral|QString|QLatin1String|QString::fromLatin1|QString::fromUtf8|u8?)?\s*\(?\s*")");
    for (auto it = std::sregex_iterator(fonte.begin(), fonte.end(), execLiteral); it != std::sregex_iterator(); ++it) {
        const auto pos = static_cast<size_t>(it->position());
        // The line is 1 plus the number of newlines before the match start.
        r.push_back(
            {1 + static_cast<int>(std::count(fonte.begin(), fonte.begin() + static_cast<long>(pos), '\n')), it->str()});
    }
    return r;
}

// Each source is paired with the verdict it must get. The true cases cover each pattern, pieces
// merged across lines and raw strings; the false cases cover messages, comments, exec without
// arguments, a '"' character literal and parameter-like words with no operator.
TEST(ComandosSoNosDados, ReconheceTextosDeComando) {
    const struct {
        const char* fonte;
        bool sql;
    } casos[] = {
        {R"c(q.exec(QStringLiteral("select max(id) from certificado"));)c", true},
        {R"c(x = QStringLiteral("select * from xml where id = :pid");)c", true},
        {R"c(x = QStringLiteral("SELECT count(*) FROM XML");)c", true},
        {R"c(x = QStringLiteral("INSERT INTO xml (id) VALUES (:pid)");)c", true},
        {R"c(x = QStringLiteral("update or insert into nsu_retido (certificado) values (:pid) matching (certificado)");)c",
         true},
        {R"c(x = QStringLiteral("UPDATE certificado set ultimonsu = :pultimonsu where id = :pid");)c", true},
        {R"c(x = QStringLiteral("delete from xml_marca");)c", true},
        {R"c(x = QStringLiteral("merge into evento_dfe e using rdb$database on e.id = :p");)c", true},
        {R"c(sql += QStringLiteral("\n AND modelo = :pModelo");)c", true},
        {R"c(sql += QStringLiteral(" and certificado = :pEmpresa");)c", true},
        {R"c(sql += QStringLiteral("\n order by id desc");)c", true},
        {R"c(x = "select id, certificado " "from xml";)c", true},
        {"x = QStringLiteral(\"select id \"\n                   \"from xml\");", true},
        {R"c(q.prepare(QStringLiteral("qualquer texto"));)c", true},
        {R"c(q.exec("qualquer texto");)c", true},
        {R"c(x = QStringLiteral("\n PLAN (XML INDEX (%1))");)c", true},
        {R"c(x = R"x(select 1 from rdb$indices)x";)c", true},
        {R"c(FDialogos.Erro(this, QStringLiteral("Selecione a empresa de onde os documentos vêm."));)c", false},
        {R"c(x = QStringLiteral("A empresa %1 não existe mais; nada foi gravado.");)c", false},
        {R"c(x = QStringLiteral("Última Busca %1: %2");)c", false},
        {R"c(// select * from xml where id = :pid)c", false},
        {R"c(/* "delete from xml" */ int a = 1;)c", false},
        {R"c(janela.exec(); caixa.exec();)c", false},
        {R"c(char c = '"'; x = QStringLiteral("Documentos");)c", false},
        {R"c(x = QStringLiteral("pEmpresa"); y = QStringLiteral("dd/MM/yyyy HH:mm");)c", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(!ProcurarSql(c.fonte).empty(), c.sql) << c.fonte;
}

TEST(ComandosSoNosDados, NenhumTextoDeComandoForaDeSrcData) {
    const fs::path fonte = fs::path(QUENVAR_FONTE) / "src";
    ASSERT_TRUE(fs::is_directory(fonte / "data")) << fonte;
    std::ostringstream falhas;
    int arquivos = 0;
    for (const auto& e : fs::recursive_directory_iterator(fonte)) {
        const auto& p = e.path();
        if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h" && p.extension() != ".in"))
            continue;
        // The path is taken relative to the parent of src, so skipped files start with "src/data/"
        // and reports read like src/x/y.cpp.
        const auto relativo = fs::relative(p, fonte.parent_path()).generic_string();
        if (relativo.rfind("src/data/", 0) == 0)
            continue;
        ++arquivos;
        std::ifstream f(p, std::ios::binary);
        const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (const auto& a : ProcurarSql(texto))
            falhas << relativo << ':' << a.linha << ": " << a.texto << '\n';
    }
    // Requiring more than 100 files makes a wrong QUENVAR_FONTE or extension filter fail, instead
    // of passing with nothing scanned.
    EXPECT_GT(arquivos, 100);
    // Comparing against an empty string makes the failure print every file:line: text hit in one
    // message.
    EXPECT_EQ(falhas.str(), "") << "Comando SQL fora de src/data (ponha-o numa função com nome em src/data):\n"
                                << falhas.str();
}

} // namespace
