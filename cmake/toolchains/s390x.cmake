# A big-endian 64-bit target: the plug-in's records and wire formats must
# come out byte for byte as on the little-endian field target.
set(CROSS_TARGET s390x)
set(CROSS_TRIPLET s390x-linux-gnu)
set(CROSS_PROCESSOR s390x)
set(CROSS_QEMU qemu-s390x)
set(CROSS_QEMU_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
