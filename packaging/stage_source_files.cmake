# Run by CPack for the source release, into its staging folder
# (CMAKE_INSTALL_PREFIX): the project's own files, and SOURCE_FILES, the list
# of them, by which a source release knows its own files again. Which files those
# are:
# - in a git checkout, with git at hand: the files git tracks;
# - in an unpacked source release: the files its SOURCE_FILES lists, so that what a
#   builder adds (a build folder of any name, a distribution's debian/) stays out;
# - elsewhere (a checkout where git is not installed): every file but those in
#   .git/, in build/ (the presets' builds), in any folder holding a
#   CMakeCache.txt (a build tree, whatever its name) and in the packages' folder.

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
set(source "${release_source_dir}")
set(file_list SOURCE_FILES)
set(files "")
if(release_git AND EXISTS "${source}/.git")
  execute_process(COMMAND "${release_git}" -c core.quotePath=false ls-files
                  WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git ls-files failed in ${source}")
  endif()
  string(REPLACE ";" "\\;" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
elseif(EXISTS "${source}/${file_list}")
  file(STRINGS "${source}/${file_list}" files)
else()
  set(packages_folder "")
  if(CPACK_OUTPUT_FILE_PREFIX)
    file(REAL_PATH "${CPACK_OUTPUT_FILE_PREFIX}" packages_folder)
  endif()
  # Folder by folder, so that a build tree is passed over without being read.
  set(pending "")
  set(folder "")
  while(TRUE)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${source}" "${source}/${folder}*")
    foreach(entry IN LISTS entries)
      set(path "${source}/${entry}")
      if(NOT IS_DIRECTORY "${path}" OR IS_SYMLINK "${path}")
        list(APPEND files "${entry}")
      elseif(NOT entry MATCHES "^(\\.git|build)$" AND NOT EXISTS "${path}/CMakeCache.txt")
        file(REAL_PATH "${path}" real_path)
        if(NOT real_path STREQUAL packages_folder)
          list(APPEND pending "${entry}/")
        endif()
      endif()
    endforeach()
    if(NOT pending)
      break()
    endif()
    list(POP_FRONT pending folder)
  endwhile()
endif()
list(REMOVE_ITEM files "${file_list}")
list(SORT files)
set(copied "")
foreach(file IN LISTS files)
  # A tracked file deleted and not yet committed is not in the source release.
  if(file STREQUAL "" OR NOT EXISTS "${source}/${file}")
    continue()
  endif()
  get_filename_component(directory "${CMAKE_INSTALL_PREFIX}/${file}" DIRECTORY)
  file(COPY "${source}/${file}" DESTINATION "${directory}")
  list(APPEND copied "${file}")
endforeach()
if(NOT copied)
  message(FATAL_ERROR "no source file found in ${source}")
endif()
list(APPEND copied "${file_list}")
list(SORT copied)
list(JOIN copied "\n" text)
file(WRITE "${CMAKE_INSTALL_PREFIX}/${file_list}" "${text}\n")

cmake_policy(POP)
