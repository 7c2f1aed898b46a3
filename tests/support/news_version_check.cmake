# A version NEWS.md does not have stops the configure step: copies into WORK_DIR
# what the configure step reads first (CMakeLists.txt, cmake/ and NEWS.md from
# SOURCE_DIR), with project()'s version VERSION instead, and expects the
# configure step to stop, naming NEWS.md's newest version (NEWEST) and VERSION.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR WORK_DIR VERSION NEWEST)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/source")
file(COPY "${SOURCE_DIR}/cmake" "${SOURCE_DIR}/NEWS.md" DESTINATION "${WORK_DIR}/source")
file(READ "${SOURCE_DIR}/CMakeLists.txt" text)
string(REGEX REPLACE "(\nproject\\([^)]* VERSION )[^ )]+" "\\1${VERSION}" changed "${text}")
if(changed STREQUAL text)
  message(FATAL_ERROR "no project() with a VERSION in ${SOURCE_DIR}/CMakeLists.txt")
endif()
file(WRITE "${WORK_DIR}/source/CMakeLists.txt" "${changed}")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK_DIR}/source" -B "${WORK_DIR}/build"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(expected "NEWS.md's newest section is ${NEWEST}, not this version, ${VERSION}")
output_says(as_expected "${output}" "CMakeLists.txt:[0-9]+ .*${expected}")
if(NOT failed)
  message(FATAL_ERROR "version ${VERSION}, which NEWS.md does not have: the configure step went through")
elseif(NOT as_expected)
  message(FATAL_ERROR "version ${VERSION}: the configure step did not stop saying \"${expected}\":\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
