// SPDX-License-Identifier: Apache-2.0
// TLeitor: leitor de XML por busca de texto.
#include "dfe/xml/Leitor.h"

#include "dfe/xml/Erros.h"
#include "dfe/xml/Texto.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace quenvar::dfe {

namespace {

constexpr size_t npos = std::string_view::npos;

bool EhBranco(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Aparar(std::string_view s) {
    while (!s.empty() && EhBranco(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && EhBranco(s.back()))
        s.remove_suffix(1);
    return s;
}

char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// texto[pos..] começa com agulha, sem diferença de maiúsculas (ASCII).
bool ComecaSemCaixa(std::string_view texto, size_t pos, std::string_view agulha) {
    if (agulha.empty() || texto.size() - pos < agulha.size())
        return false;
    for (size_t i = 0; i < agulha.size(); ++i)
        if (Minuscula(texto[pos + i]) != Minuscula(agulha[i]))
            return false;
    return true;
}

// Próximo '<' a partir de pos (memchr: a varredura custa o mesmo que um find).
size_t ProximoMenor(std::string_view t, size_t pos) {
    if (pos >= t.size())
        return npos;
    const void* p = std::memchr(t.data() + pos, '<', t.size() - pos);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - t.data()) : npos;
}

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

std::string_view TLeitor::Arquivo() const {
    return FNiveis[0].Ver();
}

void TLeitor::Arquivo(std::string texto) {
    auto buf = std::make_shared<const std::string>(std::move(texto));
    FNiveis = {};
    FContinuacao = {};
    FNiveis[0] = {buf, 0, buf->size()};
    FGrupo = FNiveis[0];
    FPilha.clear();
}

std::string_view TLeitor::Grupo() const {
    return FGrupo.Ver();
}

void TLeitor::Grupo(std::string texto) {
    auto buf = std::make_shared<const std::string>(std::move(texto));
    FGrupo = {buf, 0, buf->size()};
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
    const std::string fim = "</" + std::string(E) + ">";

    // Pula as item − 1 primeiras ocorrências (continuando da última leitura quando possível).
    TContinuacao& cont = FContinuacao[static_cast<size_t>(nivel)];
    size_t inicio = 0;
    int pular = item - 1;
    if (cont.Texto == origem.Texto && cont.Inicio == origem.Inicio && cont.Tamanho == origem.Tamanho &&
        cont.TagFim == E && cont.Item >= 1 && cont.Item <= item - 1) {
        inicio = cont.Depois;
        pular = item - 1 - cont.Item;
    }
    for (; pular > 0; --pular) {
        const auto p = texto.find(fim, inicio);
        if (p == npos)
            return {};
        inicio = p + fim.size();
    }

    // Uma passada pelos '<': acha a primeira tag de fim e, antes dela, a primeira tag de
    // início de cada forma ("<Tag>", "<Tag ", "<Tag:").
    const std::string abre = "<" + std::string(TagInicio);
    size_t posMaior = npos, posEspaco = npos, posDoisPontos = npos, posFim = npos;
    for (size_t q = ProximoMenor(texto, inicio); q != npos; q = ProximoMenor(texto, q + 1)) {
        if (texto.compare(q, fim.size(), fim) == 0) {
            posFim = q;
            break;
        }
        if (texto.compare(q, abre.size(), abre) == 0 && q + abre.size() < texto.size()) {
            const char c = texto[q + abre.size()];
            if (c == '>' && posMaior == npos)
                posMaior = q;
            else if (c == ' ' && posEspaco == npos)
                posEspaco = q;
            else if (c == ':' && posDoisPontos == npos)
                posDoisPontos = q;
        }
    }
    size_t corte;
    bool usouAlternativa = false;
    if (posFim != npos) {
        corte = posFim + fim.size();
    } else {
        const std::string fimPrefixado = "</" + std::string(E) + ":";
        const auto p = texto.find(fimPrefixado, inicio);
        if (p == npos)
            return {}; // elemento sem fim (texto truncado): não é lido pela metade
        corte = p + fimPrefixado.size();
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
    TFatia nova{origem.Texto, origem.Inicio + ini, achado.size()};
    if (!usouAlternativa)
        cont = {origem.Texto, origem.Inicio, origem.Tamanho, std::string(E), item, corte};
    else
        cont = {};
    // Os níveis abaixo lidos do antigo nível `nivel` continuam válidos (mesmo texto compartilhado).
    FNiveis[static_cast<size_t>(nivel)] = nova;
    FGrupo = nova;
    return FGrupo.Ver();
}

TValorCampo TLeitor::rCampo(TTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada) {
    const std::string_view g = FGrupo.Ver();
    const std::string abre = "<" + std::string(TAG) + ">";
    const std::string fecha = "</" + std::string(TAG) + ">";
    const std::string parada = TAGparada.empty() ? std::string() : "<" + std::string(TAGparada) + ">";

    // Uma passada pelos '<' do grupo, sem diferença de maiúsculas.
    size_t posAbre = npos, posFecha = npos, posParada = npos, menorAntesDoFecha = npos, anterior = npos;
    for (size_t q = ProximoMenor(g, 0); q != npos; q = ProximoMenor(g, q + 1)) {
        if (posAbre == npos && ComecaSemCaixa(g, q, abre))
            posAbre = q;
        else if (posFecha == npos && ComecaSemCaixa(g, q, fecha)) {
            posFecha = q;
            menorAntesDoFecha = anterior;
        } else if (!parada.empty() && posParada == npos && ComecaSemCaixa(g, q, parada))
            posParada = q;
        if (posAbre != npos && posFecha != npos && (parada.empty() || posParada != npos))
            break;
        anterior = q;
    }

    std::string_view conteudo;
    bool semMenor = false; // o conteúdo não tem '<' (dispensa a busca por CDATA)
    const size_t parar = !parada.empty() ? (posParada != npos ? posParada : posAbre) : posFecha;
    if (parar != npos && !(posAbre != npos && parar < posAbre)) {
        size_t ini = npos;
        if (posAbre != npos) {
            ini = posAbre + abre.size();
        } else if (parar > 0) {
            const auto gt = g.rfind('>', parar - 1);
            if (gt != npos)
                ini = gt + 1;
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
    auto achar = [&](size_t de, size_t& tam) {
        if (Atributo.back() == '=') {
            tam = Atributo.size();
            return g.find(Atributo, de);
        }
        const std::string comIgual = std::string(Atributo) + "=";
        if (auto p = g.find(comIgual, de); p != npos) {
            tam = comIgual.size();
            return p;
        }
        tam = Atributo.size() + 1;
        return g.find(std::string(Atributo) + " ", de);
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
    std::string_view resto = Aparar(g.substr(pos + tam));
    const auto aspas = resto.find_first_of("\"'");
    if (aspas == npos)
        return {};
    const char q = resto[aspas];
    resto = Aparar(resto.substr(aspas + 1));
    const auto fimAspas = resto.find(q);
    const std::string_view valor = fimAspas == npos ? resto : resto.substr(0, fimAspas);
    if (valor.empty())
        return {};
    return ReverterFiltroTextoXML(valor);
}

void TLeitor::GroupStore() {
    FPilha.push_back(FGrupo);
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
