# A distribution's upstream tarball of a source release, for a packager:
#
#   cmake -DSOURCE_RELEASE=build/packages/console-dialogues-1.0.0-Source.tar.gz -P packaging/orig_tarball.cmake
#
# writes console-dialogues_1.0.0.orig.tar.gz beside it (or into OUTPUT_DIR), whose
# one folder is console-dialogues-1.0.0/, as Debian's tools name the unpacked
# sources, and not the source release's console-dialogues-1.0.0-Source/. The
# files are the source release's, with their modes and times; the tarball is
# the same bytes each time it is made (entries in the order of their names,
# owned by root, no name or time in the gzip header). Needs GNU tar and gzip.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_RELEASE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_RELEASE=NAME-VERSION-Source.tar.gz [-DOUTPUT_DIR=DIR] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(source_release "${SOURCE_RELEASE}" ABSOLUTE)
get_filename_component(source_release_name "${source_release}" NAME)
if(NOT source_release_name MATCHES "^(.+)-([0-9][^-]*)-Source[.]tar[.]gz$")
  message(FATAL_ERROR "${source_release_name} is not named as a source release, NAME-VERSION-Source.tar.gz")
endif()
set(name "${CMAKE_MATCH_1}")
set(version "${CMAKE_MATCH_2}")
if(NOT OUTPUT_DIR)
  get_filename_component(OUTPUT_DIR "${source_release}" DIRECTORY)
endif()
get_filename_component(OUTPUT_DIR "${OUTPUT_DIR}" ABSOLUTE)
set(orig "${OUTPUT_DIR}/${name}_${version}.orig.tar.gz")

find_program(TAR NAMES gtar tar)
find_program(GZIP gzip)
if(TAR)
  execute_process(COMMAND "${TAR}" --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
endif()
if(NOT tar_version MATCHES "GNU tar" OR NOT GZIP)
  message(FATAL_ERROR "making ${orig} needs GNU tar and gzip")
endif()

# Unpacked with the modes it holds whatever the umask, then packed again under the new folder's name.
set(scratch "${OUTPUT_DIR}/${name}_${version}.orig.unpacked")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
execute_process(COMMAND "${TAR}" --extract --gzip --preserve-permissions --file "${source_release}" --directory "${scratch}"
                RESULT_VARIABLE failed)
set(top "${name}-${version}-Source")
if(failed OR NOT IS_DIRECTORY "${scratch}/${top}")
  file(REMOVE_RECURSE "${scratch}")
  message(FATAL_ERROR "${source_release_name} did not unpack into ${top}/")
endif()
execute_process(
  COMMAND "${TAR}" --create --file=- --format=gnu --sort=name --owner=root:0 --group=root:0
          "--transform=s|^${top}|${name}-${version}|" --directory "${scratch}" "${top}"
  COMMAND "${GZIP}" -9 -n
  OUTPUT_FILE "${orig}" RESULTS_VARIABLE failed)
file(REMOVE_RECURSE "${scratch}")
if(NOT failed MATCHES "^0;0$")
  file(REMOVE "${orig}")
  message(FATAL_ERROR "could not make ${orig} (tar and gzip: ${failed})")
endif()
message(STATUS "${orig}: ${name}-${version}/")
