# Cross-compiles for 64-bit MIPS, little-endian (mips64el), Linux, with Debian's mips64el-linux-gnuabi64
# compilers (g++-mips64el-linux-gnuabi64); runs the results under qemu-mips64el as Debian's baseline
# CPU, MIPS64 release 2: qemu's default model ignores the floating-point unit's flush-to-zero bit.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(CROSS_TRIPLET mips64el-linux-gnuabi64)
set(CROSS_QEMU_CPU mips64el)
set(CROSS_QEMU_OPTIONS -cpu MIPS64R2-generic)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
