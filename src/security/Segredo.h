// SPDX-License-Identifier: Apache-2.0
// Senhas e PINs: texto que se apaga da memória ao sair de uso, e a senha guardada embaralhada.
#pragma once

#include <string>
#include <string_view>

namespace quenvar::security {

/// Texto secreto (senha, PIN) que zera os seus bytes ao ser destruído ou substituído.
class TSegredo {
public:
    TSegredo() = default;
    explicit TSegredo(std::string_view texto) : FTexto(texto) {}
    TSegredo(const TSegredo& o) : FTexto(o.FTexto) {}
    TSegredo(TSegredo&& o) noexcept;
    TSegredo& operator=(const TSegredo& o);
    TSegredo& operator=(TSegredo&& o) noexcept;
    ~TSegredo();

    const std::string& Texto() const { return FTexto; }
    const char* c_str() const { return FTexto.c_str(); }
    bool Vazio() const { return FTexto.empty(); }
    void Limpar();

private:
    std::string FTexto;
};

/// Zera os bytes de um texto (sem que o compilador elimine a escrita).
void ApagarTexto(std::string& texto);

/// A senha do certificado como a fachada a guarda: cada atribuição sorteia uma chave do relógio
/// ("hhnnsszzz": horas, minutos, segundos, milissegundos) e guarda a senha combinada por XOR com
/// essa chave repetida (um byte igual ao da chave fica como está). A leitura desfaz a combinação.
class TSenhaEmbaralhada {
public:
    ~TSenhaEmbaralhada();
    void Definir(std::string_view senha);
    TSegredo Ler() const;
    bool Vazia() const { return FDados.empty(); }
    void Limpar();

private:
    static void Combinar(std::string& dados, const std::string& chave);
    std::string FChave;
    std::string FDados;
};

} // namespace quenvar::security
