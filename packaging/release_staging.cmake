# Run by CPack for each package once its files are staged and before it packs
# them, so that the same sources give the same package whoever makes it, under
# whatever umask: directories 0755, programs and scripts 0755, every other file
# 0644, and every time stamp SOURCE_DATE_EPOCH (cpack_options.cmake). The
# tarball also gains the list of its files, for removing them again.

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/release_time.cmake")
set(root "${CPACK_TEMPORARY_DIRECTORY}")

if(CPACK_GENERATOR STREQUAL "TGZ" AND NOT release_source)
  set(manifest "${release_doc_dir}/MANIFEST")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(APPEND files "${manifest}")
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  list(JOIN files "\n" text)
  file(WRITE "${root}/${manifest}" "${text}\n")
endif()

if(release_chmod)
  # Read and, where it was, execute for everyone; write for the owner alone.
  execute_process(COMMAND "${release_chmod}" -R u=rwX,go=rX "${root}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not set the modes of ${root}")
  endif()
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
date_as_released(${entries} "${root}")

cmake_policy(POP)
