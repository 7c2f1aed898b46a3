# Builds the programs for 64-bit x86 Linux with musl instead of glibc (as on
# Alpine), with Clang and Debian's musl-dev (headers in
# /usr/include/x86_64-linux-musl, libraries and start files in
# /usr/lib/x86_64-linux-musl); they run here, so this is no cross build.
# The C++ headers are libc++'s (libstdc++'s want glibc), told they sit on
# musl. The programs call nothing of a C++ library, so none is linked, and
# Debian has no libc++ for musl: only libc. Compiler-rt gives the start files
# and built-ins, which GCC's libgcc would otherwise, built for glibc.
# The programs alone: the tests need a C++ library, so they stay glibc
# programs that drive these (PROGRAMS_TOOLCHAIN_FILE in tests/CMakeLists.txt).
# Linked with musl's libc.so and loader; x86_64-linux-musl-static.cmake links
# statically.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-musl)
set(MUSL_INCLUDE_DIR /usr/include/x86_64-linux-musl)
set(MUSL_LIBRARY_DIR /usr/lib/x86_64-linux-musl)
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -isystem /usr/include/c++/v1 -isystem ${MUSL_INCLUDE_DIR} -D_LIBCPP_HAS_MUSL_LIBC")
# musl's start files and libraries before any of the system's glibc; the
# compile flags above, which CMake also passes to the link, are unused there.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wno-unused-command-line-argument -nostdlib++ -rtlib=compiler-rt -unwindlib=none -B${MUSL_LIBRARY_DIR} -L${MUSL_LIBRARY_DIR}")
