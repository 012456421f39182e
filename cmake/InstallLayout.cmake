# Where an installed system keeps the pieces (make package, cmake --install).
# With the prefix /usr, GNUInstallDirs puts libraries in the Debian
# multiarch directory, lib/<triplet>, so packages for several architectures
# install side by side. It does so for native builds only: a cross build
# for Debian is given the target's directory here.
if(CMAKE_CROSSCOMPILING AND CMAKE_INSTALL_PREFIX STREQUAL "/usr"
   AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)

# A host loads its device plug-ins from here.
set(ZEVO_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zevo/plugins)
# The stand-in host's own library: only its programs link it, so it stays
# out of the shared library path.
set(ZEVO_PRIVATE_LIBRARY_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zevo)
# The host's contract headers, included as "host/...".
set(ZEVO_HEADER_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/zevo)

# The stand-in host's service: its unit where systemd looks for a
# package's units, its configuration under /etc/zevo (with the prefix /usr;
# GNUInstallDirs gives an absolute path), its documentation under the
# package's own name.
set(ZEVO_SYSTEMD_UNIT_INSTALL_DIR lib/systemd/system)
set(ZEVO_SYSCONF_INSTALL_FULL_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/zevo)
set(ZEVO_STANDIN_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zevo-standin-host)

foreach(dir PLUGIN PRIVATE_LIBRARY HEADER STANDIN_DOC)
  set(ZEVO_${dir}_INSTALL_FULL_DIR ${CMAKE_INSTALL_PREFIX}/${ZEVO_${dir}_INSTALL_DIR})
endforeach()
