// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/ModeloGrade.h"

#include "data/ConsultaLista.h"
#include "workspace/janelas/ColunaAssinatura.h"
#include "workspace/janelas/ColunaPrazo.h"
#include "workspace/janelas/Icones.h"

#include <QDate>
#include <QFont>
#include <QLocale>

namespace quenvar::workspace {

namespace {

// One grid column: the field read from the list query (empty for the icon columns and the deadline
// column), the header title, and the drawing width. The array index is the column number, so
// `kDefinicoes` must stay in step with the `Coluna` enum.
struct TColuna {
    const char* campo;
    const char* titulo;
    int largura;
};

// Na ordem da grade; as colunas sem campo são as de ícone.
constexpr TColuna kDefinicoes[] = {
    {"ID", "", 0},
    {"SELECAO", "x", 23},
    {"", "", 18},
    {"", "", 20},
    {"MODELO", "MODELO", 0},
    {"DATAEMISSAO", "EMISSÃO", 86},
    {"CERTIFICADO", "Emitente", 0},
    {"NUMNFE", "Nº NFe", 97},
    {"EMITENTENFE", "EMITENTE", 347},
    {"EMITENTECNPJ", "CNPJ EMITENTE", 150},
    {"DESTNFE", "DESTINATÁRIO", 350},
    {"DESTCNPJ", "DESTINATÁRIO CNPJ", 150},
    {"VALORNFE", "VALOR", 0},
    {"CHAVENFE", "CHAVE", 280},
    {"SITUACAO", "SITUAÇÃO", 80},
    {"DATADOWNLOAD", "DATA DOWNLOAD", 120},
    {"ASSINATURA", "ASSINATURA", 130},
    {"", "Prazo", kLarguraColunaPrazo},
};

} // namespace

// Forwards the list's reset and insert signals as this model's own. The grid's rows therefore
// mirror `FLista` row for row, and the row numbers pass through unchanged because both models are
// flat.
TModeloGrade::TModeloGrade(data::TConsultaLista& lista, QObject* pai) : QAbstractTableModel(pai), FLista(lista) {
    connect(&FLista, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&FLista, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&FLista, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int primeira, int ultima) { beginInsertRows({}, primeira, ultima); });
    connect(&FLista, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    // A change in any list field is widened to every column of the affected rows, because icon and
    // derived columns depend on several fields. For example, list rows 4..6 changing repaints
    // columns 0..17 of rows 4..6.
    connect(&FLista, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& de, const QModelIndex& ate) {
        Q_EMIT dataChanged(index(de.row(), 0), index(ate.row(), kColunas - 1));
    });
}

// Out-of-range columns give an empty field, which `data` treats as "no text to show".
QString TModeloGrade::Campo(int coluna) {
    return (coluna >= 0 && coluna < kColunas) ? QString::fromLatin1(kDefinicoes[coluna].campo) : QString();
}

int TModeloGrade::Largura(int coluna) {
    return (coluna >= 0 && coluna < kColunas) ? kDefinicoes[coluna].largura : 0;
}

void TModeloGrade::DefinirTituloMarca(const QString& titulo) {
    FTituloMarca = titulo;
    Q_EMIT headerDataChanged(Qt::Horizontal, colSelecao, colSelecao);
}

int TModeloGrade::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : FLista.rowCount();
}

int TModeloGrade::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : kColunas;
}

// Order matters: the signature and deadline columns go to their own helpers for every role before
// anything else. Rows past the list's current count answer empty, so a view asking during a reset
// gets nothing.
QVariant TModeloGrade::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= FLista.rowCount())
        return {};
    const int linha = indice.row();
    const int coluna = indice.column();
    if (coluna == colAssinatura)
        return DadoAssinatura(FLista, linha, papel);
    if (coluna == colPrazo)
        return DadoColunaPrazo(FLista, linha, papel, FRelogio ? FRelogio() : QDateTime::currentDateTime());
    // The waiting text replaces the download date only for display. EditRole still returns the
    // stored date.
    if (coluna == colDataDownload && papel == Qt::DisplayRole)
        if (const QString espera = TextoAguardandoDaLinha(FLista, linha); !espera.isEmpty())
            return espera;
    if (papel == Qt::DecorationRole) {
        if (coluna == colSelecao)
            return IconeMarca(FLista.Valor(linha, QStringLiteral("SELECAO")).toInt() != 0 ? 0 : 1);
        if (coluna == colStatus) {
            // An unknown CSTAT gives a negative index and no icon.
            const int i = IndiceStatus(FLista.Valor(linha, QStringLiteral("CSTAT")).toString());
            return i < 0 ? QVariant() : QVariant(IconeStatus(i));
        }
        if (coluna == colManifestado)
            return FLista.Valor(linha, QStringLiteral("SITUACAO")).toString() == QStringLiteral("M")
                       ? QVariant(IconeManifestado())
                       : QVariant();
        return {};
    }
    if (papel == Qt::TextAlignmentRole && coluna == colSelecao)
        return int(Qt::AlignCenter);
    if (papel == Qt::TextAlignmentRole && Campo(coluna) == QStringLiteral("VALORNFE"))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (papel != Qt::DisplayRole && papel != Qt::EditRole)
        return {};
    const QString campo = Campo(coluna);
    // Icon columns and the mark column never show text; the mark is shown only by its icon.
    if (campo.isEmpty() || coluna == colSelecao)
        return {};
    const QVariant v = FLista.Valor(linha, campo);
    // EditRole returns the raw typed value. In both roles a null becomes an empty string rather
    // than an invalid QVariant.
    if (papel == Qt::EditRole || v.isNull())
        return v.isNull() ? QVariant(QString()) : v;
    if (campo == QStringLiteral("DATAEMISSAO"))
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    // Uses Brazilian formatting with two decimals, e.g. 1234.5 becomes "1.234,50".
    if (campo == QStringLiteral("VALORNFE"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v.toDouble(), 'f', 2);
    return v.toString();
}

// Vertical headers and out-of-range sections fall back to the base class.
QVariant TModeloGrade::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= kColunas)
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    if (papel == Qt::DisplayRole) {
        if (secao == colSelecao)
            return FTituloMarca;
        // In CT-e lists only the title changes; the column keeps the NUMNFE field.
        if (FCTe && Campo(secao) == QStringLiteral("NUMNFE"))
            return QStringLiteral("Nº CT-e");
        return QString::fromUtf8(kDefinicoes[secao].titulo);
    }
    if (papel == Qt::TextAlignmentRole && secao == colSelecao)
        return int(Qt::AlignCenter);
    if (papel == Qt::FontRole && secao == colSelecao) {
        // The mark header ("x" or "o") is drawn in a bold monospace font.
        QFont simbolo(QStringLiteral("DejaVu Sans Mono"));
        simbolo.setBold(true);
        return simbolo;
    }
    return {};
}

// Incremental loading is delegated to the list, and only for the top level.
bool TModeloGrade::canFetchMore(const QModelIndex& pai) const {
    return !pai.isValid() && FLista.canFetchMore();
}

void TModeloGrade::fetchMore(const QModelIndex& pai) {
    if (!pai.isValid())
        FLista.fetchMore();
}

} // namespace quenvar::workspace
