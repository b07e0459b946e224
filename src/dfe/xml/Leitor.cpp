// SPDX-License-Identifier: Apache-2.0
// TLeitor: leitor de XML por busca de texto.
#include "dfe/xml/Leitor.h"

#include "dfe/xml/BuscaTexto.h"
#include "dfe/xml/Erros.h"
#include "dfe/xml/Texto.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenvar::dfe {

using namespace busca;

namespace {

// Tag montada numa área local, sem alocar para os nomes curtos dos leiautes (o leitor é chamado
// dezenas de vezes por resposta e cada alocação pesa mais que a busca).
class TTagLocal {
public:
    TTagLocal(std::string_view antes, std::string_view nome, std::string_view depois) {
        const size_t n = antes.size() + nome.size() + depois.size();
        char* p = FLocal.data();
        if (n > FLocal.size()) {
            FLongo.resize(n);
            p = FLongo.data();
        }
        char* q = p;
        std::memcpy(q, antes.data(), antes.size());
        q += antes.size();
        std::memcpy(q, nome.data(), nome.size());
        q += nome.size();
        std::memcpy(q, depois.data(), depois.size());
        FVer = std::string_view(p, n);
    }
    TTagLocal(const TTagLocal&) = delete;
    TTagLocal& operator=(const TTagLocal&) = delete;

    std::string_view Ver() const { return FVer; }

private:
    std::array<char, 64> FLocal;
    std::string FLongo;
    std::string_view FVer;
};

// Inteiro de uma parte de data ou hora; lança EConversao quando não é número.
int ParteNumerica(std::string_view conteudo, size_t inicio1, size_t tamanho, std::string_view TAG) {
    const std::string_view parte = inicio1 - 1 < conteudo.size() ? conteudo.substr(inicio1 - 1, tamanho) : "";
    int v = 0;
    auto [p, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), v);
    if (parte.empty() || ec != std::errc() || p != parte.data() + parte.size())
        throw EConversao("'" + std::string(parte) + "' não é um valor inteiro válido (tag <" + std::string(TAG) + ">)");
    return v;
}

// Segundo: ausente ou não numérico vale 0.
int Segundo(std::string_view conteudo, size_t inicio1) {
    const std::string_view parte = inicio1 - 1 < conteudo.size() ? conteudo.substr(inicio1 - 1, 2) : "";
    int v = 0;
    auto [p, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), v);
    return (parte.empty() || ec != std::errc() || p != parte.data() + parte.size()) ? 0 : v;
}

TDataHora Montar(int ano, int mes, int dia, int hora, int minuto, int segundo, std::string_view TAG,
                 std::string_view conteudo) {
    TDataHora d{ano, mes, dia, hora, minuto, segundo, 0};
    if (!d.Valida())
        throw EConversao("Data ou hora inválida na tag <" + std::string(TAG) + ">: " + std::string(conteudo));
    return d;
}

} // namespace

TLeitor::TLeitor() {
    Arquivo(std::string());
}

// A cópia leva as listas de '<' dos níveis, e as fatias passam a apontar para as suas, não
// para as do original (que pode mudar ou deixar de existir).
TLeitor::TLeitor(const TLeitor& outro)
    : FloatIsIntString(outro.FloatIsIntString), FTextos(outro.FTextos), FNiveis(outro.FNiveis),
      FMenores(outro.FMenores), FContinuacao(outro.FContinuacao), FGrupo(outro.FGrupo), FPilha(outro.FPilha) {
    for (size_t k = 0; k < FNiveis.size(); ++k)
        if (FNiveis[k].NMenores >= 0)
            FNiveis[k].Menores = FMenores[k].data();
    if (FGrupo.NMenores >= 0) {
        const uint32_t* proprio = nullptr;
        for (size_t k = 0; k < FMenores.size(); ++k)
            if (outro.FMenores[k].data() == FGrupo.Menores)
                proprio = FMenores[k].data();
        FGrupo.Menores = proprio;
        if (!proprio)
            FGrupo.NMenores = -1;
    }
}

