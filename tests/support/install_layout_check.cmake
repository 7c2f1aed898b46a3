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
# expects only documents/ to be left, empty, as it was.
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
expect_success("configuring" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "${COMPILER_SETTING}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_BINDIR=programs -DCMAKE_INSTALL_MANDIR=manuals
    -DCMAKE_INSTALL_DOCDIR=documents/console-dialogues ${licence_setting})
expect_success("building" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 2)
expect_success("installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

set(installed programs programs/grade-average programs/add-two documents manuals manuals/man1 manuals/pt_BR
              manuals/pt_BR/man1)
if(NOT DEFINED INSTALL_LICENSE OR INSTALL_LICENSE)
  list(APPEND installed documents/console-dialogues documents/console-dialogues/LICENSE)
endif()
foreach(page man1/grade-average.1 man1/add-two.1 pt_BR/man1/grade-average.1 pt_BR/man1/add-two.1)
  list(APPEND installed manuals/${page}${PAGE_SUFFIX})
endforeach()
expect_tree("${installed}")

expect_success("removing what install_manifest.txt lists"
    /bin/sh -c "cd \"$0\" && xargs -d '\\n' rm -d < install_manifest.txt" "${BUILD_DIR}")
expect_tree(documents)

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
