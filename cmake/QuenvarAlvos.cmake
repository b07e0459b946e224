# SPDX-License-Identifier: Apache-2.0
# Funções comuns aos alvos do projeto: avisos, definições de Qt e testes.

# Inclui a subpasta se ela já tiver um CMakeLists.txt (as camadas chegam aos poucos).
function(quenvar_subpasta pasta)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${pasta}/CMakeLists.txt)
    add_subdirectory(${pasta})
  endif()
endfunction()

# Avisos do projeto em um alvo.
function(quenvar_avisos alvo)
  target_compile_options(${alvo} PRIVATE
    -Wall -Wextra -Wshadow -Wold-style-cast -Woverloaded-virtual
    -Wnon-virtual-dtor -Wsuggest-override -Wformat=2)
  if(QUENVAR_AVISOS_COMO_ERROS)
    target_compile_options(${alvo} PRIVATE -Werror)
  endif()
endfunction()

# Definições que tornam explícita a codificação de texto nos alvos com Qt.
function(quenvar_qt_definicoes alvo)
  target_compile_definitions(${alvo} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS)
endfunction()

# Biblioteca de uma camada: quenvar_biblioteca(NOME ALIAS fontes...)
#   cria quenvar_<nome> e o apelido quenvar::<alias>.
function(quenvar_biblioteca nome apelido)
  add_library(quenvar_${nome} STATIC ${ARGN})
  add_library(quenvar::${apelido} ALIAS quenvar_${nome})
  target_include_directories(quenvar_${nome} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  quenvar_avisos(quenvar_${nome})
endfunction()

# Teste: quenvar_add_test(NOME SOURCES a.cpp ... LIBS alvo ... LABELS unit|db|net|gui|integracao)
function(quenvar_add_test nome)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${nome} ${T_SOURCES})
  target_link_libraries(${nome} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  quenvar_avisos(${nome})
  target_compile_definitions(${nome} PRIVATE
    QUENVAR_FONTE="${PROJECT_SOURCE_DIR}"
    QUENVAR_BINARIOS="${PROJECT_BINARY_DIR}")
  # As variáveis vão pelo "emulador" do alvo (cmake -E env), que o gtest_discover_tests usa
  # tanto na descoberta quanto na execução; a propriedade ENVIRONMENT perderia todas menos a
  # primeira, porque o módulo achata a lista.
  set_property(TARGET ${nome} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
    QUENVAR_FONTE=${PROJECT_SOURCE_DIR} QUENVAR_BINARIOS=${PROJECT_BINARY_DIR})
  gtest_discover_tests(${nome}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}")
endfunction()
