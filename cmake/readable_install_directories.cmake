# Installed trees get directories any user can enter, whatever the umask of
# whoever installs. CMake creates an install's directories under that umask,
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS notwithstanding: under umask 027
# or 077 no other user could read what is installed. So the directories an
# install creates are given 0755 once it is done; those that were there before
# (/usr/local/bin, a private ~/.local) keep the modes their owner chose.
#
# begin_install_directories() comes before every install() rule,
# install_directory(DIR) names each destination, relative to the prefix or
# absolute, and end_install_directories() comes after every install() rule.
#
# The directories so made are listed in install_manifest.txt after the files,
# each after those it holds, so that removing what it lists, in its order,
# leaves none of them behind. Under DESTDIR they are listed as CMake lists the
# files, by the paths they will have once the staged tree is in place: without
# DESTDIR, and without the folders that lead to the staged tree's root.

set(_install_directories_list ${CMAKE_BINARY_DIR}/install_directories.cmake)

function(begin_install_directories)
  # Run by every component's install, as CPack installs them one at a time.
  install(CODE "include(\"${_install_directories_list}\")
    set(_created_install_directories \"\")
    foreach(directory IN LISTS _install_directories)
      if(NOT IS_ABSOLUTE \"\${directory}\")
        set(directory \"\${CMAKE_INSTALL_PREFIX}/\${directory}\")
      endif()
      get_filename_component(directory \"\$ENV{DESTDIR}\${directory}\" ABSOLUTE)
      # This directory and each parent up to the first that exists (DESTDIR's
      # own among them, made readable but not listed).
      while(NOT EXISTS \"\${directory}\")
        list(APPEND _created_install_directories \"\${directory}\")
        get_filename_component(directory \"\${directory}\" DIRECTORY)
      endwhile()
    endforeach()"
    ALL_COMPONENTS)
endfunction()

function(install_directory directory)
  set_property(GLOBAL APPEND PROPERTY INSTALL_DIRECTORIES "${directory}")
endfunction()

function(end_install_directories)
  get_property(directories GLOBAL PROPERTY INSTALL_DIRECTORIES)
  list(REMOVE_DUPLICATES directories)
  file(CONFIGURE OUTPUT ${_install_directories_list}
       CONTENT "set(_install_directories \"@directories@\")\n" @ONLY)
  install(CODE [[
    list(REMOVE_DUPLICATES _created_install_directories)
    # Only those this install made: one component installed alone makes the
    # folders of its own files, not every destination's.
    set(made "")
    foreach(directory IN LISTS _created_install_directories)
      if(IS_DIRECTORY "${directory}")
        file(CHMOD "${directory}" DIRECTORY_PERMISSIONS
             OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        list(APPEND made "${directory}")
      endif()
    endforeach()
    set(listed "")
    if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
      get_filename_component(staged_root "$ENV{DESTDIR}/" ABSOLUTE)
      string(LENGTH "${staged_root}" root_length)
      foreach(directory IN LISTS made)
        string(FIND "${directory}/" "${staged_root}/" at)
        if(at EQUAL 0 AND NOT directory STREQUAL staged_root)
          string(SUBSTRING "${directory}" ${root_length} -1 directory)
          list(APPEND listed "${directory}")
        endif()
      endforeach()
    else()
      set(listed ${made})
    endif()
    # A directory's name sorts before those of what it holds: in reverse, after them.
    list(SORT listed ORDER DESCENDING)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${listed})]]
    ALL_COMPONENTS)
endfunction()
