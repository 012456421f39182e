# What the per-target toolchain files share: Debian's cross compiler for
# CROSS_TRIPLET, the target's libraries from a sysroot extracted from the
# Debian archive (tools/cross-test.sh makes it), and qemu-user to run what is
# built, so that CTest and test discovery run the target's binaries here.
#
# The including file sets CROSS_TARGET (the sysroot's name), CROSS_TRIPLET,
# CROSS_PROCESSOR, CROSS_QEMU (qemu-user's binary) and CROSS_QEMU_FLAGS.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLET})

if(NOT CMAKE_SYSROOT)
  get_filename_component(CMAKE_SYSROOT
    "${CMAKE_CURRENT_LIST_DIR}/../../build-sysroots/${CROSS_TARGET}" ABSOLUTE)
endif()
if(NOT EXISTS "${CMAKE_SYSROOT}/usr/include")
  message(FATAL_ERROR "No ${CROSS_TARGET} sysroot at ${CMAKE_SYSROOT}: "
    "tools/cross-test.sh ${CROSS_TARGET} prepares it")
endif()

# Libraries, headers and CMake packages come from the target's sysroot only;
# programs run during the build are the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(CROSS_QEMU_PROGRAM ${CROSS_QEMU} REQUIRED)
# -L points the emulator at the sysroot's loader and libraries, so the
# loader, libc and libstdc++ a test runs with are the ones it was linked
# against.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CROSS_QEMU_PROGRAM} -L ${CMAKE_SYSROOT} ${CROSS_QEMU_FLAGS})
