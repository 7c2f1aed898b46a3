# Shared by the Linux cross toolchain files: Debian's cross compiler for
# CROSS_TRIPLET, its sysroot, and qemu-user (qemu-CROSS_QEMU_CPU, with the
# options CROSS_QEMU_OPTIONS, if any) to run what it builds. There is no
# binfmt_misc to count on, so every program built for the target (the programs,
# the tests, the compiler checks of configure) runs through the emulator, with
# the sysroot standing in for the target's root.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

set(CROSS_SYSROOT /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's libraries come first for the target's loader (as /lib, which
# the emulator maps into the sysroot): once Debian's multiarch libc of the
# target is installed as well (libc6:arm64, which dpkg-shlibdeps reads), the
# build machine's ld.so.cache lists it, and a loader of one version would load
# the libc of another.
find_program(CROSS_QEMU qemu-${CROSS_QEMU_CPU})
if(CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU} ${CROSS_QEMU_OPTIONS} -L ${CROSS_SYSROOT} -E LD_LIBRARY_PATH=/lib)
endif()
