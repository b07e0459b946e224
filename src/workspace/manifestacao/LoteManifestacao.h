// SPDX-License-Identifier: Apache-2.0
// TLoteManifestacao: um lote de documentos (manifestação, download ou desacordo) com a parte de
// rede de cada um numa thread de trabalho e o banco na thread da interface.
#pragma once

#include "workspace/manifestacao/Manifestacao.h"

#include <QList>
#include <QObject>
#include <QString>

namespace quenvar::workspace {

class TLoteManifestacao : public QObject {
    Q_OBJECT
public:
    enum class TTipo { Manifestacao, Download, Desacordo };

    TLoteManifestacao(TServicoManifestacao& servico, dfe::TFiscalNFe& nfe, dfe::TFiscalCTe& cte,
                      QObject* pai = nullptr);

    /// Começa o lote (volta logo; o resto vem pelos sinais). `texto` é a operação da manifestação
    /// ou a observação do desacordo; `xJust`, a justificativa da operação não realizada. Um
    /// documento de cada vez: Preparar e Concluir aqui, a rede numa thread de trabalho.
    void Iniciar(TTipo tipo, const QList<int>& ids, const QString& texto = {}, const QString& xJust = {});
    /// Verdadeiro do Iniciar até o sinal Terminado: nada mais deve usar os componentes nem começar
    /// uma busca nesse meio tempo.
    bool EmAndamento() const { return FEmAndamento; }
    /// Para o lote depois do documento em andamento: o que já foi feito fica gravado, os que
    /// faltam não são enviados. Terminado vem como sempre.
    void Cancelar() { FCancelado = FEmAndamento; }
    bool Cancelado() const { return FCancelado; }
    /// Quantos documentos passaram (enviados ou recusados antes do envio).
    int Feitos() const { return FFeitos; }

Q_SIGNALS:
    /// Antes de cada documento (n a partir de 1).
    void Progresso(int n, int total);
    /// O resultado do documento n.
    void Documento(int n, const quenvar::workspace::TLinhaResultado& linha);
    void Terminado();

private:
    void Proximo();

    TServicoManifestacao& FServico;
    dfe::TFiscalNFe& FNFe;
    dfe::TFiscalCTe& FCTe;
    TTipo FTipo = TTipo::Manifestacao;
    QList<int> FIds;
    QString FTexto;
    QString FJust;
    int FAtual = 0;
    int FFeitos = 0;
    bool FEmAndamento = false;
    bool FCancelado = false;
};

} // namespace quenvar::workspace
