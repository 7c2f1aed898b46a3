# Shared by release_staging.cmake and repack_reproducibly.cmake: dates files and
# folders SOURCE_DATE_EPOCH (cpack_options.cmake), with touch (release_touch).
# touch -t reads local time: here UTC, as string(TIMESTAMP) writes it from
# SOURCE_DATE_EPOCH.
function(date_as_released)
  if(NOT release_touch)
    return()
  endif()
  string(TIMESTAMP stamp "%Y%m%d%H%M.%S" UTC)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 "${release_touch}" -t "${stamp}" ${ARGN}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not set the times of the staged files")
  endif()
endfunction()
