# Run by CPack once it has made a package, before it copies it out and writes
# its checksum. CPack packs a tarball's or a zip's files in the order the file
# system lists them, and with the builder's user and group: made again here,
# in the order of their names, owned by root, so that the same files give the
# same bytes on every machine. The Debian package is already so.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
get_filename_component(parent "${root}" DIRECTORY)
get_filename_component(top "${root}" NAME)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$" AND release_tar AND release_gzip)
    execute_process(
      COMMAND "${release_tar}" --create --file=- --format=gnu --sort=name --owner=root:0 --group=root:0
              "--mtime=@$ENV{SOURCE_DATE_EPOCH}" --directory "${parent}" "${top}"
      # -n: no name and no time in the gzip header.
      COMMAND "${release_gzip}" -9 -n
      OUTPUT_FILE "${package}" RESULTS_VARIABLE failed)
    if(NOT failed MATCHES "^0;0$")
      message(FATAL_ERROR "could not make ${package} again (tar and gzip: ${failed})")
    endif()
  elseif(package MATCHES "\\.zip$" AND release_zip)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${parent}" "${root}/*")
    list(APPEND entries "${top}")
    list(SORT entries)
    list(JOIN entries "\n" names)
    file(WRITE "${parent}/${top}.names" "${names}\n")
    file(REMOVE "${package}")
    # -X: no extra fields, which would hold the builder's user and group and the
    # times once more. The times zip stores are local times: UTC here.
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 "${release_zip}" -X -9 -q "${package}" -@
      WORKING_DIRECTORY "${parent}" INPUT_FILE "${parent}/${top}.names" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not make ${package} again (zip: ${failed})")
    endif()
  endif()
endforeach()
