# The programs at a later standard than C++17, the one a user may choose with
# -DCMAKE_CXX_STANDARD: configures them alone in BUILD_DIR with compiler
# CXX_COMPILER at STANDARD (20, 23), warnings as errors, and builds them
# optimised, where the compilers warn the most. Expects every compile command
# to name that standard (GCC's and Clang's -std=, c++2b for 23 where the
# compiler still spells it so) and the build to pass: a warning stops it.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR BUILD_DIR CXX_COMPILER STANDARD)

file(REMOVE_RECURSE "${BUILD_DIR}")
expect_success("configuring at C++${STANDARD}"
  "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON "-DCMAKE_CXX_STANDARD=${STANDARD}"
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)

file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
if(count EQUAL 0)
  message(FATAL_ERROR "no compile command in ${BUILD_DIR}/compile_commands.json")
endif()
set(spellings "c\\+\\+${STANDARD}")
if(STANDARD STREQUAL "20")
  list(APPEND spellings "c\\+\\+2a")
elseif(STANDARD STREQUAL "23")
  list(APPEND spellings "c\\+\\+2b")
endif()
list(JOIN spellings "|" spelled)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON command GET "${commands}" ${index} command)
  if(NOT command MATCHES " -std=(${spelled}) ")
    message(FATAL_ERROR "not compiled at C++${STANDARD}:\n${command}")
  endif()
endforeach()

expect_success("building at C++${STANDARD} with warnings as errors"
  "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 2)
message(STATUS "C++${STANDARD}: ${count} files compiled without a warning")
file(REMOVE_RECURSE "${BUILD_DIR}")
