# What the configure step reads beside the CMake files makes the build
# configure again when it changes: in BUILD_DIR's generated build system
# (Unix Makefiles or Ninja), NEWS.md (the version's date, the Debian
# changelog) and every manual page and part of SOURCE_DIR's man/, in each
# language, are among the files the build system is regenerated from.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR BUILD_DIR)

if(EXISTS "${BUILD_DIR}/CMakeFiles/Makefile.cmake")
  file(READ "${BUILD_DIR}/CMakeFiles/Makefile.cmake" generated)
  string(REGEX MATCH "set[(]CMAKE_MAKEFILE_DEPENDS[^)]*[)]" depends "${generated}")
elseif(EXISTS "${BUILD_DIR}/build.ninja")
  file(READ "${BUILD_DIR}/build.ninja" generated)
  string(REGEX MATCH "\nbuild build[.]ninja[^\n]*: RERUN_CMAKE[^\n]*" depends "${generated}")
else()
  message(FATAL_ERROR "not known where this generator lists what the build is regenerated from: ${BUILD_DIR}")
endif()
if(depends STREQUAL "")
  message(FATAL_ERROR "no list of what the build is regenerated from in ${BUILD_DIR}")
endif()
# A path written with "//" is the same file.
string(REGEX REPLACE "/+" "/" depends "${depends}")

file(GLOB_RECURSE read RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/man/*.1.in" "${SOURCE_DIR}/man/*.man")
list(LENGTH read pages_and_parts)
if(pages_and_parts LESS 4)
  message(FATAL_ERROR "the manual pages and their parts are not in ${SOURCE_DIR}/man")
endif()
set(missing "")
foreach(file NEWS.md ${read})
  string(FIND "${depends}" "${SOURCE_DIR}/${file}" at)
  if(at EQUAL -1)
    string(APPEND missing "\n  ${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "editing these does not configure the build again:${missing}")
endif()
