// Abertura do banco pelo quenvar-cli: o Firebird embarcado dá o arquivo a um processo só; com outro
// programa do Quenvar usando-o, a abertura falha por trava. O CLI espera um pouco antes de desistir.
#pragma once

#include "data/AplicacaoQt.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
#include "data/PastaInicial.h"
#include "dfe/xml/PastaAplicacao.h"
#include "workspace/DocumentosNoBanco.h"

#include <chrono>
#include <memory>
#include <thread>

namespace quenvar::cli {

inline constexpr std::chrono::seconds EsperaBancoOcupado{10};

/// Falha de abertura causada pela trava de outro processo sobre o arquivo do banco.
inline bool BancoTravado(const QString& erro) {
    return erro.contains(QStringLiteral("lock"), Qt::CaseInsensitive);
}

/// Roda `abrir` (que lança TErroBanco) até dar certo ou até EsperaBancoOcupado se passar com o
/// banco travado; então lança a explicação em pt-BR.
template <class Abrir> void AbrirBancoEsperando(Abrir abrir) {
    const auto fim = std::chrono::steady_clock::now() + EsperaBancoOcupado;
    for (;;) {
        try {
            abrir();
            return;
        } catch (const data::TErroBanco& e) {
            if (!BancoTravado(e.Texto()))
                throw;
            if (std::chrono::steady_clock::now() >= fim)
                throw data::TErroBanco(
                    QStringLiteral("O banco de dados está em uso por outro programa do Quenvar (esperamos %1 s). "
                                   "Feche o outro programa ou espere ele terminar e tente de novo.")
                        .arg(EsperaBancoOcupado.count()));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
}

/// Abre o módulo de dados como o programa abre (conecta, atualiza o esquema). Lança TErroBanco.
inline std::unique_ptr<data::TdmConexao> ConectarBanco() {
    data::GarantirAplicacaoQt();
    const auto pasta = dfe::PastaAplicacao();
    data::IniciarLog(pasta, "quenvar-cli");
    data::PrepararPastaAplicacao(pasta);
    auto dm = std::make_unique<data::TdmConexao>(pasta);
    AbrirBancoEsperando([&] {
        const QString erro = dm->DataModuleCreate();
        if (!erro.isEmpty())
            throw data::TErroBanco(erro);
    });
    // Documentos antigos ganham no banco o XML dos arquivos deste computador.
    workspace::CompletarXmlNoBanco(*dm);
    return dm;
}

} // namespace quenvar::cli
