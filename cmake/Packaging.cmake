# What an installed system holds, and the Debian packages CPack makes of it
# (make package, tools/build-packages.sh). Paths come from
# cmake/InstallLayout.cmake; packages are meant for the prefix /usr.
#
#   vatu-korm1-plugin   the plug-in, for the build's architecture
#   zevo-host-headers   the host's contract headers (architecture all)
#   zevo-standin-host   zevo-host, bacnet-sim and the stand-in host library,
#                       their man pages, zevo-host.service and its
#                       configuration /etc/zevo/host.json
#
# A cross build packages the plug-in and the stand-in host, which runs on
# the field device itself as a service; the headers are for every
# architecture and come from the native build.

install(TARGETS vatu_korm1
  LIBRARY DESTINATION ${ZEVO_PLUGIN_INSTALL_DIR} COMPONENT plugin)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/
  DESTINATION ${ZEVO_HEADER_INSTALL_DIR}/host COMPONENT headers
  FILES_MATCHING PATTERN "*.h")

install(TARGETS zevo-host bacnet-sim
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT standin)
install(TARGETS zevo_standin
  LIBRARY DESTINATION ${ZEVO_PRIVATE_LIBRARY_INSTALL_DIR} COMPONENT standin)
# zevo-host.1.gz, zevo-host-COMMAND.1.gz, bacnet-sim.1.gz (cmake/ManPages.cmake).
install(DIRECTORY ${ZEVO_MAN_PAGE_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT standin)
# zevo-host.json.5.gz, the configuration file's reference.
install(FILES ${ZEVO_CONFIG_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT standin)
# zevo-host finds its library from its own directory, as the plug-in
# directory is found, so that the prefix may move.
file(RELATIVE_PATH private_library_directory_from_bin
  ${CMAKE_INSTALL_FULL_BINDIR} ${ZEVO_PRIVATE_LIBRARY_INSTALL_FULL_DIR})
set_target_properties(zevo-host PROPERTIES
  INSTALL_RPATH "$ORIGIN/${private_library_directory_from_bin}")

if(CMAKE_CROSSCOMPILING)
  set(CPACK_COMPONENTS_ALL plugin standin)
else()
  set(CPACK_COMPONENTS_ALL plugin headers standin)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "vatu_korm1 maintainers <maintainers@vatu-korm1.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})

# The Debian architecture of the compiler's target, not of this machine.
# dpkg-architecture comes with dpkg-dev, which only packaging needs
# (tools/build-packages.sh installs it); without it CPack takes this
# machine's architecture, which is right for a native build.
find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
if(DPKG_ARCHITECTURE_PROGRAM)
  execute_process(
    COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE zevo_debian_architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${zevo_debian_architecture})
endif()

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME vatu-korm1-plugin)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION
  "BACnet/IP device plug-in vatu_korm1 for the Zevo monitoring host
Each device polls 19 binary and 4 analog inputs of one piece of BACnet/IP
equipment, posts a 46-byte record to the host after every complete pass and
runs the host's threshold checks. The host loads it from
${ZEVO_PLUGIN_INSTALL_FULL_DIR}.")

set(CPACK_DEBIAN_HEADERS_PACKAGE_NAME zevo-host-headers)
set(CPACK_DEBIAN_HEADERS_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HEADERS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_HEADERS_PACKAGE_DEPENDS "libboost-dev (>= 1.74), libjsoncpp-dev")
set(CPACK_COMPONENT_HEADERS_DESCRIPTION
  "Contract headers of the Zevo monitoring host for device plug-ins
The classes and services a device plug-in builds on, included as
host/NAME.h with ${ZEVO_HEADER_INSTALL_FULL_DIR} on the include path.")

set(CPACK_DEBIAN_STANDIN_PACKAGE_NAME zevo-standin-host)
set(CPACK_DEBIAN_STANDIN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_STANDIN_PACKAGE_RECOMMENDS vatu-korm1-plugin)
# The live view serves Debian's copy of its chart library, read at start,
# rather than a copy of its own: security fixes reach it with the package.
set(CPACK_DEBIAN_STANDIN_PACKAGE_DEPENDS "libjs-dygraphs")
set(CPACK_COMPONENT_STANDIN_DESCRIPTION
  "Stand-in Zevo host to run device plug-ins, with a BACnet/IP simulator
zevo-host loads a device plug-in as the Zevo host does and runs its devices
against BACnet/IP equipment, writing their records, alarm calls and history.
bacnet-sim plays the equipment. zevo-host --demo polls a simulator with the
vatu_korm1 plug-in. zevo-host.service runs zevo-host on the devices of
/etc/zevo/host.json, its history in /var/lib/zevo-host.")
# The example configuration is the user's to edit: an upgrade keeps their
# version.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/standin/conffiles "${ZEVO_SYSCONF_INSTALL_FULL_DIR}/host.json\n")
set(CPACK_DEBIAN_STANDIN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/standin/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# dpkg-shlibdeps reads this machine's package database, which holds no
# libraries of another architecture: a cross build states the libraries
# its code links, each at the version of the newest symbol version it
# needs (readelf -V: GLIBC_2.34, GCC_3.5; GLIBCXX_3.4.29 of GCC 11 for the
# plug-in, GLIBCXX_3.4.30 of GCC 12 for zevo-host; LIBSYSTEMD_209 of
# sd_notify) or, for
# a library without symbol versions, the version of Debian 12.
# tests/package/check-packages.sh checks each linked library's package is
# named.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libjsoncpp25 (>= 1.9.5), libstdc++6 (>= 11)")
  set(CPACK_DEBIAN_STANDIN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libjsoncpp25 (>= 1.9.5), libsqlite3-0 (>= 3.40), libstdc++6 (>= 12), libboost-program-options1.74.0 (>= 1.74.0), libpq5 (>= 15), libsystemd0 (>= 209), ${CPACK_DEBIAN_STANDIN_PACKAGE_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${ZEVO_PRIVATE_LIBRARY_INSTALL_FULL_DIR})
endif()

# Every package carries the project's copyright, in the machine-readable
# format, and its changelog, gzipped as Debian keeps the changelog of a
# native package, where Debian's tools and its users look for them. The
# changelog's newest entry is the version the packages carry.
set(zevo_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zevo_changelog})
file(STRINGS ${zevo_changelog} zevo_changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "^[a-z0-9.+-]+ \\(([^)]*)\\)" zevo_changelog_entry "${zevo_changelog_head}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry, '${zevo_changelog_head}', "
    "is not of version ${PROJECT_VERSION}: add an entry for it")
endif()
set(zevo_packaged_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc INPUT_FILE ${zevo_changelog} OUTPUT_FILE ${zevo_packaged_changelog}
  COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN ITEMS plugin headers standin)
  string(TOUPPER ${component} component_upper)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${zevo_packaged_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()

include(CPack)
