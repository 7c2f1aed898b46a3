# A plain install as a builder lays it out: configures and builds the programs
# in BUILD_DIR with the compiler the configure option COMPILER_SETTING chooses
# (the tests' build's initial cache, tests/CMakeLists.txt) and folders of the builder's own
# (GNUInstallDirs' CMAKE_INSTALL_BINDIR, MANDIR and DOCDIR), installs them into
# PREFIX, whose documents/ is there already, and expects there exactly the
# programs, the four manual pages (with PAGE_SUFFIX, ".gz" where gzip'd) and
# the licence: not Debian's copyright and changelog, which are the .deb's.
# With INSTALL_LICENSE=OFF given, as a distribution's build gives it, no licence
# either, and no folder of the project's own in documents/.
# Then removes what install_manifest.txt lists, with the README's command, and
# expects only documents/ to be left, empty, as it was; once with DESTDIR
# unset, once with it set but empty.
# Then, the licence being installed, installs its component alone under umask
# 077 and removes it by its manifest. With CPACK_COMMAND given, makes the
# tarball, which holds the licence whatever INSTALL_LICENSE says; with
# PACKAGE_CONTACT given, expects it as the .deb's maintainer and the changelog's.
# Then installs the same build as a packager stages it, into DESTDIR
# PREFIX/staged/ (a folder not there yet) with the prefix /usr/local, under
# umask 077: every folder made must be open to everyone, and
# install_manifest.txt must list what is staged by the paths it will have in
# place, each folder of it after what it holds.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR BUILD_DIR PREFIX COMPILER_SETTING)

