# A build with float flags that change the figures must stop, at the configure
# step or in the build, with a message that says why: configures and builds the
# programs in BUILD_DIR with VALUE given to the cache variable VARIABLE
# (CMAKE_CXX_FLAGS unless said), compiler CXX_COMPILER or TOOLCHAIN_FILE, and
# build type BUILD_TYPE (Release unless said), and expects the output of the
# step that fails to match EXPECTED; an empty EXPECTED, a flag that changes no
# figure here, expects the float results checked and the build to go through.
foreach(variable SOURCE_DIR BUILD_DIR VALUE EXPECTED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()
if(NOT DEFINED VARIABLE)
  set(VARIABLE CMAKE_CXX_FLAGS)
endif()
if(NOT DEFINED BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()
if(TOOLCHAIN_FILE)
  set(compiler "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
else()
  set(compiler "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
endif()

file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "${compiler}"
                        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_TESTING=OFF "-D${VARIABLE}=${VALUE}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(step "configure step")
set(configure_output "${output}")
if(NOT failed)
  set(step build)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target grade-average
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
endif()
if(EXPECTED STREQUAL "")
  if(failed)
    message(FATAL_ERROR "${VARIABLE}=${VALUE}, which changes no figure here: the ${step} failed:\n${output}")
  elseif(NOT configure_output MATCHES "Float results: exact")
    message(FATAL_ERROR "${VARIABLE}=${VALUE}: built, but the float results were not checked:\n${configure_output}")
  endif()
  message(STATUS "${VARIABLE}=${VALUE}: accepted, its float results exact")
  file(REMOVE_RECURSE "${BUILD_DIR}")
  return()
endif()
if(NOT failed)
  message(FATAL_ERROR "${VARIABLE}=${VALUE}: configured and built; the figures may not be the programs' own")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "${VARIABLE}=${VALUE}: the ${step} failed, but not with \"${EXPECTED}\":\n${output}")
endif()
message(STATUS "${VARIABLE}=${VALUE}: refused at the ${step}")
file(REMOVE_RECURSE "${BUILD_DIR}")
