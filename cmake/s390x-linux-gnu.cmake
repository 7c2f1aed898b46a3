# Cross-compiles for 64-bit IBM Z (s390x, big-endian), Linux, with Debian's s390x-linux-gnu compilers
# (g++-s390x-linux-gnu); runs the results under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CROSS_TRIPLET s390x-linux-gnu)
set(CROSS_QEMU_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