function(expect_tree expected)
  file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${PREFIX}" "${PREFIX}/*")
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    list(JOIN found "\n  " found)
    list(JOIN expected "\n  " expected)
    message(FATAL_ERROR "${PREFIX} holds\n  ${found}\nnot\n  ${expected}")
  endif()
endfunction()

file(REMOVE_RECURSE "${BUILD_DIR}" "${PREFIX}")
file(MAKE_DIRECTORY "${PREFIX}/documents")
set(licence_setting "")
if(DEFINED INSTALL_LICENSE)
  set(licence_setting "-DINSTALL_LICENSE=${INSTALL_LICENSE}")
endif()
set(contact_setting "")
if(DEFINED PACKAGE_CONTACT)
  set(contact_setting "-DPACKAGE_CONTACT=${PACKAGE_CONTACT}")
endif()
expect_success("configuring" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "${COMPILER_SETTING}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_BINDIR=programs -DCMAKE_INSTALL_MANDIR=manuals
    -DCMAKE_INSTALL_DOCDIR=documents/console-dialogues ${licence_setting} ${contact_setting})
expect_success("building" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 2)
set(installed programs programs/grade-average programs/add-two documents manuals manuals/man1 manuals/pt_BR
              manuals/pt_BR/man1)
set(licensed ON)
if(DEFINED INSTALL_LICENSE AND NOT INSTALL_LICENSE)
  set(licensed OFF)
endif()
if(licensed)
  list(APPEND installed documents/console-dialogues documents/console-dialogues/LICENSE)
endif()
foreach(page man1/grade-average.1 man1/add-two.1 pt_BR/man1/grade-average.1 pt_BR/man1/add-two.1)
  list(APPEND installed manuals/${page}${PAGE_SUFFIX})
endforeach()
# DESTDIR unset, and set but empty (as a packager's script may leave it): the
# same install, the same manifest.
foreach(destdir unset=--unset=DESTDIR empty=DESTDIR=)
  string(REGEX REPLACE "=.*" "" name "${destdir}")
  string(REGEX REPLACE "^[a-z]+=" "" setting "${destdir}")
  expect_success("installing, DESTDIR ${name}"
    "${CMAKE_COMMAND}" -E env "${setting}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
  expect_tree("${installed}")
  expect_success("removing what install_manifest.txt lists, DESTDIR ${name}"
      /bin/sh -c "cd \"$0\" && xargs -d '\\n' rm -d < install_manifest.txt" "${BUILD_DIR}")
  expect_tree(documents)
endforeach()

# One component alone under umask 077, into a prefix not there yet: the
# folders it makes for its own files, open to everyone, and those alone in its
# manifest, each after what it holds, so that removing what it lists leaves nothing.
if(licensed)
  set(component_prefix "${PREFIX}/component/prefix")
  expect_success("installing the licence alone under umask 077"
      /bin/sh -c "umask 077 && exec \"$1\" --install \"$2\" --component licence --prefix \"$0\""
      "${component_prefix}" "${CMAKE_COMMAND}" "${BUILD_DIR}")
  set(made "${PREFIX}/component" "${component_prefix}" "${component_prefix}/documents"
           "${component_prefix}/documents/console-dialogues")
  foreach(folder IN LISTS made)
    execute_process(COMMAND stat -c %a "${folder}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode STREQUAL "755")
      message(FATAL_ERROR "the licence installed alone under umask 077: ${folder} has the mode ${mode}, not 755")
    endif()
  endforeach()
  file(STRINGS "${BUILD_DIR}/install_manifest_licence.txt" listed)
  list(REVERSE made)
  set(expected "${component_prefix}/documents/console-dialogues/LICENSE" ${made})
  if(NOT listed STREQUAL expected)
    list(JOIN listed "\n  " listed)
    list(JOIN expected "\n  " expected)
    message(FATAL_ERROR "the licence installed alone, its manifest lists\n  ${listed}\nnot\n  ${expected}")
  endif()
  expect_success("removing what install_manifest_licence.txt lists"
      /bin/sh -c "cd \"$0\" && xargs -d '\\n' rm -d < install_manifest_licence.txt" "${BUILD_DIR}")
  expect_tree(documents)
endif()

# Left out of the install, the licence is still in the tarball (with
# CPACK_COMMAND given); and the packager's PACKAGE_CONTACT, when given, is the
# .deb's maintainer and signs its changelog.
if(DEFINED CPACK_COMMAND)
  expect_success("making the tarball"
      "${CPACK_COMMAND}" -G TGZ --config "${BUILD_DIR}/CPackConfig.cmake" -B "${BUILD_DIR}/tarball")
  file(GLOB tarball "${BUILD_DIR}/tarball/*.tar.gz")
  execute_process(COMMAND tar tzf "${tarball}" OUTPUT_VARIABLE entries RESULT_VARIABLE failed)
  if(failed OR NOT entries MATCHES "/documents/console-dialogues/LICENSE\n")
    message(FATAL_ERROR "the tarball ${tarball} holds no licence:\n${entries}")
  endif()
endif()
if(DEFINED PACKAGE_CONTACT)
  file(READ "${BUILD_DIR}/CPackConfig.cmake" config)
  string(FIND "${config}" "set(CPACK_DEBIAN_PACKAGE_MAINTAINER \"${PACKAGE_CONTACT}\")" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PACKAGE_CONTACT} is not the .deb's maintainer in ${BUILD_DIR}/CPackConfig.cmake")
  endif()
  file(STRINGS "${BUILD_DIR}/packaging/changelog" trailers REGEX "^ -- ")
  foreach(trailer IN LISTS trailers)
    if(NOT trailer MATCHES "^ -- ${PACKAGE_CONTACT}  ")
      message(FATAL_ERROR "the changelog is not signed by ${PACKAGE_CONTACT}: ${trailer}")
    endif()
  endforeach()
  if(NOT trailers)
    message(FATAL_ERROR "${BUILD_DIR}/packaging/changelog has no entry")
  endif()
endif()

set(staged "${PREFIX}/staged")
expect_success("installing into DESTDIR under umask 077"
    /bin/sh -c "umask 077 && DESTDIR=\"$0/\" exec \"$1\" --install \"$2\" --prefix /usr/local"
    "${staged}" "${CMAKE_COMMAND}" "${BUILD_DIR}")
file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${staged}" "${staged}/*")
list(APPEND found .)
foreach(entry IN LISTS found)
  if(IS_DIRECTORY "${staged}/${entry}")
    execute_process(COMMAND stat -c %a "${staged}/${entry}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode STREQUAL "755")
      message(FATAL_ERROR "installed under umask 077, ${staged}/${entry} has the mode ${mode}, not 755")
    endif()
  endif()
endforeach()
list(REMOVE_ITEM found .)
list(TRANSFORM found PREPEND /)
file(STRINGS "${BUILD_DIR}/install_manifest.txt" listed)
set(sorted_found ${found})
set(sorted_listed ${listed})
list(SORT sorted_found)
list(SORT sorted_listed)
if(NOT sorted_listed STREQUAL sorted_found)
  list(JOIN listed "\n  " listed)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "installed into DESTDIR, install_manifest.txt lists\n  ${listed}\nnot what is staged, in place:\n  ${found}")
endif()
set(earlier "")
foreach(path IN LISTS listed)
  foreach(folder IN LISTS earlier)
    string(FIND "${path}" "${folder}/" at)
    if(at EQUAL 0)
      message(FATAL_ERROR "install_manifest.txt lists ${folder} before what it holds, ${path}")
    endif()
  endforeach()
  list(APPEND earlier "${path}")
endforeach()
file(REMOVE_RECURSE "${BUILD_DIR}" "${PREFIX}")
