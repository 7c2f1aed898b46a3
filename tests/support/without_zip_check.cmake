# A zip made where zip (Info-ZIP) is not installed: runs SCRIPT, the step that
# makes each package again after CPack, on a zip CPack has made in WORK_DIR,
# with no zip to use, and expects it to stop with a message naming zip and to
# leave no package behind for CPack to copy out.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SCRIPT WORK_DIR)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/staged/package")
file(WRITE "${WORK_DIR}/staged/package/README.txt" "read me\n")
set(package "${WORK_DIR}/package.zip")
file(WRITE "${package}" "CPack's own zip\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DCPACK_PACKAGE_FILES=${package}"
                        "-DCPACK_TEMPORARY_DIRECTORY=${WORK_DIR}/staged/package" -Drelease_zip= -P "${SCRIPT}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
output_says(names_zip "${output}" "needs zip [(]Info-ZIP[)], not found")
if(NOT failed)
  message(FATAL_ERROR "without zip, the zip was made:\n${output}")
elseif(NOT names_zip)
  message(FATAL_ERROR "without zip, it stopped without naming zip:\n${output}")
elseif(EXISTS "${package}")
  message(FATAL_ERROR "without zip, it stopped, but left ${package} for CPack to copy out")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
