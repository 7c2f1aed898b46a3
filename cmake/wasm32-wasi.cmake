# WebAssembly for WASI with Debian's clang, wasi-libc and libc++'s headers
# (wasi-libc, libc++-14-dev-wasm32, libclang-rt-14-dev-wasm32). The programs'
# and the configure step's probes run under node's WASI (web/wasi-run.mjs).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/platform)
# No C++ exceptions in WASI; the programs throw none.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../web/wasi-run.mjs)
endif()
set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