TLeitor& TLeitor::operator=(const TLeitor& outro) {
    if (this != &outro) {
        TLeitor copia(outro);
        *this = std::move(copia); // mover um vetor mantém o seu buffer: as fatias continuam certas
    }
    return *this;
}

std::string_view TLeitor::Arquivo() const {
    return FNiveis[0].Ver();
}

void TLeitor::Arquivo(std::string texto) {
    Arquivo(std::make_shared<const std::string>(std::move(texto)));
}

void TLeitor::Arquivo(std::shared_ptr<const std::string> buf) {
    if (!buf)
        buf = std::make_shared<const std::string>();
    FNiveis = {};
    FContinuacao = {};
    FTextos.clear();
    FTextos.push_back(buf);
    FNiveis[0] = {buf.get(), 0, buf->size(), nullptr, -1};
    FGrupo = FNiveis[0];
    FPilha.clear();
}

std::string_view TLeitor::Grupo() const {
    return FGrupo.Ver();
}

void TLeitor::Grupo(std::string texto) {
    auto buf = std::make_shared<const std::string>(std::move(texto));
    FGrupo = {buf.get(), 0, buf->size(), nullptr, -1};
    // Solta os textos de grupos anteriores que nenhum nível, grupo guardado ou continuação usa
    // mais (quem troca o grupo num laço não acumula cópias).
    auto usado = [this](const std::string* t) {
        for (const auto& n : FNiveis)
            if (n.Texto == t)
                return true;
        for (const auto& p : FPilha)
            if (p.Texto == t)
                return true;
        return false;
    };
    for (size_t i = FTextos.size(); i-- > 1;)
        if (!usado(FTextos[i].get())) {
            for (auto& c : FContinuacao)
                if (c.Texto == FTextos[i].get())
                    c = {};
            FTextos.erase(FTextos.begin() + static_cast<std::ptrdiff_t>(i));
        }
    FTextos.push_back(std::move(buf));
}

std::string_view TLeitor::Nivel(int nivel) const {
    if (nivel < 0 || nivel >= CNiveis)
        return {};
    return FNiveis[static_cast<size_t>(nivel)].Ver();
}

