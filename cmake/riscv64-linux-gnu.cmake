# Cross-compiles for 64-bit RISC-V (riscv64), Linux, with Debian's riscv64-linux-gnu compilers
# (g++-riscv64-linux-gnu); runs the results under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CROSS_TRIPLET riscv64-linux-gnu)
set(CROSS_QEMU_CPU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
