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
