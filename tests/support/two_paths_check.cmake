# The programs built from two copies of the sources at paths of different
# lengths, each into a build folder of its own (one inside its copy, one
# outside it), with the compiler the configure option COMPILER_SETTING
# chooses and CMAKE_CXX_FLAGS FLAGS (debug information and link-time
# optimisation, as a distribution's optimize=+lto gives them): the same bytes,
# debug information and build-id included. Everything is made in WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR WORK_DIR COMPILER_SETTING FLAGS)

file(REMOVE_RECURSE "${WORK_DIR}")
# What the programs' build reads, with no tests, benchmark or fuzzer.
set(parts CMakeLists.txt NEWS.md LICENSE add-two cmake console grade-average man packaging)
set(copies "${WORK_DIR}/a/console-dialogues" "${WORK_DIR}/another/and/longer/path/console-dialogues")
set(builds "${WORK_DIR}/a/console-dialogues/build" "${WORK_DIR}/outside/the/sources")
foreach(copy build IN ZIP_LISTS copies builds)
  file(MAKE_DIRECTORY "${copy}")
  foreach(part IN LISTS parts)
    file(COPY "${SOURCE_DIR}/${part}" DESTINATION "${copy}")
  endforeach()
  expect_success("configuring ${build}" "${CMAKE_COMMAND}" -S "${copy}" -B "${build}" "${COMPILER_SETTING}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=${FLAGS}")
  expect_success("building ${build}" "${CMAKE_COMMAND}" --build "${build}" --parallel 2 --target grade-average add-two)
endforeach()

list(GET builds 0 first)
list(GET builds 1 second)
foreach(program grade-average add-two)
  file(STRINGS "${first}/${program}" debug_sections REGEX "[.]debug_info")
  if(NOT debug_sections)
    message(FATAL_ERROR "${first}/${program} has no debug information: the flags \"${FLAGS}\" were not used")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}/${program}" "${second}/${program}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${program} built from two paths with \"${FLAGS}\" differs: ${first}, ${second}")
  endif()
endforeach()
message(STATUS "the programs are the same bytes from both paths with \"${FLAGS}\"")
file(REMOVE_RECURSE "${WORK_DIR}")
