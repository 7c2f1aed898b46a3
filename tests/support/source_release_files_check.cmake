# Which files the source release takes (packaging/stage_source_files.cmake),
# from small trees made in WORK_DIR, each staged as CPack stages it and compared
# with the files expected there and with its SOURCE_FILES:
# - a checkout where git is not installed: every file, hidden ones and
#   symbolic links (to a folder too, kept as links) among them, but nothing of
#   .git/ or build/ (build trees in it or not), no other build tree, whatever
#   its name, and not the folder the packages go to, the sources and it each
#   named through a link;
# - a git checkout, with GIT (when given): the files git tracks, a name outside
#   ASCII among them, but not a tracked file deleted
#   and not yet committed, nor an untracked or an ignored one;
# - sources with no file found (an empty folder, a checkout tracking nothing):
#   an error, not an empty source release;
# - an unpacked source release: the files its SOURCE_FILES lists, and no others.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR WORK_DIR)
file(REMOVE_RECURSE "${WORK_DIR}")

function(make_files tree)
  foreach(file IN LISTS ARGN)
    file(WRITE "${tree}/${file}" "${file}\n")
  endforeach()
endfunction()

function(make_link tree link target)
  file(CREATE_LINK "${target}" "${tree}/${link}" SYMBOLIC)
endfunction()

# Stages TREE as CPack does for the source release, the packages going to
# PACKAGES, and expects there the files (a link as a link) and the SOURCE_FILES
# that EXPECTED lists.
function(expect_staged name tree packages git)
  set(expected ${ARGN})
  set(staged "${WORK_DIR}/${name}-staged")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-Drelease_source_dir=${tree}" "-Drelease_git=${git}"
                          "-DCPACK_OUTPUT_FILE_PREFIX=${packages}" "-DCMAKE_INSTALL_PREFIX=${staged}"
                          -P "${SOURCE_DIR}/packaging/stage_source_files.cmake"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${name}: staging the source release failed:\n${output}")
  endif()
  list(APPEND expected SOURCE_FILES)
  list(SORT expected)
  # What is staged, not following links: a link to a folder is one entry.
  set(found "")
  set(pending "")
  set(folder "")
  while(TRUE)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${staged}" "${staged}/${folder}*")
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY "${staged}/${entry}" AND NOT IS_SYMLINK "${staged}/${entry}")
        list(APPEND pending "${entry}/")
      else()
        list(APPEND found "${entry}")
      endif()
    endforeach()
    if(NOT pending)
      break()
    endif()
    list(POP_FRONT pending folder)
  endwhile()
  list(SORT found)
  if(NOT found STREQUAL expected)
    list(JOIN found "\n  " found)
    list(JOIN expected "\n  " expected)
    message(FATAL_ERROR "${name}: the source release holds\n  ${found}\nnot\n  ${expected}")
  endif()
  list(REMOVE_ITEM expected SOURCE_FILES)
  foreach(file IN LISTS expected)
    if(IS_SYMLINK "${tree}/${file}")
      file(READ_SYMLINK "${tree}/${file}" target)
      if(NOT IS_SYMLINK "${staged}/${file}")
        message(FATAL_ERROR "${name}: ${file}, a link to ${target}, is not a link in the source release")
      endif()
      file(READ_SYMLINK "${staged}/${file}" staged_target)
      if(NOT staged_target STREQUAL target)
        message(FATAL_ERROR "${name}: ${file} links to ${staged_target}, not ${target}")
      endif()
    endif()
  endforeach()
  list(APPEND expected SOURCE_FILES)
  list(SORT expected)
  string(REPLACE ";" "\n" listed "${expected}")
  file(READ "${staged}/SOURCE_FILES" file_list)
  if(NOT file_list STREQUAL "${listed}\n")
    message(FATAL_ERROR "${name}: SOURCE_FILES reads\n${file_list}\nnot\n${listed}\n")
  endif()
  message(STATUS "${name}: the files expected")
endfunction()

