# What the scripts the tests run (cmake -P) share: the variables a script must
# be given, and a step that must succeed, its output shown when it does not.
function(require_variables)
  foreach(variable IN LISTS ARGN)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "${variable} not given")
    endif()
  endforeach()
endfunction()

function(expect_success what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
endfunction()

# Whether OUTPUT, what a step printed, says EXPECTED (a regular expression):
# the two compared with every run of spaces and line breaks made one space.
# CMake wraps a long message at a word and indents what follows, so that a
# longer flag or path moves the break to another word of the text expected.
function(output_says variable output expected)
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  string(REGEX REPLACE "[ \t\r\n]+" " " expected "${expected}")
  if(output MATCHES "${expected}")
    set(${variable} ON PARENT_SCOPE)
  else()
    set(${variable} OFF PARENT_SCOPE)
  endif()
endfunction()
