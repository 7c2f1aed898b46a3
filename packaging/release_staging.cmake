# Run by CPack for each package once its files are staged and before it packs
# them, so that the same sources give the same package whoever makes it, under
# whatever umask: directories 0755, programs and scripts 0755, every other file
# 0644, and every time stamp SOURCE_DATE_EPOCH (cpack_options.cmake). The
# tarball also gains the list of its files, for removing them again, and a README.

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/release_time.cmake")
set(root "${CPACK_TEMPORARY_DIRECTORY}")

# The tarball's README, at its top and outside the prefix it is unpacked into
# (so not in its MANIFEST): what the programs need, as the staged programs
# themselves say it (the libraries they link, the newest glibc version they
# ask for), and how to install and remove them.
function(write_tarball_readme root manifest)
  set(program "${root}/${release_bin_dir}/grade-average")
  set(libraries "")
  set(glibc "")
  if(release_objdump)
    execute_process(COMMAND "${release_objdump}" -p "${program}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not read the libraries ${program} needs (objdump: ${failed})")
    endif()
    string(REGEX MATCHALL "NEEDED +[^\n]+" libraries "${headers}")
    list(TRANSFORM libraries REPLACE "^NEEDED +" "")
    execute_process(COMMAND "${release_objdump}" -T "${program}" OUTPUT_VARIABLE symbols ERROR_QUIET)
    string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+" versions "${symbols}")
    list(TRANSFORM versions REPLACE "^GLIBC_" "")
    foreach(version IN LISTS versions)
      if(version VERSION_GREATER glibc)
        set(glibc ${version})
      endif()
    endforeach()
  endif()
  set(NEEDS "")
  if(NOT release_objdump)
    # Not read: said no further than what is sure.
    string(APPEND NEEDS "Linux on ${release_processor} with the C library they were built with.\n")
  elseif(glibc)
    string(APPEND NEEDS "Linux on ${release_processor} with the GNU C library, glibc ${glibc} or later\n"
                        "(`ldd --version` names a system's).\n")
    if(release_static_tarball)
      string(APPEND NEEDS "On an older system (glibc older than ${glibc}), where the programs stop with\n"
                          "\"version `GLIBC_${glibc}' not found\", use the static tarball,\n"
                          "${release_static_tarball}, which needs no library.\n")
    endif()
  elseif(libraries)
    string(APPEND NEEDS "Linux on ${release_processor} with the C library they were built with.\n")
  else()
    string(APPEND NEEDS "Linux on ${release_processor}, nothing more: the programs are linked statically and\n"
                        "need no library, on any distribution (an old one, Alpine, an image FROM scratch).\n")
  endif()
  if(libraries)
    list(JOIN libraries ", " names)
    string(APPEND NEEDS "The shared libraries they load: ${names}.\n")
  endif()
  set(NAME "${CPACK_PACKAGE_NAME}")
  set(VERSION "${CPACK_PACKAGE_VERSION}")
  set(PROCESSOR "${release_processor}")
  set(TARBALL "${CPACK_PACKAGE_FILE_NAME}.tar.gz")
  set(MANIFEST "${manifest}")
  set(BIN_DIR "${release_bin_dir}")
  set(MAN_DIR "${release_man_dir}")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tarball-readme.txt.in" "${root}/README" @ONLY)
endfunction()

if(CPACK_GENERATOR STREQUAL "TGZ" AND NOT release_source)
  set(manifest "${release_doc_dir}/MANIFEST")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(APPEND files "${manifest}")
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  list(JOIN files "\n" text)
  file(WRITE "${root}/${manifest}" "${text}\n")
  write_tarball_readme("${root}" "${manifest}")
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
