# SPDX-License-Identifier: Apache-2.0
# Gera a fonte C++ com as tabelas de serviços embutidas no programa.
#   cmake -DSAIDA=arquivo.cpp -DTABELAS="a.ini|b.ini" -P EmbutirTabelas.cmake
# Cada tabela vira um vetor de bytes; o nome do recurso é o nome do arquivo sem ".ini".
string(REPLACE "|" ";" TABELAS "${TABELAS}")
set(_fonte "// Gerado pela compilação a partir de share/servicos/*.ini: não editar.\n")
string(APPEND _fonte "#include \"dfe/ServicosDFe.h\"\n\nnamespace quenvar::dfe {\n\nnamespace {\n")
set(_casos "")
set(_i 0)
foreach(_tabela ${TABELAS})
  get_filename_component(_nome ${_tabela} NAME_WE)
  file(READ ${_tabela} _hex HEX)
  string(LENGTH "${_hex}" _tam)
  math(EXPR _bytes "${_tam} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes_c "${_hex}")
  string(APPEND _fonte "constexpr char kTabela${_i}[] = {${_bytes_c}};\n")
  string(APPEND _casos "    if (nome == \"${_nome}\")\n        return {kTabela${_i}, ${_bytes}};\n")
  math(EXPR _i "${_i} + 1")
endforeach()
string(APPEND _fonte "\n} // namespace\n\nstd::string_view TabelaServicosEmbutida(std::string_view nome) {\n${_casos}    return {};\n}\n\n} // namespace quenvar::dfe\n")
file(WRITE ${SAIDA}.tmp "${_fonte}")
file(COPY_FILE ${SAIDA}.tmp ${SAIDA} ONLY_IF_DIFFERENT)
file(REMOVE ${SAIDA}.tmp)
