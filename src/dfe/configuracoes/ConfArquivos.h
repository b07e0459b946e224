// SPDX-License-Identifier: Apache-2.0
// Configuração das pastas dos componentes DF-e: onde ficam as mensagens, os documentos baixados e
// os esquemas, e como as pastas se dividem (CNPJ, IE, modelo, data, literal).
#pragma once

#include "dfe/xml/DataHora.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

class TFiscalDFe;

/// Nível de pasta.
enum TpcnOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };
/// Como o nível aparece para o usuário ("(nenhum)", "CNPJ", "Modelo", "Data", "Literal", "IE").
std::string OrdenacaoPathToStr(TpcnOrdenacaoPath op);

/// Pasta dos documentos baixados.
struct TDownloadConf {
    std::string PathDownload; ///< vazio = PathSalvar (fixado no primeiro uso)
    bool SepararPorNome = false;
};

/// Sub-objeto "ArquivosConf". As pastas usam "/" e, as que são lidas com separador final, o trazem.
class TArquivosConf {
public:
    explicit TArquivosConf(TFiscalDFe& AOwner);
    virtual ~TArquivosConf() = default;
    TArquivosConf(const TArquivosConf&) = delete;
    TArquivosConf& operator=(const TArquivosConf&) = delete;

    bool Salvar = true; ///< grava os documentos recebidos
    /// Vazio = pasta da aplicação + "Docs"; com "/" no fim.
    std::string PathSalvar() const;
    void PathSalvar(std::string_view valor) { FPathSalvar = valor; }
    /// Vazio = pasta da aplicação + "Schemas"; com "/" no fim.
    std::string PathSchemas() const;
    void PathSchemas(std::string_view valor) { FPathSchemas = valor; }
    /// Vazio = pasta da aplicação + WebServices.ResourceName + ".ini".
    std::string IniServicos() const;
    void IniServicos(std::string_view valor) { FIniServicos = valor; }

    bool SepararPorCNPJ = false;
    bool SepararPorIE = false;
    bool SepararPorModelo = false;
    bool SepararPorAno = false;
    bool SepararPorMes() const { return FSepararPorMes; }
    /// Falso também desliga SepararPorDia.
    void SepararPorMes(bool valor);
    bool SepararPorDia() const { return FSepararPorDia; }
    /// Verdadeiro também liga SepararPorMes.
    void SepararPorDia(bool valor);
    bool AdicionarLiteral = false;
    /// Ordem explícita dos níveis; vazia, é preenchida no primeiro GetPath pelos Separar*.
    std::vector<TpcnOrdenacaoPath> OrdenacaoPath;
    TDownloadConf DownloadDFe;

    /// Monta (e cria) a pasta: APath (ou PathSalvar) + os níveis de OrdenacaoPath. Data zero = agora.
    std::string GetPath(std::string_view APath, std::string_view ALiteral, std::string_view CNPJ = {},
                        std::string_view IE = {}, const TDataHora& Data = {}, std::string_view ModeloDescr = {});
    /// Pasta dos documentos baixados.
    std::string GetPathDownload(std::string_view xNome = {}, std::string_view CNPJ = {}, std::string_view IE = {},
                                const TDataHora& Data = {});
    /// Pasta dos eventos baixados; DescricaoEvento é o nível do tipo do evento ("ManifDestCiencia"),
    /// usado só com AdicionarLiteral.
    std::string GetPathDownloadEvento(std::string_view DescricaoEvento, std::string_view xNome = {},
                                      std::string_view CNPJ = {}, std::string_view IE = {}, const TDataHora& Data = {});

protected:
    /// Acrescenta o nível do tipo do evento (com AdicionarLiteral) e cria a pasta.
    std::string ComNivelEvento(std::string pasta, std::string_view DescricaoEvento) const;
    /// A pasta de download (PathSalvar se vazia), com o nível do nome quando SepararPorNome.
    std::string PastaDownloadBase(std::string_view xNome);
    TFiscalDFe& FOwner;

private:
    std::string FPathSalvar, FPathSchemas, FIniServicos;
    bool FSepararPorMes = false;
    bool FSepararPorDia = false;
};

class TArquivosConfNFe : public TArquivosConf {
public:
    using TArquivosConf::TArquivosConf;
    bool EmissaoPathNFe = false; ///< datas das pastas: a do documento (verdadeiro) ou a de agora
    bool SalvarEvento = false;   ///< grava também os eventos recebidos na distribuição
    bool SalvarApenasNFeProcessadas = false;
    bool NormatizarMunicipios = false;
    std::string PathNFe, PathInu, PathEvento, PathArquivoMunicipios;

    std::string GetPathEvento(std::string_view DescricaoEvento, std::string_view CNPJ = {}, std::string_view IE = {},
                              const TDataHora& Data = {});
    /// Modelo 55 "NFe", 65 "NFCe", 0 o do componente.
    std::string GetPathNFe(const TDataHora& Data = {}, std::string_view CNPJ = {}, std::string_view IE = {},
                           int Modelo = 0);
};

class TArquivosConfCTe : public TArquivosConf {
public:
    using TArquivosConf::TArquivosConf;
    bool EmissaoPathCTe = false;
    bool SalvarApenasCTeProcessados = false;
    bool NormatizarMunicipios = false;
    std::string PathCTe, PathInu, PathEvento, PathArquivoMunicipios;

    std::string GetPathEvento(std::string_view DescricaoEvento, std::string_view CNPJ = {}, std::string_view IE = {},
                              const TDataHora& Data = {});
    /// Modelo 57 "CTe", 67 "CTeOS", 64 "GTVe", 0 o do componente.
    std::string GetPathCTe(const TDataHora& Data = {}, std::string_view CNPJ = {}, std::string_view IE = {},
                           int Modelo = 0);
};

} // namespace quenvar::dfe