std::string_view TLeitor::rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim, int item) {
    FGrupo = {};
    if (nivel < 1 || nivel >= CNiveis || item < 1 || Aparar(TagInicio).empty())
        return {};
    const std::string_view E = Aparar(TagFim).empty() ? TagInicio : TagFim;
    const TFatia& origem = FNiveis[static_cast<size_t>(nivel - 1)];
    const std::string_view texto = origem.Ver();
    const size_t nE = E.size(), nI = TagInicio.size();

    // Pula as item − 1 primeiras ocorrências (continuando da última leitura quando possível).
    TContinuacao& cont = FContinuacao[static_cast<size_t>(nivel)];
    size_t inicio = 0;
    int pular = item - 1;
    std::ptrdiff_t cursorContinuado = -1;
    if (cont.Texto == origem.Texto && cont.Inicio == origem.Inicio && cont.Tamanho == origem.Tamanho &&
        cont.Item >= 1 && cont.Item <= item - 1 && Iguais(cont.TagFim, E)) {
        inicio = cont.Depois;
        pular = item - 1 - cont.Item;
        if (pular == 0)
            cursorContinuado = cont.Cursor;
    }
    if (pular > 0) {
        const TTagLocal fim("</", E, ">");
        for (; pular > 0; --pular) {
            const auto p = texto.find(fim.Ver(), inicio);
            if (p == npos)
                return {};
            inicio = p + fim.Ver().size();
        }
    }

    // Uma passada pelos '<' (os da lista do nível de origem, quando conhecidos): acha a primeira
    // tag de fim e, antes dela, a primeira tag de início de cada forma ("<Tag>", "<Tag ",
    // "<Tag:"). Os '<' vistos formam a lista do nível novo.
    size_t posMaior = npos, posEspaco = npos, posDoisPontos = npos, posFim = npos;
    const bool origemConhecida = origem.NMenores >= 0;
    const uint32_t* const fimLista = origem.Menores + (origemConhecida ? origem.NMenores : 0);
    // Continuando o item anterior, o primeiro '<' depois dele já é sabido; senão, busca binária.
    const uint32_t* cursor = !origemConhecida        ? nullptr
                             : cursorContinuado >= 0 ? origem.Menores + cursorContinuado
                                                     : std::lower_bound(origem.Menores, fimLista, inicio);
    const bool registrar = texto.size() <= UINT32_MAX;
    FMenoresNovos.clear();
    if (FMenoresNovos.capacity() == 0)
        FMenoresNovos.reserve(128); // uma resposta típica; poupa as realocações do começo
    // Verdadeiro quando o '<' em q é a tag de fim (e a passada termina).
    auto visitar = [&](size_t q) __attribute__((always_inline)) {
        if (registrar)
            FMenoresNovos.push_back(static_cast<uint32_t>(q));
        // "</" + E + ">" e "<" + TagInicio comparados por partes, sem montar as tags.
        if (q + 1 < texto.size() && texto[q + 1] == '/') {
            if (q + 3 + nE <= texto.size() && texto[q + 2 + nE] == '>' && Iguais(texto.substr(q + 2, nE), E)) {
                posFim = q;
                return true;
            }
        } else if (q + 1 + nI < texto.size() && Iguais(texto.substr(q + 1, nI), TagInicio)) {
            const char c = texto[q + 1 + nI];
            if (c == '>' && posMaior == npos)
                posMaior = q;
            else if (c == ' ' && posEspaco == npos)
                posEspaco = q;
            else if (c == ':' && posDoisPontos == npos)
                posDoisPontos = q;
        }
        return false;
    };
    // Dois laços, para que o de lista conhecida (o de cada item de um laço) não pague o teste
    // de qual fonte usar a cada '<'.
    if (origemConhecida) {
        while (cursor != fimLista)
            if (visitar(*cursor++))
                break;
    } else {
        for (size_t q = ProximoMenor(texto, inicio); q != npos; q = ProximoMenor(texto, q + 1))
            if (visitar(q))
                break;
    }
    size_t corte;
    bool usouAlternativa = false;
    if (posFim != npos) {
        corte = posFim + nE + 3;
    } else {
        const TTagLocal fimPrefixado("</", E, ":");
        const auto p = texto.find(fimPrefixado.Ver(), inicio);
        if (p == npos)
            return {}; // elemento sem fim (texto truncado): não é lido pela metade
        corte = p + fimPrefixado.Ver().size();
        usouAlternativa = true;
    }
    size_t ini = npos;
    for (size_t p : {posMaior, posEspaco, posDoisPontos})
        if (p != npos && p < corte) {
            ini = p;
            break;
        }
    if (ini == npos)
        return {};

    std::string_view achado = texto.substr(ini, corte - ini);
    while (!achado.empty() && EhBranco(achado.back()))
        achado.remove_suffix(1);
    TFatia& nova = FNiveis[static_cast<size_t>(nivel)];
    // Os níveis abaixo lidos do antigo nível `nivel` continuam válidos (mesmo texto compartilhado).
    nova.Texto = origem.Texto;
    nova.Inicio = origem.Inicio + ini;
    nova.Tamanho = achado.size();
    nova.Menores = nullptr;
    nova.NMenores = -1;
    if (!usouAlternativa && registrar) {
        // Foram vistos todos os '<' de `inicio` até a tag de fim, o último do elemento: a lista
        // nova é a vista, sem os de antes do início (irmãos pulados). Trocada, não copiada; a
        // antiga deste nível só servia à fatia que está sendo substituída.
        auto& lista = FMenores[static_cast<size_t>(nivel)];
        lista.swap(FMenoresNovos);
        auto de = lista.begin(); // o início do elemento costuma ser o primeiro '<' visto
        while (de != lista.end() && *de < ini)
            ++de;
        lista.erase(lista.begin(), de);
        for (auto& m : lista)
            m -= static_cast<uint32_t>(ini);
        nova.Menores = lista.data();
        nova.NMenores = static_cast<std::ptrdiff_t>(lista.size());
    }
    if (!usouAlternativa) {
        cont.Texto = origem.Texto;
        cont.Inicio = origem.Inicio;
        cont.Tamanho = origem.Tamanho;
        if (!Iguais(cont.TagFim, E))
            cont.TagFim.assign(E);
        cont.Item = item;
        cont.Depois = corte;
        // O cursor parou logo depois da tag de fim, que não tem outro '<' até `corte`.
        cont.Cursor = origemConhecida ? cursor - origem.Menores : -1;
    } else {
        cont.Texto = nullptr;
        cont.Item = 0;
    }
    FGrupo = nova;
    return FGrupo.Ver();
}

