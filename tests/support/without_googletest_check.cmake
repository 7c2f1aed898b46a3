# A build that asks for the tests where GoogleTest is not to be found
# (CMAKE_DISABLE_FIND_PACKAGE_GTest): configures the sources in BUILD_DIR with
# the compiler the configure option COMPILER_SETTING chooses, in the
# environment ENVIRONMENT (one NAME=VALUE, or none; no other DEB_BUILD_OPTIONS
# or DEB_BUILD_PROFILES), and expects the configure step's output to match
# EXPECTED: configured with its tests listed as skipped ("tests skipped: ..."),
# or stopped with its message.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR BUILD_DIR COMPILER_SETTING EXPECTED)

file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=DEB_BUILD_OPTIONS --unset=DEB_BUILD_PROFILES ${ENVIRONMENT}
          "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "${COMPILER_SETTING}" -DBUILD_TESTING=ON
          -DWINDOWS_SUITE=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
output_says(as_expected "${output}" "${EXPECTED}")
if(NOT as_expected)
  message(FATAL_ERROR "configured with \"${ENVIRONMENT}\", without \"${EXPECTED}\":\n${output}")
endif()
if(EXPECTED MATCHES "^tests skipped")
  if(failed)
    message(FATAL_ERROR "with \"${ENVIRONMENT}\", the configure step failed:\n${output}")
  endif()
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${BUILD_DIR}" -N OUTPUT_VARIABLE listed)
  if(NOT listed MATCHES "Total Tests: 1\n")
    message(FATAL_ERROR "with \"${ENVIRONMENT}\", more than the one skipped test:\n${listed}")
  endif()
elseif(NOT failed)
  message(FATAL_ERROR "with \"${ENVIRONMENT}\", configured without GoogleTest:\n${output}")
endif()
message(STATUS "with \"${ENVIRONMENT}\": ${EXPECTED}")
file(REMOVE_RECURSE "${BUILD_DIR}")
