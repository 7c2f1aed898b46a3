# Run by CPack for the source release, into its staging folder
# (CMAKE_INSTALL_PREFIX): the files git tracks in a checkout; in a tree that is
# not one (an unpacked source release), every file but the build trees and the
# packages, which are the same files again.

# CPack runs this without the project's policies: the current ones here (a
# recursive glob that does not follow symbolic links, among them).
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
set(source "${release_source_dir}")
set(files "")
if(release_git AND EXISTS "${source}/.git")
  execute_process(COMMAND "${release_git}" -c core.quotePath=false ls-files
                  WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git ls-files failed in ${source}")
  endif()
  string(REPLACE ";" "\\;" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
else()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${source}" "${source}/*")
  set(left_out "^build/" "^\\.git(/|$)")
  foreach(directory IN ITEMS "${release_binary_dir}" "${CPACK_OUTPUT_FILE_PREFIX}")
    file(RELATIVE_PATH relative "${source}" "${directory}")
    if(directory AND NOT relative MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${relative}")
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" relative "${relative}")
      list(APPEND left_out "^${relative}/")
    endif()
  endforeach()
  foreach(pattern IN LISTS left_out)
    list(FILTER files EXCLUDE REGEX "${pattern}")
  endforeach()
endif()
list(SORT files)
set(copied 0)
foreach(file IN LISTS files)
  # A tracked file deleted and not yet committed is not in the release.
  if(file STREQUAL "" OR NOT EXISTS "${source}/${file}")
    continue()
  endif()
  get_filename_component(directory "${CMAKE_INSTALL_PREFIX}/${file}" DIRECTORY)
  file(COPY "${source}/${file}" DESTINATION "${directory}")
  math(EXPR copied "${copied} + 1")
endforeach()
if(copied EQUAL 0)
  message(FATAL_ERROR "no source file found in ${source}")
endif()

cmake_policy(POP)
