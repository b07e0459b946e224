// SPDX-License-Identifier: Apache-2.0
// Pastas dos componentes DF-e: Docs, Schemas, tabela de serviços e os níveis de pasta.
#include "dfe/configuracoes/ConfArquivos.h"

#include "dfe/FiscalDFe.h"
#include "dfe/xml/PastaAplicacao.h"
#include "dfe/xml/Texto.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace quenvar::dfe {

namespace fs = std::filesystem;

namespace {

/// Aparado e com "/" no fim (vazio fica vazio).
std::string ComBarra(std::string_view p) {
    // Example: " /dados " becomes "/dados/".
    std::string r(Aparar(p));
    if (!r.empty() && r.back() != '/')
        r += '/';
    return r;
}

std::string PastaApp() {
    std::string p = PastaAplicacao().string();
    if (!p.empty() && p.back() != '/')
        p += '/';
    return p;
}

// An error is ignored when the folder exists anyway; otherwise the exception carries the system
// message.
void CriarPasta(const std::string& pasta) {
    if (pasta.empty())
        return;
    std::error_code ec;
    fs::create_directories(fs::path(pasta), ec);
    if (ec && !fs::is_directory(fs::path(pasta)))
        throw EFiscalDFeException("Não foi possível criar a pasta \"" + pasta + "\": " + ec.message());
}

// Local time: tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. The last field
// is set to 0.
TDataHora Agora() {
    const std::time_t t = std::time(nullptr);
    std::tm l{};
    localtime_r(&t, &l);
    return {l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec, 0};
}

// "%0*d" pads with zeros to the width: Num(3, 2) gives "03" and Num(5, 4) gives "0005".
std::string Num(int v, int largura) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", largura, v);
    return b;
}

} // namespace

std::string OrdenacaoPathToStr(TpcnOrdenacaoPath op) {
    switch (op) {
    case opNenhum:
        return "(nenhum)";
    case opCNPJ:
        return "CNPJ";
    case opModelo:
        return "Modelo";
    case opData:
        return "Data";
    case opLiteral:
        return "Literal";
    case opIE:
        return "IE";
    }
    // Reached only for values outside the enumerators listed above.
    return {};
}

TArquivosConf::TArquivosConf(TFiscalDFe& AOwner) : FOwner(AOwner) {}

// A blank or whitespace-only setting falls back to the application folder plus "Docs/".
std::string TArquivosConf::PathSalvar() const {
    return ComBarra(Aparar(FPathSalvar).empty() ? PastaApp() + "Docs" : FPathSalvar);
}

std::string TArquivosConf::PathSchemas() const {
    return ComBarra(Aparar(FPathSchemas).empty() ? PastaApp() + "Schemas" : FPathSchemas);
}

// An explicit FIniServicos is returned as is, with no trimming or slash handling.
std::string TArquivosConf::IniServicos() const {
    if (!FIniServicos.empty())
        return FIniServicos;
    return PastaApp() + FOwner.Configuracoes().WebServices().ResourceName + ".ini";
}

// Day splitting depends on month splitting, so turning months off also turns days off.
void TArquivosConf::SepararPorMes(bool valor) {
    FSepararPorMes = valor;
    if (!valor)
        FSepararPorDia = false;
}

// Turning days on also turns months on.
void TArquivosConf::SepararPorDia(bool valor) {
    FSepararPorDia = valor;
    if (valor)
        FSepararPorMes = true;
}

std::string TArquivosConf::GetPath(std::string_view APath, std::string_view ALiteral, std::string_view CNPJ,
                                   std::string_view IE, const TDataHora& Data, std::string_view ModeloDescr) {
    const std::string base = APath.empty() ? PathSalvar() : std::string(APath);
    // The order is derived from the flags only while OrdenacaoPath is empty. After the first call,
    // flag changes have no effect until the list is cleared.
    if (OrdenacaoPath.empty()) {
        if (SepararPorCNPJ)
            OrdenacaoPath.push_back(opCNPJ);
        if (SepararPorIE)
            OrdenacaoPath.push_back(opIE);
        if (SepararPorModelo)
            OrdenacaoPath.push_back(opModelo);
        if (SepararPorAno || SepararPorMes() || SepararPorDia())
            OrdenacaoPath.push_back(opData);
        if (AdicionarLiteral)
            OrdenacaoPath.push_back(opLiteral);
    }
    std::string pasta = base;
    // Trailing slashes are removed so levels join with exactly one "/"; a lone "/" is kept.
    while (pasta.size() > 1 && pasta.back() == '/')
        pasta.pop_back();
    bool acrescentou = false;
    auto nivel = [&](const std::string& nome) {
        pasta += '/';
        pasta += nome;
        acrescentou = true;
    };
    for (TpcnOrdenacaoPath op : OrdenacaoPath) {
        switch (op) {
        case opCNPJ: {
            // With no CNPJ given, the certificate's CNPJ is used; if reading it throws, the level
            // is skipped.
            std::string doc = OnlyNumber(CNPJ);
            if (doc.empty())
                try {
                    doc = OnlyNumber(FOwner.SSL().CertCNPJ());
                } catch (const std::exception&) {
                    doc.clear(); // sem certificado configurado não há nível de CNPJ
                }
            if (!doc.empty())
                nivel(doc);
            break;
        }
        case opIE: {
            const std::string ie = OnlyNumber(IE);
            if (!ie.empty())
                nivel(ie);
            break;
        }
        case opModelo:
            nivel(ModeloDescr.empty() ? FOwner.GetNomeModeloDFe() : std::string(ModeloDescr));
            break;
        case opData: {
            const TDataHora d = Data.DataZero() ? Agora() : Data;
            if (SepararPorAno)
                nivel(Num(d.Ano, 4));
            if (SepararPorMes()) {
                // Without year folders, year and month share one level: a year followed by Num(3,
                // 2) gives the year's four digits plus "03".
                nivel(SepararPorAno ? Num(d.Mes, 2) : Num(d.Ano, 4) + Num(d.Mes, 2));
                if (SepararPorDia())
                    nivel(Num(d.Dia, 2));
            }
            break;
        }
        case opLiteral:
            // The literal is skipped when the path already ends with it, so no "Down/Down" is
            // created.
            if (!ALiteral.empty() && !pasta.ends_with(ALiteral))
                nivel(std::string(ALiteral));
            break;
        case opNenhum:
            break;
        }
    }
    // With no level added, the original base is used again, keeping the trailing slash it had.
    if (!acrescentou)
        pasta = base;
    CriarPasta(pasta);
    return pasta;
}

