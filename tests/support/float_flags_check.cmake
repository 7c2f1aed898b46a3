# The float flags' check at work, on a build of its own in BUILD_DIR: with
# VALUE given to the cache variable VARIABLE (CMAKE_CXX_FLAGS unless said),
# the compiler that the configure option COMPILER_SETTING chooses (a compiler,
# a toolchain file or an initial cache), build type BUILD_TYPE (Release unless
# said) and the configure options ARGUMENTS (separated by |), the programs are
# configured and built.
# - Flags that change the figures must stop the build, with a message that
#   says why: the output of the step that fails must match EXPECTED; with
#   REFUSED_AT=configure, that step must be the configure step.
# - With RECONFIGURED, the build is first configured without VALUE, then
#   configured again with it, as a builder changes an existing build.
# - With EXPECTED empty, the flags change no figure here: the float results
#   must be checked and the build must go through; and with DESCRIPTION_HAS,
#   the packages' description must hold that text (its line breaks aside).
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR BUILD_DIR COMPILER_SETTING VALUE)
if(NOT DEFINED VARIABLE)
  set(VARIABLE CMAKE_CXX_FLAGS)
endif()
if(NOT DEFINED BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()
set(compiler "${COMPILER_SETTING}")
string(REPLACE "|" ";" arguments "${ARGUMENTS}")

file(REMOVE_RECURSE "${BUILD_DIR}")
set(configure "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}")
if(RECONFIGURED)
  execute_process(COMMAND ${configure} "${compiler}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_TESTING=OFF ${arguments}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "without ${VARIABLE}=${VALUE}, the first configure step failed:\n${output}")
  endif()
  set(compiler "")
endif()
execute_process(COMMAND ${configure} ${compiler} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_TESTING=OFF ${arguments}
                        "-D${VARIABLE}=${VALUE}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(step "configure step")
set(configure_output "${output}")
if(NOT failed)
  set(step build)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target grade-average
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
output_says(checked "${configure_output}" "Float results: exact")
if(DEFINED EXPECTED AND NOT EXPECTED STREQUAL "")
  output_says(refused_as_expected "${output}" "${EXPECTED}")
endif()
if(NOT DEFINED EXPECTED OR EXPECTED STREQUAL "")
  if(failed)
    message(FATAL_ERROR "${VARIABLE}=${VALUE}, which changes no figure here: the ${step} failed:\n${output}")
  elseif(NOT checked)
    message(FATAL_ERROR "${VARIABLE}=${VALUE}: built, but the float results were not checked:\n${configure_output}")
  endif()
  if(DESCRIPTION_HAS)
    file(READ "${BUILD_DIR}/CPackConfig.cmake" package_config)
    string(REGEX REPLACE "[ \n]+" " " package_config "${package_config}")
    string(FIND "${package_config}" "${DESCRIPTION_HAS}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the packages' description (${BUILD_DIR}/CPackConfig.cmake) does not say \"${DESCRIPTION_HAS}\"")
    endif()
  endif()
  message(STATUS "${VARIABLE}=${VALUE}: accepted, its float results exact")
elseif(NOT failed)
  message(FATAL_ERROR "${VARIABLE}=${VALUE}: configured and built; the figures may not be the programs' own")
elseif(REFUSED_AT STREQUAL "configure" AND NOT step STREQUAL "configure step")
  message(FATAL_ERROR "${VARIABLE}=${VALUE}: configured, and refused only by the build:\n${output}")
elseif(NOT refused_as_expected)
  message(FATAL_ERROR "${VARIABLE}=${VALUE}: the ${step} failed, but not with \"${EXPECTED}\":\n${output}")
else()
  message(STATUS "${VARIABLE}=${VALUE}: refused at the ${step}")
endif()
file(REMOVE_RECURSE "${BUILD_DIR}")
