# The suites' one comparison of a message with the text expected
# (script_steps.cmake's output_says), against CMake's own wrapping: in WORK_DIR,
# a script stops with the float probe's message behind a flag of every length
# up to a line, so that CMake breaks the text expected at each of its
# words in turn, as a longer build path does; each must still say it, and a
# message that says something else must not.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(WORK_DIR)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(expected "the probe, built .* did not run on this machine")
set(script "${WORK_DIR}/stops.cmake")
file(WRITE "${script}" [[
string(REPEAT "x" ${LENGTH} flag)
message(FATAL_ERROR "Float results: the probe, built with CMAKE_CXX_FLAGS \"-ffile-prefix-map=/${flag}=.\", "
                    "did not run on this machine, so the flags are not checked.")
]])
set(wrapped_inside OFF)
foreach(length RANGE 0 79)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DLENGTH=${length} -P "${script}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(output MATCHES "did not\n|not run\n|run on\n|on this\n|this\n *machine")
    set(wrapped_inside ON)
  endif()
  output_says(says "${output}" "${expected}")
  if(NOT says)
    message(FATAL_ERROR "a flag of ${length} characters: the message is not found in\n${output}")
  endif()
  output_says(says "${output}" "did not start on this machine")
  if(says)
    message(FATAL_ERROR "a flag of ${length} characters: a text the message does not hold is found in\n${output}")
  endif()
endforeach()
if(NOT wrapped_inside)
  message(FATAL_ERROR "CMake broke the message at none of the words expected: the check shows nothing")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
