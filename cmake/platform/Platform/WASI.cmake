# WASI, which CMake 3.25 does not know: programs are WebAssembly modules, with
# no shared libraries (cmake/wasm32-wasi.cmake points CMake here).
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
