# Makes the packages the package tests look at: a release build of the project
# in BUILD_DIR, with the compiler of the build that runs the tests (and its
# TOOLCHAIN_FILE, if any), packaged by CPack into PACKAGE_DIR.
foreach(variable SOURCE_DIR BUILD_DIR PACKAGE_DIR CXX_COMPILER CPACK_COMMAND)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()
file(REMOVE_RECURSE "${PACKAGE_DIR}")
if(TOOLCHAIN_FILE)
  set(compiler "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
else()
  set(compiler "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -DCMAKE_BUILD_TYPE=Release
                        -DBUILD_TESTING=OFF "${compiler}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring the release build failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 4 RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the release build failed")
endif()
execute_process(COMMAND "${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${PACKAGE_DIR}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cpack failed")
endif()
