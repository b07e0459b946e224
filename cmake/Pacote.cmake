# SPDX-License-Identifier: Apache-2.0
# Pacote Debian (CPack): quenvar_<versão>_amd64.deb com os dois programas, o atalho do menu e o
# ícone, as tabelas de serviços, o instalador dos esquemas e a documentação que o Debian exige.
# Sai de qualquer árvore de build: `cmake --build --preset release --target package` para o que se
# distribui; os testes usam o da árvore dev, para que o CI compile uma vez só.
include(GNUInstallDirs)

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/quenvar)
install(FILES ${PROJECT_SOURCE_DIR}/share/pacote/copyright DESTINATION ${_doc})
# O changelog vai comprimido e sem data no cabeçalho gzip, como o Debian pede (pacote reprodutível).
configure_file(${PROJECT_SOURCE_DIR}/share/pacote/changelog.in ${CMAKE_BINARY_DIR}/pacote/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/pacote/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/pacote/changelog > ${CMAKE_BINARY_DIR}/pacote/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/pacote/changelog
  VERBATIM)
add_custom_target(changelog_pacote ALL DEPENDS ${CMAKE_BINARY_DIR}/pacote/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/pacote/changelog.gz DESTINATION ${_doc})

# Tabelas de serviços (as mesmas que vão dentro do binário; copiadas para a pasta da aplicação
# com outro conteúdo, substituem as embutidas) e o instalador dos esquemas XSD e da cadeia ICP-Brasil.
install(FILES ${PROJECT_SOURCE_DIR}/share/servicos/FiscalNFeServicos.ini
              ${PROJECT_SOURCE_DIR}/share/servicos/FiscalCTeServicos.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quenvar/servicos)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/instalar-esquemas
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quenvar)

# O serviço dos servidores (quenvar-cli servico), desligado até o administrador ligar, e o usuário do
# sistema que o roda, criado na instalação.
install(FILES ${PROJECT_SOURCE_DIR}/share/systemd/quenvar-servico.service DESTINATION /lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${_doc})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/share/pacote/postinst)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenvar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Desenvolvedores do Quenvar <maintainers@users.noreply.c-seed-fd553922.example>")
set(CPACK_PACKAGE_VENDOR "Quenvar")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recepção de NF-e, NFC-e e CT-e pela Distribuição DF-e")
# Uma só cadeia (várias viram lista com ";"): o resumo acima é a primeira linha do Description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Para empresas brasileiras que recebem documentos fiscais eletrônicos: consulta\n\
o serviço nacional Distribuição DF-e com o certificado ICP-Brasil (A1 ou token\n\
A3), registra os documentos num banco Firebird embarcado, envia a manifestação\n\
do destinatário e imprime DANFE e DACTE. Inclui o quenvar-cli, com as mesmas\n\
operações sem janela.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quenvar.example/")
# Bibliotecas ligadas: calculadas pelo dpkg-shlibdeps. O resto é carregado em tempo de execução:
# o driver QIBASE do Qt, o motor embarcado do Firebird, o proxy PKCS#11 do p11-kit, as traduções
# do Qt e as fontes dos relatórios.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-ibase, firebird3.0-server-core, p11-kit, p11-kit-modules, qt6-translations-l10n, fonts-liberation, adduser")
# O instalador dos esquemas baixa o pacote npm fixado e confere o sha512 com o openssl.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "npm, openssl")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "opensc")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
