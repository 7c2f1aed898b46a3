# Cross-compiles for 64-bit POWER, little-endian (ppc64el), Linux, with Debian's powerpc64le-linux-gnu
# compilers (g++-powerpc64le-linux-gnu); runs the results under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CROSS_TRIPLET powerpc64le-linux-gnu)
set(CROSS_QEMU_CPU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
