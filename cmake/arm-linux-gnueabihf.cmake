# Cross-compiles for 32-bit ARM with hardware floating point (armhf), Linux,
# with Debian's arm-linux-gnueabihf compilers (g++-arm-linux-gnueabihf); runs
# the results under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
