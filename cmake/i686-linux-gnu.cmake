# Cross-compiles for 32-bit x86 (i386), Linux, with Debian's i686-linux-gnu compilers
# (g++-i686-linux-gnu); runs the results under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_TRIPLET i686-linux-gnu)
set(CROSS_QEMU_CPU i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
