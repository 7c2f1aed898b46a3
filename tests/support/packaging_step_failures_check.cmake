# A step of the packaging scripts that fails stops the packaging, saying
# which, and leaves no package for CPack to copy out: each case runs SCRIPT
# (release_staging.cmake or repack_reproducibly.cmake, as CPack runs them) on
# files staged in WORK_DIR as CPack stages them, with one tool that fails
# (false) in place of its own, and expects the run to fail with the message
# MESSAGE.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(PACKAGING_DIR WORK_DIR)
find_program(FALSE_COMMAND false REQUIRED)
find_program(GZIP_COMMAND gzip)

# Each case: its name, the script, the generator or the package's suffix, the
# tool that fails and the message.
set(cases
  "chmod|release_staging.cmake|DEB|release_chmod|could not set the modes of"
  "touch|release_staging.cmake|DEB|release_touch|could not set the times of the staged files"
  "dpkg_deb|repack_reproducibly.cmake|.deb|release_dpkg_deb|again [(]dpkg-deb: "
  "tar|repack_reproducibly.cmake|.tar.gz|release_tar|again [(]tar and gzip: ")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(POP_FRONT case name script kind tool message)
  set(work "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${work}")
  set(staged "${work}/staged/package")
  file(WRITE "${staged}/bin/program" "a program\n")
  # What CPack leaves beside a .deb's tree.
  file(WRITE "${staged}/md5sums" "0  bin/program\n")
  file(WRITE "${staged}/control" "Package: demo\nVersion: 1\nInstalled-Size: 1\nDescription: demo\n")
  file(WRITE "${staged}/debian-binary" "2.0\n")
  file(WRITE "${staged}/control.tar.gz" "")
  file(WRITE "${staged}/data.tar.gz" "")
  set(package "${work}/package${kind}")
  file(WRITE "${package}" "CPack's own package\n")
  set(tools -Drelease_chmod= -Drelease_touch= -Drelease_tar= -Drelease_gzip=${GZIP_COMMAND} -Drelease_dpkg_deb=)
  list(FILTER tools EXCLUDE REGEX "^-D${tool}=")
  list(APPEND tools "-D${tool}=${FALSE_COMMAND}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DCPACK_GENERATOR=${kind} "-DCPACK_PACKAGE_FILES=${package}"
                          "-DCPACK_TEMPORARY_DIRECTORY=${staged}" ${tools} -P "${PACKAGING_DIR}/${script}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages.
  string(REGEX REPLACE "[ \n]+" " " text "${output}")
  if(NOT failed)
    message(FATAL_ERROR "${name}: with ${tool} failing, ${script} went through:\n${output}")
  elseif(NOT text MATCHES "${message}")
    message(FATAL_ERROR "${name}: with ${tool} failing, ${script} stopped without saying \"${message}\":\n${output}")
  elseif(script STREQUAL "repack_reproducibly.cmake" AND EXISTS "${package}")
    message(FATAL_ERROR "${name}: with ${tool} failing, ${script} stopped, but left ${package} for CPack to copy out")
  endif()
  message(STATUS "${name}: stopped, saying so")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
