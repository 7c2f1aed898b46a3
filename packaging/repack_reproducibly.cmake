# Run by CPack once it has made a package, before it copies it out and writes
# its checksum: some of what CPack packs depends on the machine, so that
# package is made again here from the same staged files, and the same files
# give the same bytes on every machine.
# - A tarball or a zip: CPack packs the files in the order the file system
#   lists them, with the builder's user and group. Here in the order of their
#   names, owned by root.
# - A zip without zip (Info-ZIP) to make it again stops: CPack's own would
#   differ from one machine to another, in its order and times.
# - The Debian package: CPack's Installed-Size adds up the sizes the file
#   system gives the directories, which differ from one file system to
#   another. Here it is counted as dpkg-gencontrol counts it (each file's size
#   in KiB, rounded up, and 1 for anything else), and the package built by
#   dpkg-deb, which orders the files by name and dates them from
#   SOURCE_DATE_EPOCH.

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/release_time.cmake")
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
      # What tar and gzip wrote of it is not for CPack to copy out.
      file(REMOVE "${package}")
      message(FATAL_ERROR "could not make ${package} again (tar and gzip: ${failed})")
    endif()
  elseif(package MATCHES "\\.deb$" AND release_dpkg_deb)
    # CPack's own files beside the package's tree: its control and md5sums go
    # to the tree's DEBIAN/, the rest is no part of it.
    file(MAKE_DIRECTORY "${root}/DEBIAN")
    file(RENAME "${root}/md5sums" "${root}/DEBIAN/md5sums")
    file(READ "${root}/control" control)
    file(REMOVE "${root}/control" "${root}/debian-binary" "${root}/control.tar.gz")
    file(GLOB data_tar "${root}/data.tar*")
    file(REMOVE ${data_tar})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
    list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
    # The top directory counts too.
    set(installed_size 1)
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY "${root}/${entry}" OR IS_SYMLINK "${root}/${entry}")
        math(EXPR installed_size "${installed_size} + 1")
      else()
        file(SIZE "${root}/${entry}" size)
        math(EXPR installed_size "${installed_size} + (${size} + 1023) / 1024")
      endif()
    endforeach()
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${installed_size}\n" control "${control}")
    file(WRITE "${root}/DEBIAN/control" "${control}")
    file(CHMOD "${root}/DEBIAN" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(CHMOD "${root}/DEBIAN/control" "${root}/DEBIAN/md5sums" PERMISSIONS
         OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # What was written here, and the folder that changed with it, dated as the
    # staged files: dpkg-deb only brings back the times later than
    # SOURCE_DATE_EPOCH, so a release dated after the build's clock would keep these.
    date_as_released("${root}" "${root}/DEBIAN" "${root}/DEBIAN/control" "${root}/DEBIAN/md5sums")
    file(REMOVE "${package}")
    execute_process(COMMAND "${release_dpkg_deb}" --root-owner-group -Zgzip --build "${root}" "${package}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE "${package}")
      message(FATAL_ERROR "could not make ${package} again (dpkg-deb: ${failed})")
    endif()
  elseif(package MATCHES "\\.zip$" AND NOT release_zip)
    # Not left for CPack to copy out as one of the release's packages.
    file(REMOVE "${package}")
    message(FATAL_ERROR "${package} needs zip (Info-ZIP), not found, to be the same bytes on every machine: "
                        "install zip (Debian's zip) and configure the build again")
  elseif(package MATCHES "\\.zip$")
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${parent}" "${root}/*")
    list(APPEND entries "${top}")
    # Sorted folder by folder, as tar --sort=name sorts: a path's slashes
    # before any other character.
    string(ASCII 1 slash)
    list(TRANSFORM entries REPLACE "/" "${slash}")
    list(SORT entries)
    list(TRANSFORM entries REPLACE "${slash}" "/")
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

cmake_policy(POP)
