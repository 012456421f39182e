# The plug-in's field target: 32-bit ARM, hard-float, little-endian.
set(CROSS_TARGET armhf)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_PROCESSOR arm)
set(CROSS_QEMU qemu-arm)
# The field devices' core. qemu-arm's default CPU is its most capable one,
# which would run instructions the field devices do not have.
set(CROSS_QEMU_FLAGS -cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
