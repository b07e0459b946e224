// SPDX-License-Identifier: Apache-2.0
// Apoio dos testes do DANFE: aplicação gráfica, leitura das amostras e textos das páginas.
#pragma once

#include "NFeTeste.h"
#include "documents/nfe/NotasFiscais.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/danfe/DanfeRetrato.h"

#include <QApplication>
#include <filesystem>
#include <gtest/gtest.h>

namespace quenvar::testes {

inline void GarantirAplicacao() {
    static int argc = 1;
    static char nome[] = "teste";
    static char* argv[] = {nome, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv); // vive até o fim do processo, como num programa
}

inline std::filesystem::path AmostraNFe(const std::string& nome) {
    return std::filesystem::path(QUENVAR_FONTE).parent_path() / "shared" / "reference" / "nfe" / nome;
}

inline documents::nfe::TNFe LerNFe(const std::string& xml) {
    documents::nfe::TNotasFiscais lista;
    EXPECT_TRUE(lista.LoadFromString(xml));
    return lista.Items(0).NFe;
}

inline documents::nfe::TNFe LerAmostra(const std::string& nome) {
    documents::nfe::TNotasFiscais lista;
    EXPECT_TRUE(lista.LoadFromFile(AmostraNFe(nome)));
    return lista.Items(0).NFe;
}

/// Todo o texto de uma página, um elemento por linha.
inline QString TextoPagina(const documents::relatorios::TPagina& p) {
    QStringList r;
    for (const auto* t : p.Textos())
        r << t->Conteudo();
    return r.join(QLatin1Char('\n'));
}

/// Nenhuma linha de texto mais larga que a sua área e nenhuma área fora da folha.
inline void ConferirSemTransbordo(const documents::relatorios::TDocumentoRelatorio& doc) {
    using namespace documents::relatorios;
    for (size_t pg = 0; pg < doc.Paginas.size(); ++pg) {
        const TPagina& p = doc.Paginas[pg];
        for (const TTexto* t : p.Textos()) {
            EXPECT_LE(t->Area.bottom(), p.Tamanho().height())
                << "página " << pg + 1 << ": " << t->Conteudo().toStdString();
            EXPECT_LE(t->Area.right(), p.Tamanho().width());
            EXPECT_LE(t->Linhas.size() * AlturaLinha(t->Fonte), t->Area.height() + 3.5)
                << "página " << pg + 1 << ": " << t->Conteudo().left(80).toStdString();
            for (const QString& l : t->Linhas)
                EXPECT_LE(LarguraTexto(l, t->Fonte), t->Area.width() + 0.5)
                    << "página " << pg + 1 << ": " << l.toStdString();
        }
    }
}

} // namespace quenvar::testes
