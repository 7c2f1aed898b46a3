# As x86_64-linux-musl.cmake, linked statically as a position-independent
# executable (static PIE): the programs need no library and no loader on the
# machine, for any Linux on 64-bit x86, and keep the address randomisation.
include(${CMAKE_CURRENT_LIST_DIR}/x86_64-linux-musl.cmake)
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -static-pie")
