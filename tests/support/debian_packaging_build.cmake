# A distribution's own packaging of the source release, as a packager writes
# one: takes SOURCE_RELEASE as it stands for the upstream tarball,
# PACKAGE_VERSION.orig.tar.gz in WORK_DIR, expects it to unpack into
# PACKAGE-VERSION/ alone, unpacks it into WORK_DIR, adds a plain debhelper
# packaging (dh with the cmake build
# system, compat 13, every hardening flag, the source release's
# packaging/debian-build-depends as its Build-Depends, nothing overridden but
# the licence left out of the install, which the copyright file carries) dated
# RELEASE_EPOCH, and builds the source and the binary package with
# DPKG_BUILDPACKAGE, four jobs at a time as the other builds here, which runs
# every test of the sources.
# Its output goes to WORK_DIR/build.log, the packages to WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_RELEASE WORK_DIR PACKAGE VERSION RELEASE_EPOCH DPKG_BUILDPACKAGE)

file(REMOVE_RECURSE "${WORK_DIR}")
set(orig "${WORK_DIR}/${PACKAGE}_${VERSION}.orig.tar.gz")
file(MAKE_DIRECTORY "${WORK_DIR}/unpacked")
file(COPY_FILE "${SOURCE_RELEASE}" "${orig}")
expect_success("unpacking the upstream tarball"
  "${CMAKE_COMMAND}" -E chdir "${WORK_DIR}/unpacked" "${CMAKE_COMMAND}" -E tar xzf "${orig}")
file(GLOB unpacked RELATIVE "${WORK_DIR}/unpacked" LIST_DIRECTORIES true "${WORK_DIR}/unpacked/*")
if(NOT unpacked STREQUAL "${PACKAGE}-${VERSION}")
  message(FATAL_ERROR "${orig} unpacked into \"${unpacked}\", not ${PACKAGE}-${VERSION}/ alone")
endif()
set(tree "${WORK_DIR}/${PACKAGE}-${VERSION}")
file(RENAME "${WORK_DIR}/unpacked/${unpacked}" "${tree}")

# The build dependencies as the sources list them, in the field's own syntax,
# their comment lines left out.
file(STRINGS "${tree}/packaging/debian-build-depends" lines REGEX "^[^#]")
set(build_depends "debhelper-compat (= 13),")
foreach(line IN LISTS lines)
  string(APPEND build_depends "\n ${line}")
endforeach()

set(maintainer "A Packager <packager@example.org>")
set(ENV{SOURCE_DATE_EPOCH} ${RELEASE_EPOCH})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
unset(ENV{SOURCE_DATE_EPOCH})

file(WRITE "${tree}/debian/control" "Source: ${PACKAGE}
Section: utils
Priority: optional
Maintainer: ${maintainer}
Build-Depends: ${build_depends}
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

override_dh_auto_configure:
\tdh_auto_configure -- -DINSTALL_LICENSE=OFF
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
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH "DEB_BUILD_OPTIONS=parallel=4"
                        "${DPKG_BUILDPACKAGE}" -us -uc
                WORKING_DIRECTORY "${tree}" RESULT_VARIABLE failed
                OUTPUT_FILE "${WORK_DIR}/build.log" ERROR_FILE "${WORK_DIR}/build.log")
if(failed)
  execute_process(COMMAND tail -n 60 "${WORK_DIR}/build.log" OUTPUT_VARIABLE last_lines)
  message(FATAL_ERROR "dpkg-buildpackage failed (${WORK_DIR}/build.log), ending:\n${last_lines}")
endif()
message(STATUS "dpkg-buildpackage made the package (${WORK_DIR}/build.log)")