TValorCampo TLeitor::rCampo(TTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada) {
    const std::string_view g = FGrupo.Ver();
    const bool temParada = !TAGparada.empty();

    // Uma passada pelos '<' do grupo, sem diferença de maiúsculas.
    size_t posAbre = npos, posFecha = npos, posParada = npos, menorAntesDoFecha = npos, menorAntesDaParada = npos,
           anterior = npos;
    // Os '<' do grupo: os já conhecidos por rExtrai, ou uma varredura.
    const std::ptrdiff_t conhecidos = FGrupo.NMenores;
    std::ptrdiff_t k = 0;
    auto proximo = [&](size_t desde) -> size_t {
        if (conhecidos < 0)
            return ProximoMenor(g, desde);
        for (; k < conhecidos; ++k)
            if (FGrupo.Menores[k] >= desde)
                return FGrupo.Menores[k];
        return npos;
    };
    for (size_t q = proximo(0); q != npos; q = proximo(q + 1)) {
        if (posAbre == npos && TagSemCaixa(g, q, TAG, false))
            posAbre = q;
        else if (posFecha == npos && TagSemCaixa(g, q, TAG, true)) {
            posFecha = q;
            menorAntesDoFecha = anterior;
        } else if (temParada && posParada == npos && TagSemCaixa(g, q, TAGparada, false)) {
            posParada = q;
            menorAntesDaParada = anterior;
        }
        if (posAbre != npos && posFecha != npos && (!temParada || posParada != npos))
            break;
        anterior = q;
    }

    std::string_view conteudo;
    bool semMenor = false; // o conteúdo não tem '<' (dispensa a busca por CDATA)
    const size_t parar = temParada ? (posParada != npos ? posParada : posAbre) : posFecha;
    if (parar != npos && !(posAbre != npos && parar < posAbre)) {
        size_t ini = npos;
        if (posAbre != npos) {
            ini = posAbre + TAG.size() + 2;
        } else if (parar > 0) {
            // Campo com atributos: o conteúdo começa no fim da última tag antes da parada (o '>'
            // que a fecha, fora de aspas). Assim um '>' no próprio texto não corta o valor. Entre
            // essa tag e a parada não há outro '<', então a leitura da tag só percorre a própria
            // tag, e não o conteúdo. Sem ela (ou com aspas sem fim), vale o último '>' antes da
            // parada.
            const size_t ultimaTag = parar == posFecha ? menorAntesDoFecha : menorAntesDaParada;
            const size_t fimTag = ultimaTag != npos ? FimDaTag(g, ultimaTag, parar) : npos;
            if (fimTag != npos) {
                ini = fimTag + 1;
            } else if (const void* gt = ::memrchr(g.data(), '>', parar)) {
                ini = static_cast<size_t>(static_cast<const char*>(gt) - g.data()) + 1;
            }
        }
        if (ini != npos && posFecha != npos && posFecha >= ini) {
            conteudo = Aparar(g.substr(ini, posFecha - ini));
            semMenor = menorAntesDoFecha == npos || menorAntesDoFecha < ini;
        }
    }

    switch (Tipo) {
    case tcStr:
        if (semMenor && conteudo.find('&') == npos)
            return std::string(conteudo);
        return ReverterFiltroTextoXML(conteudo);
    case tcEsp:
        return std::string(conteudo);
    case tcInt:
    case tcInt64: {
        if (conteudo.empty())
            return int64_t{0};
        const std::string digitos = OnlyNumber(conteudo);
        int64_t v = 0;
        auto [p, ec] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v);
        if (digitos.empty() || ec != std::errc() || p != digitos.data() + digitos.size())
            return int64_t{0};
        if (Tipo == tcInt && v > std::numeric_limits<int32_t>::max())
            return int64_t{0};
        return v;
    }
    case tcDat:
        if (conteudo.empty())
            return TDataHora{};
        return Montar(ParteNumerica(conteudo, 1, 4, TAG), ParteNumerica(conteudo, 6, 2, TAG),
                      ParteNumerica(conteudo, 9, 2, TAG), 0, 0, 0, TAG, conteudo);
    case tcDatHor: {
        if (conteudo.empty())
            return TDataHora{};
        if (conteudo.find('/') != npos) {
            const bool separado = conteudo.size() >= 11 && (conteudo[10] == 'T' || conteudo[10] == ' ');
            const size_t h = separado ? 12 : 11;
            return Montar(ParteNumerica(conteudo, 7, 4, TAG), ParteNumerica(conteudo, 4, 2, TAG),
                          ParteNumerica(conteudo, 1, 2, TAG), ParteNumerica(conteudo, h, 2, TAG),
                          ParteNumerica(conteudo, h + 3, 2, TAG), Segundo(conteudo, h + 6), TAG, conteudo);
        }
        return Montar(ParteNumerica(conteudo, 1, 4, TAG), ParteNumerica(conteudo, 6, 2, TAG),
                      ParteNumerica(conteudo, 9, 2, TAG), ParteNumerica(conteudo, 12, 2, TAG),
                      ParteNumerica(conteudo, 15, 2, TAG), Segundo(conteudo, 18), TAG, conteudo);
    }
    case tcHor:
        if (conteudo.empty())
            return TDataHora{};
        return Montar(1899, 12, 30, ParteNumerica(conteudo, 1, 2, TAG), ParteNumerica(conteudo, 4, 2, TAG),
                      ParteNumerica(conteudo, 7, 2, TAG), TAG, conteudo);
    case tcDatCFe:
        if (conteudo.empty())
            return TDataHora{};
        return Montar(ParteNumerica(conteudo, 1, 4, TAG), ParteNumerica(conteudo, 5, 2, TAG),
                      ParteNumerica(conteudo, 7, 2, TAG), 0, 0, 0, TAG, conteudo);
    case tcHorCFe:
        if (conteudo.empty())
            return TDataHora{};
        return Montar(1899, 12, 30, ParteNumerica(conteudo, 1, 2, TAG), ParteNumerica(conteudo, 3, 2, TAG),
                      ParteNumerica(conteudo, 5, 2, TAG), TAG, conteudo);
    case tcDatVcto:
        if (conteudo.empty())
            return TDataHora{};
        return Montar(ParteNumerica(conteudo, 7, 4, TAG), ParteNumerica(conteudo, 4, 2, TAG),
                      ParteNumerica(conteudo, 1, 2, TAG), 0, 0, 0, TAG, conteudo);
    case tcDatHorCFe:
        if (conteudo.empty())
            return TDataHora{};
        return Montar(ParteNumerica(conteudo, 1, 4, TAG), ParteNumerica(conteudo, 5, 2, TAG),
                      ParteNumerica(conteudo, 7, 2, TAG), ParteNumerica(conteudo, 9, 2, TAG),
                      ParteNumerica(conteudo, 11, 2, TAG), ParteNumerica(conteudo, 13, 2, TAG), TAG, conteudo);
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
        if (!FloatIsIntString)
            return StringToFloatDef(conteudo, 0);
        const auto casas = static_cast<size_t>(CasasDecimais(Tipo));
        std::string d(conteudo);
        if (d.size() <= casas)
            d.insert(0, casas + 1 - d.size(), '0');
        d.insert(d.size() - casas, 1, '.');
        return StringToFloatDef(d, 0);
    }
    default:
        throw EConversao("Tag <" + std::string(TAG) + "> com conteúdo inválido. " + std::string(conteudo));
    }
}

