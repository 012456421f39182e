# The man pages of zevo-host, of each of its commands and of bacnet-sim,
# made at build time by help2man from the programs' own --help
# (tools/make-man-pages.sh) and installed with them by the package. A
# cross build runs the programs under its emulator. With them, the
# configuration file's page.
find_program(HELP2MAN_PROGRAM help2man REQUIRED)
set(ZEVO_MAN_PAGE_DIR ${CMAKE_BINARY_DIR}/man)
# Each page's FILES, EXIT STATUS and EXAMPLES, which help cannot give.
file(GLOB zevo_man_sections CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/standin/man/*.h2m)
# The commands' pages are made with these two, from zevo-host's own list.
add_custom_command(
  OUTPUT ${ZEVO_MAN_PAGE_DIR}/zevo-host.1.gz ${ZEVO_MAN_PAGE_DIR}/bacnet-sim.1.gz
  COMMAND ${PROJECT_SOURCE_DIR}/tools/make-man-pages.sh ${ZEVO_MAN_PAGE_DIR}
    $<TARGET_FILE:zevo-host> $<TARGET_FILE:bacnet-sim> ${CMAKE_CROSSCOMPILING_EMULATOR}
  DEPENDS zevo-host bacnet-sim ${PROJECT_SOURCE_DIR}/tools/make-man-pages.sh ${zevo_man_sections}
  COMMENT "Man pages from the programs' --help"
  VERBATIM)

# zevo-host.json(5), the configuration file's reference, from the same
# source as the README's keys' tables (tools/make-config-reference.sh).
set(ZEVO_CONFIG_MAN_PAGE ${CMAKE_BINARY_DIR}/man5/zevo-host.json.5.gz)
add_custom_command(
  OUTPUT ${ZEVO_CONFIG_MAN_PAGE}
  COMMAND ${PROJECT_SOURCE_DIR}/tools/make-config-reference.sh man
    ${PROJECT_SOURCE_DIR}/standin/runner/config/host_config_keys.txt
    ${PROJECT_SOURCE_DIR}/standin/man/zevo-host.json.5.in ${PROJECT_VERSION} ${ZEVO_CONFIG_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-config-reference.sh
    ${PROJECT_SOURCE_DIR}/standin/runner/config/host_config_keys.txt
    ${PROJECT_SOURCE_DIR}/standin/man/zevo-host.json.5.in
  COMMENT "The configuration file's man page"
  VERBATIM)

add_custom_target(man_pages ALL
  DEPENDS ${ZEVO_MAN_PAGE_DIR}/zevo-host.1.gz ${ZEVO_MAN_PAGE_DIR}/bacnet-sim.1.gz ${ZEVO_CONFIG_MAN_PAGE})
