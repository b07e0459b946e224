// SPDX-License-Identifier: Apache-2.0
#include "data/PastaInicial.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"

#include <QString>

namespace quenvar::data {

// Returns false and touches nothing when config.ini already exists, so an edited configuration is
// never overwritten; true means dados/ exists and the default file was written.
bool PrepararPastaAplicacao(const std::filesystem::path& pastaAplicacao) {
    const auto config = CaminhoConfigIni(pastaAplicacao);
    std::error_code ec;
    // The error_code overload keeps exists() from throwing; if the path cannot be checked it
    // yields false and setup goes ahead.
    if (std::filesystem::exists(config, ec))
        return false;
    // create_directories reports no error when dados/ already exists, so only a real failure sets
    // ec.
    std::filesystem::create_directories(pastaAplicacao / "dados", ec);
    if (ec)
        throw TErroBanco(QStringLiteral("Não foi possível criar a pasta %1: %2")
                             .arg(QString::fromStdString((pastaAplicacao / "dados").string()),
                                  QString::fromStdString(ec.message())));
    // SERVER stays empty and DATABASE gets kBancoPadrao, so the first connection opens the
    // embedded database at dados/QUENVAR.FDB, relative to this folder.
    const QString texto =
        QStringLiteral("; Conexão com o banco de dados do Quenvar.\n"
                       "; SERVER vazio = banco embarcado no arquivo DATABASE (caminho relativo a esta pasta).\n"
                       "; Para um servidor Firebird: SERVER=endereço, PORTA=3050, DATABASE=caminho no servidor.\n"
                       "[CONFIG]\n"
                       "SERVER=\n"
                       "PORTA=\n"
                       "DATABASE=%1\n"
                       "USER=SYSDBA\n"
                       "SENHA=\n")
            .arg(QString::fromLatin1(kBancoPadrao));
    // The file is written only after dados/ exists, so the relative DATABASE path points into a
    // folder that is already there.
    TArquivoIni::DeTexto(texto, QStringLiteral("config.ini")).Gravar(config);
    return true;
}

} // namespace quenvar::data
