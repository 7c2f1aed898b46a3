# The level of _FORTIFY_SOURCE a program is compiled with: configures a Release
# build of the programs in BUILD_DIR with CMAKE_CXX_FLAGS=FLAGS and compiler
# CXX_COMPILER (or, with PREDEFINED given, a compiler that defines
# _FORTIFY_SOURCE=PREDEFINED by itself when optimising, as Ubuntu's does), asks
# that compiler, with the command the build gives it for grade-average's
# main.cpp, which macros it defines, and expects the level EXPECTED ("none":
# not defined).
foreach(variable SOURCE_DIR BUILD_DIR CXX_COMPILER EXPECTED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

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
                        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=${FLAGS}"
                        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "the configure step failed:\n${output}")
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

# The same command, its object file left out, for the macros it defines.
separate_arguments(arguments UNIX_COMMAND "${command}")
list(FIND arguments -o output_option)
list(REMOVE_AT arguments ${output_option})
list(REMOVE_AT arguments ${output_option})
list(TRANSFORM arguments REPLACE "^-c$" "-E")
execute_process(COMMAND ${arguments} -dM WORKING_DIRECTORY "${directory}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE macros ERROR_VARIABLE diagnostics)
if(failed)
  message(FATAL_ERROR "${arguments} -dM failed:\n${diagnostics}")
endif()
if(macros MATCHES "#define _FORTIFY_SOURCE ([^\n]*)")
  set(level "${CMAKE_MATCH_1}")
else()
  set(level none)
endif()
if(NOT level STREQUAL EXPECTED)
  message(FATAL_ERROR "CMAKE_CXX_FLAGS=${FLAGS}: _FORTIFY_SOURCE is ${level}, not ${EXPECTED}:\n${command}")
endif()
message(STATUS "CMAKE_CXX_FLAGS=${FLAGS}: _FORTIFY_SOURCE is ${level}")
file(REMOVE_RECURSE "${BUILD_DIR}")
