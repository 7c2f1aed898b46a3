# A distribution's own packaging of the source release, as a packager writes
# one: unpacks SOURCE_RELEASE into WORK_DIR as PACKAGE-VERSION, adds a plain
# debhelper packaging (dh with the cmake build system, compat 13, every
# hardening flag, nothing overridden) dated RELEASE_EPOCH, and builds the
# binary package with DPKG_BUILDPACKAGE, two jobs at a time, which runs every
# test of the sources. Its output goes to WORK_DIR/build.log, the package to
# WORK_DIR.
foreach(variable SOURCE_RELEASE WORK_DIR PACKAGE VERSION RELEASE_EPOCH DPKG_BUILDPACKAGE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xzf "${SOURCE_RELEASE}" WORKING_DIRECTORY "${WORK_DIR}/unpacked"
                RESULT_VARIABLE failed)
file(GLOB unpacked LIST_DIRECTORIES true "${WORK_DIR}/unpacked/*")
list(LENGTH unpacked folders)
if(failed OR NOT folders EQUAL 1)
  message(FATAL_ERROR "${SOURCE_RELEASE} did not unpack into one folder")
endif()
set(tree "${WORK_DIR}/${PACKAGE}-${VERSION}")
file(RENAME "${unpacked}" "${tree}")

set(maintainer "A Packager <packager@example.org>")
set(ENV{SOURCE_DATE_EPOCH} ${RELEASE_EPOCH})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
unset(ENV{SOURCE_DATE_EPOCH})

file(WRITE "${tree}/debian/control" "Source: ${PACKAGE}
Section: utils
Priority: optional
Maintainer: ${maintainer}
Build-Depends: debhelper-compat (= 13), cmake (>= 3.25), libgtest-dev
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: ${PACKAGE}
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: grade average and sum, two console dialogues in Portuguese
 Two small interactive console programs that talk to their user in
 Portuguese: grade-average, the mean of three grades, and add-two, the sum
 of two numbers.
")
file(WRITE "${tree}/debian/rules" "#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all

%:
\tdh $@ --buildsystem=cmake
")
file(CHMOD "${tree}/debian/rules" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                               WORLD_READ WORLD_EXECUTE)
file(WRITE "${tree}/debian/changelog" "${PACKAGE} (${VERSION}-1) unstable; urgency=medium

  * Packaged from the source release.

 -- ${maintainer}  ${date}
")
file(COPY_FILE "${tree}/packaging/copyright" "${tree}/debian/copyright")
file(WRITE "${tree}/debian/source/format" "3.0 (quilt)\n")

# The builder's own environment: no SOURCE_DATE_EPOCH (dpkg takes the
# changelog's), no jobs but its own.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH "DEB_BUILD_OPTIONS=parallel=2"
                        "${DPKG_BUILDPACKAGE}" -us -uc -b
                WORKING_DIRECTORY "${tree}" RESULT_VARIABLE failed
                OUTPUT_FILE "${WORK_DIR}/build.log" ERROR_FILE "${WORK_DIR}/build.log")
if(failed)
  execute_process(COMMAND tail -n 60 "${WORK_DIR}/build.log" OUTPUT_VARIABLE last_lines)
  message(FATAL_ERROR "dpkg-buildpackage failed (${WORK_DIR}/build.log), ending:\n${last_lines}")
endif()
message(STATUS "dpkg-buildpackage made the package (${WORK_DIR}/build.log)")