std::string TLeitor::rCampoCNPJCPF(std::string_view TAGparada) {
    std::string r = rCampo(tcStr, "CNPJ", TAGparada).Texto();
    if (Aparar(r).empty())
        r = rCampo(tcStr, "CPF", TAGparada).Texto();
    return r;
}

std::string TLeitor::rAtributo(std::string_view Atributo, std::string_view Tag) {
    Atributo = Aparar(Atributo);
    if (Atributo.empty())
        return {};
    Tag = Aparar(Tag);
    const std::string_view g = FGrupo.Ver();

    // O atributo como "nome=" (ou "nome " quando há espaço antes do "=").
    // Primeira ocorrência do nome seguido de `depois`, a partir de `de` (o mesmo que procurar o
    // nome com o caractere junto, sem montar esse texto).
    auto acharCom = [&](size_t de, char depois) {
        for (size_t p = Procurar(g, Atributo, de); p != npos; p = Procurar(g, Atributo, p + 1))
            if (p + Atributo.size() < g.size() && g[p + Atributo.size()] == depois)
                return p;
        return npos;
    };
    auto achar = [&](size_t de, size_t& tam) {
        if (Atributo.back() == '=') {
            tam = Atributo.size();
            return g.find(Atributo, de);
        }
        tam = Atributo.size() + 1;
        if (auto p = acharCom(de, '='); p != npos)
            return p;
        return acharCom(de, ' ');
    };
    size_t tam = 0;
    size_t pos = achar(0, tam);
    if (!Tag.empty()) {
        const auto posTag = g.find(Tag);
        if (posTag != npos && pos != npos && pos < posTag)
            pos = achar(posTag, tam);
    }
    if (pos == npos)
        return {};
    // Uma passada: a primeira aspa depois do nome, os brancos depois dela e o valor até a aspa
    // igual seguinte (ou, sem ela, até o fim do grupo, aparado).
    size_t i = pos + tam;
    while (i < g.size() && g[i] != '"' && g[i] != '\'')
        ++i;
    if (i == g.size())
        return {};
    const char q = g[i++];
    while (i < g.size() && EhBranco(g[i]))
        ++i;
    bool decodificar = false;
    const size_t f = FimDoValor(g, i, q, decodificar);
    std::string_view valor = g.substr(i, f - i);
    if (f == g.size())
        valor = Aparar(valor);
    if (valor.empty())
        return {};
    if (!decodificar)
        return std::string(Aparar(valor)); // o que ReverterFiltroTextoXML faria
    return ReverterFiltroTextoXML(valor);
}

void TLeitor::GroupStore() {
    // A lista de '<' do grupo pertence ao nível de onde ele veio e muda com ele: o grupo
    // guardado volta sem ela (e é varrido de novo quando lido).
    FPilha.push_back(FGrupo);
    FPilha.back().Menores = nullptr;
    FPilha.back().NMenores = -1;
}

void TLeitor::GroupRestore(bool ARemoveLast) {
    if (FPilha.empty()) {
        FGrupo = FNiveis[0];
        return;
    }
    FGrupo = FPilha.back();
    if (ARemoveLast)
        FPilha.pop_back();
}

void TLeitor::CarregarArquivo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f)
        throw std::runtime_error("Não foi possível abrir o arquivo: " + caminho.string());
    CarregarArquivo(f);
    if (f.bad())
        throw std::runtime_error("Erro ao ler o arquivo: " + caminho.string());
}

void TLeitor::CarregarArquivo(std::istream& fluxo) {
    std::ostringstream conteudo;
    conteudo << fluxo.rdbuf();
    Arquivo(std::move(conteudo).str());
}

} // namespace quenvar::dfe
