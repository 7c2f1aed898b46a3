# What a program is compiled with where a builder's flags and build type meet
# the project's: configures the programs in BUILD_DIR with compiler
# CXX_COMPILER (or, with PREDEFINED given, a compiler that defines
# _FORTIFY_SOURCE=PREDEFINED by itself when optimising, as Ubuntu's does),
# build type BUILD_TYPE (Release), VARIABLE (CMAKE_CXX_FLAGS) set to FLAGS and
# ARGUMENTS (more configure options, "|" between them). Then, with the command
# the build gives it for grade-average's main.cpp, expects the compiler to
# compile it without a warning and to define each macro EXPECTED lists as
# NAME=VALUE (VALUE "none": not defined; "defined": defined, as anything).
# With LAZY_BINDING, the link command must have -z relro and no -z now; with
# REPROBED, the float probe must run once for each set of flags.
# The configure step, unless refused, must print no line with "Failed" or
# "Error" in it. With REFUSED given, expects the configure step to stop instead, its output
# matching that regular expression.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR BUILD_DIR CXX_COMPILER)
if(NOT BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()
if(NOT VARIABLE)
  set(VARIABLE CMAKE_CXX_FLAGS)
endif()
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
set(builder "${BUILD_TYPE} build, ${VARIABLE}=${FLAGS} ${arguments}")

file(REMOVE_RECURSE "${BUILD_DIR}")
file(MAKE_DIRECTORY "${BUILD_DIR}")
set(compiler "${CXX_COMPILER}")
if(PREDEFINED)
  set(compiler "${BUILD_DIR}/fortifying-c++")
  file(WRITE "${compiler}" "#!/bin/sh
case \" $* \" in
*' -O0 '*) ;;
*' -O'*) set -- -D_FORTIFY_SOURCE=${PREDEFINED} \"$@\" ;;
esac
exec '${CXX_COMPILER}' \"$@\"
")
  file(CHMOD "${compiler}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}/build" "-DCMAKE_CXX_COMPILER=${compiler}"
                        "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DBUILD_TESTING=OFF "-D${VARIABLE}=${FLAGS}" ${arguments}
                        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(DEFINED REFUSED)
  output_says(refused_as_expected "${output}" "${REFUSED}")
  if(NOT failed)
    message(FATAL_ERROR "${builder}: the configure step went through")
  elseif(NOT refused_as_expected)
    message(FATAL_ERROR "${builder}: the configure step stopped, but not saying \"${REFUSED}\":\n${output}")
  endif()
  message(STATUS "${builder}: refused")
  file(REMOVE_RECURSE "${BUILD_DIR}")
  return()
endif()
if(failed)
  message(FATAL_ERROR "${builder}: the configure step failed:\n${output}")
endif()
# A configure step that goes through prints no line that reads as a failure
# (a check's own "- Failed", say).
string(REGEX MATCHALL "[^\n]*(Failed|Error)[^\n]*" alarming "${output}")
if(alarming)
  list(JOIN alarming "\n" alarming)
  message(FATAL_ERROR "${builder}: the configure step went through, printing\n${alarming}\nin\n${output}")
endif()

file(READ "${BUILD_DIR}/build/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  if(file MATCHES "/grade-average/main\\.cpp$")
    string(JSON command GET "${commands}" ${index} command)
    string(JSON directory GET "${commands}" ${index} directory)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "no compile command for grade-average/main.cpp")
endif()
separate_arguments(arguments UNIX_COMMAND "${command}")

# The compile itself, as the build runs it: a warning would be an error under
# WARNINGS_AS_ERRORS (a macro defined twice, a result left unused).
list(FIND arguments -o output_option)
math(EXPR object_option "${output_option} + 1")
list(GET arguments ${object_option} object)
cmake_path(ABSOLUTE_PATH object BASE_DIRECTORY "${directory}")
cmake_path(GET object PARENT_PATH object_folder)
file(MAKE_DIRECTORY "${object_folder}")
execute_process(COMMAND ${arguments} WORKING_DIRECTORY "${directory}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE diagnostics ERROR_VARIABLE diagnostics)
if(failed OR NOT diagnostics STREQUAL "")
  message(FATAL_ERROR "${builder}: grade-average/main.cpp does not compile cleanly:\n${command}\n${diagnostics}")
endif()

# The same command, its object file left out, for the macros it defines.
list(REMOVE_AT arguments ${output_option})
list(REMOVE_AT arguments ${output_option})
list(TRANSFORM arguments REPLACE "^-c$" "-E")
execute_process(COMMAND ${arguments} -dM WORKING_DIRECTORY "${directory}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE macros ERROR_VARIABLE diagnostics)
if(failed)
  message(FATAL_ERROR "${arguments} -dM failed:\n${diagnostics}")
endif()
# With LAZY_BINDING, the link command the build gives grade-average, the
# builder's own link flags taken out, has read-only relocations (-z relro)
# and no immediate binding (-z now), which the project leaves out for the
# cost of a run.
if(LAZY_BINDING)
  if(EXISTS "${BUILD_DIR}/build/CMakeFiles/grade-average.dir/link.txt")
    file(READ "${BUILD_DIR}/build/CMakeFiles/grade-average.dir/link.txt" link)
  elseif(EXISTS "${BUILD_DIR}/build/build.ninja")
    file(READ "${BUILD_DIR}/build/build.ninja" ninja)
    string(REGEX MATCH "\nbuild grade-average: [^\n]*\n(  [^\n]*\n)*" link "${ninja}")
  else()
    message(FATAL_ERROR "not known where this generator writes the link command: ${BUILD_DIR}/build")
  endif()
  string(TOUPPER "${BUILD_TYPE}" upper)
  foreach(flags CMAKE_EXE_LINKER_FLAGS CMAKE_EXE_LINKER_FLAGS_${upper})
    file(STRINGS "${BUILD_DIR}/build/CMakeCache.txt" builders REGEX "^${flags}:")
    string(REGEX REPLACE "^[^=]*=" "" builders "${builders}")
    if(NOT builders STREQUAL "")
      string(REPLACE "${builders}" "" link "${link}")
    endif()
  endforeach()
  if(NOT link MATCHES "-z,?relro")
    message(FATAL_ERROR "${builder}: grade-average is linked without -z relro:\n${link}")
  elseif(link MATCHES "-z,?now|BIND_NOW")
    message(FATAL_ERROR "${builder}: grade-average is linked with immediate binding (-z now):\n${link}")
  endif()
  message(STATUS "${builder}: linked with -z relro, binding lazily")
endif()

foreach(expected IN LISTS EXPECTED)
  string(REGEX MATCH "^([^=]+)=(.*)$" expected "${expected}")
  set(name "${CMAKE_MATCH_1}")
  set(value "${CMAKE_MATCH_2}")
  if(macros MATCHES "#define ${name} ([^\n]*)")
    set(found "${CMAKE_MATCH_1}")
  else()
    set(found none)
  endif()
  if(value STREQUAL "defined" AND NOT found STREQUAL "none")
    set(value "${found}")
  endif()
  if(NOT found STREQUAL value)
    message(FATAL_ERROR "${builder}: ${name} is ${found}, not ${value}:\n${command}")
  endif()
  message(STATUS "${builder}: ${name} is ${found}")
endforeach()
# With REPROBED, the float probe runs once for each set of flags: configured
# again as it is, the build runs it no more; with a flag more, it runs again.
if(REPROBED)
  foreach(again "as it is;" "with -g1 more;-DCMAKE_CXX_FLAGS=${FLAGS} -g1")
    list(POP_FRONT again how)
    execute_process(COMMAND "${CMAKE_COMMAND}" ${again} "${BUILD_DIR}/build"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    output_says(probed "${output}" "Float results: exact")
    if(failed)
      message(FATAL_ERROR "${builder}: configured again ${how}, the configure step failed:\n${output}")
    elseif(how STREQUAL "as it is" AND probed)
      message(FATAL_ERROR "${builder}: configured again as it is, the float probe ran again:\n${output}")
    elseif(NOT how STREQUAL "as it is" AND NOT probed)
      message(FATAL_ERROR "${builder}: configured again ${how}, the float probe did not run:\n${output}")
    endif()
  endforeach()
  message(STATUS "${builder}: the float probe ran once, and again for a flag more")
endif()
file(REMOVE_RECURSE "${BUILD_DIR}")
