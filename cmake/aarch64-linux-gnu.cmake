# Cross-compiles for 64-bit ARM (arm64), Linux, with Debian's aarch64-linux-gnu compilers
# (g++-aarch64-linux-gnu); runs the results under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CROSS_TRIPLET aarch64-linux-gnu)
set(CROSS_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
