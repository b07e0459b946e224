// SPDX-License-Identifier: Apache-2.0
// Gravação atômica e durável dos arquivos do componente: temporário na pasta do destino, dados no
// disco, rename, e um fsync por pasta para um lote inteiro de arquivos.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Um arquivo já escrito num temporário da pasta do destino, ainda aberto, à espera da confirmação.
struct TArquivoPendente {
    int fd = -1;
    std::string temporario;
    std::filesystem::path destino;
    /// Destino ocupado: em vez de substituí-lo, o arquivo ganha o primeiro nome livre com "-2",
    /// "-3"... antes da extensão (link, que nunca substitui, mesmo com outro processo gravando).
    bool naoSobrescrever = false;
};

/// Escreve os bytes num temporário oculto da pasta do destino (o nome leva o PID de quem grava) e
/// começa a levá-los ao disco. Falha (disco cheio, limite de tamanho): lança EFiscalDFeException
/// em pt-BR e não deixa o temporário.
TArquivoPendente EscreverTemporario(const std::filesystem::path& destino, std::string_view bytes);

/// Confirma os pendentes, na ordem: dados de todos no disco, cada temporário renomeado por cima do
/// destino (ou ligado a um nome livre, com naoSobrescrever), um fsync por pasta. Tenta todos e então lança a primeira
/// falha. Esvazia a lista.
void ConfirmarArquivos(std::vector<TArquivoPendente>& pendentes);

/// Remove, uma vez por processo e pasta, os temporários de gravações interrompidas (processos que
/// já não existem); o de um programa ainda gravando fica.
void LimparTemporariosAbandonados(const std::filesystem::path& pasta);

/// SIGXFSZ ignorado (se estiver na disposição padrão): um limite de tamanho de arquivo vira erro de
/// escrita com mensagem, em vez de matar o processo no meio de uma gravação.
void IgnorarSIGXFSZ();

/// Tira só a declaração que abre o documento; uma instrução "<?…?>" mais adiante é conteúdo.
std::string SemDeclaracaoInicial(std::string conteudo);

} // namespace quenvar::dfe
