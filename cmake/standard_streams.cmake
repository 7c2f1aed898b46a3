# Which of the ways console/posix/standard_streams.cpp describes this build
# takes, found by what its C library and linker allow, not by their names:
# stdout assigned, where it may be (nothing is added here), or else the calls
# below wrapped (-Wl,--wrap), where the C library has fopencookie and the
# linker wraps: CONSOLE_STREAMS_BY_WRAPPING, for `target` and whatever links it.
function(choose_standard_streams target)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <cstdio>
    int main() { stdout = stdin; return 0; }]] CONSOLE_STDOUT_ASSIGNABLE)
  if(CONSOLE_STDOUT_ASSIGNABLE)
    return()
  endif()
  # The calls standard_streams.cpp wraps; its comment there says why these.
  set(wrapped printf vprintf puts putchar fputs fputc putc fwrite fflush scanf vscanf)
  list(TRANSFORM wrapped PREPEND -Wl,--wrap= OUTPUT_VARIABLE wrap_options)
  # One call wrapped is enough to know: a static link would want them all,
  # the C library's own calls of one another included.
  set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,--wrap=puts)
  check_cxx_source_compiles([[
    #include <cstdio>
    extern "C" int __real_puts(const char *text);
    extern "C" int __wrap_puts(const char *text) { return __real_puts(text); }
    int main()
    {
        cookie_io_functions_t functions{};
        return fopencookie(nullptr, "w", functions) != nullptr ? 0 : puts("");
    }]] CONSOLE_STREAMS_WRAPPABLE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(CONSOLE_STREAMS_WRAPPABLE)
    message(STATUS "Console streams: stdout cannot be assigned; fopencookie's, by wrapping stdio's calls at the link")
    target_compile_definitions(${target} PRIVATE CONSOLE_STREAMS_BY_WRAPPING)
    target_link_options(${target} PUBLIC ${wrap_options})
  else()
    message(STATUS "Console streams: stdout cannot be assigned, nor stdio's calls wrapped: stdio's own")
  endif()
endfunction()
