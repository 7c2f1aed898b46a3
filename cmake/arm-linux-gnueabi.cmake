# Cross-compiles for 32-bit ARM with software floating point (armel), Linux, with Debian's
# arm-linux-gnueabi compilers (g++-arm-linux-gnueabi); runs the results under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CROSS_TRIPLET arm-linux-gnueabi)
set(CROSS_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