# Sources in which no file is found: staging stops, saying so, rather than
# making a source release of nothing.
function(expect_refused name tree git)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-Drelease_source_dir=${tree}" "-Drelease_git=${git}"
                          "-DCMAKE_INSTALL_PREFIX=${WORK_DIR}/${name}-staged"
                          -P "${SOURCE_DIR}/packaging/stage_source_files.cmake"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " message "${output}")
  if(NOT failed)
    message(FATAL_ERROR "${name}: a source release staged with no file in it:\n${output}")
  elseif(NOT message MATCHES "no source file found in")
    message(FATAL_ERROR "${name}: staging stopped, but not saying that no file was found:\n${output}")
  endif()
  message(STATUS "${name}: refused, no file found")
endfunction()

# A checkout where git is not installed.
set(tree "${WORK_DIR}/checkout")
make_files("${tree}" CMakeLists.txt .editorconfig .ci/run src/main.cpp docs/guide.md
  .git/HEAD .git/objects/00/object
  build/notes.txt build/packages/old.tar.gz build/release/CMakeCache.txt build/release/program
  mybuild/CMakeCache.txt mybuild/program src/nested-build/CMakeCache.txt src/nested-build/main.o
  releases/old.tar.gz)
make_link("${tree}" manual docs)
make_link("${tree}" CMakeLists-link.txt CMakeLists.txt)
# The sources and the packages' folder, each named through a link to it.
make_link("${WORK_DIR}" checkout-link "${tree}")
make_link("${WORK_DIR}" packages-link "${tree}/releases")
expect_staged(without_git "${WORK_DIR}/checkout-link" "${WORK_DIR}/packages-link" ""
  .ci/run .editorconfig CMakeLists-link.txt CMakeLists.txt docs/guide.md manual src/main.cpp)

# A git checkout: what git tracks, as the working tree has it.
if(GIT)
  set(tree "${WORK_DIR}/git-checkout")
  # A name outside ASCII, in UTF-8: "ç" and "ã".
  string(ASCII 195 167 lead)
  string(ASCII 195 163 second)
  set(accented "doc/informa${lead}${second}o.md")
  make_files("${tree}" CMakeLists.txt "${accented}" deleted.txt docs/guide.md untracked.txt ignored.log
                       docs/ignored.log)
  file(WRITE "${tree}/.gitignore" "*.log\n")
  make_link("${tree}" manual docs)
  execute_process(COMMAND "${GIT}" init -q "${tree}" RESULT_VARIABLE failed)
  execute_process(COMMAND "${GIT}" add .gitignore CMakeLists.txt "${accented}" deleted.txt docs/guide.md manual
                  WORKING_DIRECTORY "${tree}" RESULT_VARIABLE failed_add)
  if(failed OR failed_add)
    message(FATAL_ERROR "could not make the git checkout ${tree}")
  endif()
  file(REMOVE "${tree}/deleted.txt")
  expect_staged(git "${tree}" "${tree}/build/packages" "${GIT}"
    "${accented}" .gitignore CMakeLists.txt docs/guide.md manual)

  # A checkout that tracks nothing yet, its files untracked.
  set(tree "${WORK_DIR}/git-checkout-tracking-nothing")
  make_files("${tree}" CMakeLists.txt)
  execute_process(COMMAND "${GIT}" init -q "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not make the git checkout ${tree}")
  endif()
  expect_refused(git_tracking_nothing "${tree}" "${GIT}")
else()
  message(STATUS "git checkout: skipped, git not found")
endif()

# A folder with no file at all.
file(MAKE_DIRECTORY "${WORK_DIR}/empty/folder")
expect_refused(empty "${WORK_DIR}/empty" "")

# An unpacked source release, with a builder's folders in it.
set(tree "${WORK_DIR}/unpacked")
make_files("${tree}" CMakeLists.txt src/main.cpp debian/rules obj-x86_64-linux-gnu/CMakeCache.txt notes.txt)
file(WRITE "${tree}/SOURCE_FILES" "CMakeLists.txt\nSOURCE_FILES\nsrc/main.cpp\n")
expect_staged(by_its_list_of_files "${tree}" "${tree}/build/packages" "" CMakeLists.txt src/main.cpp)
file(REMOVE_RECURSE "${WORK_DIR}")