// PathDownload is filled once from PathSalvar and keeps that value afterwards. Only ASCII letters
// and digits of the name are kept: "Loja 1 & 2" becomes "Loja12"; a name with none adds no level.
std::string TArquivosConf::PastaDownloadBase(std::string_view xNome) {
    if (DownloadDFe.PathDownload.empty())
        DownloadDFe.PathDownload = PathSalvar();
    std::string base = DownloadDFe.PathDownload;
    if (DownloadDFe.SepararPorNome && !xNome.empty()) {
        std::string nome;
        for (char c : xNome)
            if (std::isalnum(static_cast<unsigned char>(c)))
                nome += c;
        if (!nome.empty()) {
            while (!base.empty() && base.back() == '/')
                base.pop_back();
            base += '/' + nome;
        }
    }
    return base;
}

std::string TArquivosConf::GetPathDownload(std::string_view xNome, std::string_view CNPJ, std::string_view IE,
                                           const TDataHora& Data) {
    const std::string base = PastaDownloadBase(xNome);
    return GetPath(base, "Down", CNPJ, IE, Data);
}

std::string TArquivosConf::ComNivelEvento(std::string pasta, std::string_view DescricaoEvento) const {
    // The event description becomes a folder level only when AdicionarLiteral is set.
    if (AdicionarLiteral && !DescricaoEvento.empty()) {
        while (!pasta.empty() && pasta.back() == '/')
            pasta.pop_back();
        pasta += '/';
        pasta += DescricaoEvento;
    }
    CriarPasta(pasta);
    return pasta;
}

std::string TArquivosConf::GetPathDownloadEvento(std::string_view DescricaoEvento, std::string_view xNome,
                                                 std::string_view CNPJ, std::string_view IE, const TDataHora& Data) {
    const std::string base = PastaDownloadBase(xNome);
    return ComNivelEvento(GetPath(base, "Evento", CNPJ, IE, Data), DescricaoEvento);
}

std::string TArquivosConfNFe::GetPathEvento(std::string_view DescricaoEvento, std::string_view CNPJ,
                                            std::string_view IE, const TDataHora& Data) {
    return ComNivelEvento(GetPath(PathEvento, "Evento", CNPJ, IE, Data), DescricaoEvento);
}

std::string TArquivosConfNFe::GetPathNFe(const TDataHora& Data, std::string_view CNPJ, std::string_view IE,
                                         int Modelo) {
    // The description serves as both the literal level and the model level. Model 55 gives "NFe",
    // 65 gives "NFCe", and any other model uses the owner's model name.
    const std::string descr = Modelo == 55 ? "NFe" : Modelo == 65 ? "NFCe" : FOwner.GetNomeModeloDFe();
    return GetPath(PathNFe, descr, CNPJ, IE, Data, descr);
}

std::string TArquivosConfCTe::GetPathEvento(std::string_view DescricaoEvento, std::string_view CNPJ,
                                            std::string_view IE, const TDataHora& Data) {
    return ComNivelEvento(GetPath(PathEvento, "Evento", CNPJ, IE, Data), DescricaoEvento);
}

std::string TArquivosConfCTe::GetPathCTe(const TDataHora& Data, std::string_view CNPJ, std::string_view IE,
                                         int Modelo) {
    // 57, 67 and 64 map to "CTe", "CTeOS" and "GTVe"; any other model uses the owner's model name.
    const std::string descr = Modelo == 57   ? "CTe"
                              : Modelo == 67 ? "CTeOS"
                              : Modelo == 64 ? "GTVe"
                                             : FOwner.GetNomeModeloDFe();
    return GetPath(PathCTe, descr, CNPJ, IE, Data, descr);
}

} // namespace quenvar::dfe
