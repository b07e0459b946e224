// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include "documents/nfe/NotasFiscais.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/danfe/DanfeRetrato.h"

#include <QPrintDialog>
#include <QPrinter>

namespace quenvar::documents::relatorios {

// Passes this object as the configuration, since it derives from TConfiguracoesDANFE. A non-null
// ANFe wins and the list is ignored. With a null ANFe and an empty list, the result is empty.
std::vector<TDocumentoRelatorio> TFiscalNFeDANFeRL::Montar(const nfe::TNotasFiscais& lista,
                                                           const nfe::TNFe* ANFe) const {
    std::vector<TDocumentoRelatorio> r;
    if (ANFe)
        r.push_back(MontarDANFE(*ANFe, *this));
    else
        for (int i = 0; i < lista.Count(); ++i)
            r.push_back(MontarDANFE(lista.Items(i).NFe, *this));
    return r;
}

void TFiscalNFeDANFeRL::ImprimirDANFE(const nfe::TNotasFiscais& lista, const nfe::TNFe* ANFe) {
    std::vector<TDocumentoRelatorio> documentos = Montar(lista, ANFe);
    // With no documents, neither the preview nor the printer dialog is ever opened.
    if (documentos.empty())
        return;
    // The documents are moved into the modal dialog, so they are unusable after this branch;
    // printer setup and direct printing are skipped.
    if (MostraPreview) {
        TDialogoVisualizacao previa(Pai, QStringLiteral("DANFe"), std::move(documentos));
        previa.exec();
        return;
    }
    QPrinter impressora;
    // Printer name, duplex and copy count are changed only when NumCopias is positive; otherwise
    // the QPrinter keeps its own defaults.
    if (NumCopias > 0) {
        if (!Impressora.isEmpty() && impressora.printerName() != Impressora)
            impressora.setPrinterName(Impressora);
        impressora.setDuplex(QPrinter::DuplexNone);
        if (impressora.copyCount() != NumCopias)
            impressora.setCopyCount(NumCopias);
    }
    if (MostraSetup) {
        QPrintDialog dialogo(&impressora, Pai);
        // Cancelling the print dialog just abandons printing, with no error.
        if (dialogo.exec() != QDialog::Accepted)
            return;
    }
    ImprimirPaginas(documentos, impressora);
}

namespace {

// A lista de NF-e carregada dos arquivos com o DANFE ligado, como na área de trabalho.
struct TCargaDANFE {
    nfe::TNotasFiscais Notas;
    TFiscalNFeDANFeRL DANFE;

    // The configuration is copied into the DANFE's base slice and linked to Notas before any file
    // is loaded. Every file is read before throwing, and the exception text has one line per file
    // that added no NF-e.
    TCargaDANFE(const QStringList& arquivos, const TConfiguracoesDANFE& cfg) {
        static_cast<TConfiguracoesDANFE&>(DANFE) = cfg;
        Notas.DANFE = &DANFE;
        // Todos os arquivos são lidos antes da falha, que lista cada um sem NF-e.
        QStringList semNFe;
        for (const QString& arquivo : arquivos) {
            const int antes = Notas.Count();
            Notas.LoadFromFile(arquivo.toStdString());
            // A file counts as empty when loading it leaves the note count unchanged, so a file
            // whose NF-e all fail to load is reported too.
            if (Notas.Count() == antes)
                semNFe << QStringLiteral("Nenhuma NF-e encontrada no arquivo: ") + arquivo;
        }
        if (!semNFe.isEmpty())
            throw EArquivoSemNFe(semNFe.join(QLatin1Char('\n')).toStdString());
    }
};

} // namespace

std::vector<TDocumentoRelatorio> MontarDANFEs(const QStringList& arquivosXml, const TConfiguracoesDANFE& cfg) {
    const TCargaDANFE carga(arquivosXml, cfg);
    // Montar is const, which lets it run on the const load object; the documents are returned by
    // value and do not refer back to the load.
    return carga.DANFE.Montar(carga.Notas, nullptr);
}

void GravarDANFEPDF(const QStringList& arquivosXml, const QString& caminhoPdf, const TConfiguracoesDANFE& cfg) {
    GravarPDF(MontarDANFEs(arquivosXml, cfg), caminhoPdf);
}

void VisualizarDANFE(QWidget* pai, const QStringList& arquivosXml) {
    TCargaDANFE carga(arquivosXml, TConfiguracoesDANFE{});
    // Pai must be set before Imprimir so dialogs opened by ImprimirDANFE get this window as owner;
    // the load object lives until Imprimir returns because Notas.DANFE points into it.
    carga.DANFE.Pai = pai;
    carga.Notas.Imprimir();
}

} // namespace quenvar::documents::relatorios
