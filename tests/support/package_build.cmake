# Makes the packages the package tests look at, in one of two stages, each a
# test of its own, without SOURCE_DATE_EPOCH.
# STAGE checkout, from SOURCE_DIR:
# - a release build in BUILD_DIR, made anew, with the compiler (and the
#   COMPILER_LAUNCHER, when given) of the build that runs the
#   tests, packaged by CPack into PACKAGE_DIR with the
#   source release, and the Windows build in WINDOWS_BUILD_DIR, when given,
#   packaged there too;
# - and the .deb and the tarball again with SOURCE_DATE_EPOCH DATED_EPOCH,
#   which lies after the build's clock, in DATED_DIR;
# - in a time zone ahead of UTC (the zip too, when there is one) and in one
#   behind it, in OTHER_BUILDERS_DIR/time-zone-ahead and time-zone-behind (a
#   time read as local lies before SOURCE_DATE_EPOCH in the one, which
#   dpkg-deb keeps, after it in the other); and by a builder who is not root
#   (in a user namespace, as the user 1000), in OTHER_BUILDERS_DIR/not-root,
#   or where no user namespace can be made, the reason in
#   OTHER_BUILDERS_DIR/not-root/skipped.
# STAGE source-release, a native build's only, once the first has run: the
# packages made again from a second copy of the sources, in different folders,
# at a different time and under a different umask:
# - from that source release, SOURCE_RELEASE_NAME.tar.gz, unpacked into REBUILD_DIR and made private to
#   its owner, under umask 077 with the same compiler: the README's package
#   workflows (package-windows with WINDOWS_BUILD_DIR, without the builder's
#   flags BUILDERS_FLAGS names, which are not mingw-w64's), which leave their
#   packages in its build/packages, and the release build installed into
#   REBUILD_DIR/install, whose share/ is there already with the mode 0750;
# - the source release again from a copy of the unpacked one without its
#   SOURCE_FILES, as from a checkout where git is not installed, into
#   REBUILD_DIR/without-git/packages;
# - and the programs with debug information (-g), from SOURCE_DIR into
#   REBUILD_DIR/debug-checkout and from the unpacked source release into its
#   build/debug-info.
# Each copy of the sources holds a build folder of another name than build/
# (debhelper's obj-x86_64-linux-gnu, a user's mybuild), and the unpacked
# release a distribution's debian/ as well, which no source release made from
# them may hold.
# Each build is configured with COMPILER_SETTING, which chooses the compiler
# and the target as the tests' build was configured (an initial cache,
# tests/CMakeLists.txt); the README's workflows with CXX_COMPILER.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(STAGE SOURCE_DIR PACKAGE_DIR CXX_COMPILER COMPILER_SETTING CPACK_COMMAND)

function(build_step what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=SOURCE_DATE_EPOCH ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${what} failed")
  endif()
endfunction()

# With the flags of the build that runs the tests, unless CXX_FLAGS is left
# undefined, for a toolchain file's own.
set(compiler_setting "${COMPILER_SETTING}")
set(flags_setting "")
if(DEFINED CXX_FLAGS)
  set(flags_setting "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
endif()

function(make_from_the_checkout)
  # The test's own unpacked copies too (SCRATCH_DIR), left by its last run; and
  # the release build, whose files of an earlier run (a changelog, a README)
  # would stand in for those this run fails to make. The build's compiler
  # launcher (ccache), when it has one, keeps the build from scratch quick.
  file(REMOVE_RECURSE "${BUILD_DIR}" "${PACKAGE_DIR}" "${DATED_DIR}" "${OTHER_BUILDERS_DIR}" "${SCRATCH_DIR}")
  set(launcher "")
  if(COMPILER_LAUNCHER)
    set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${COMPILER_LAUNCHER}")
  endif()
  build_step("configuring the release build"
    "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    "${compiler_setting}" ${flags_setting} ${launcher})
  build_step("building the release build" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 4)
  build_step("cpack" "${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${PACKAGE_DIR}")
  build_step("cpack for the source release" "${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackSourceConfig.cmake" -B "${PACKAGE_DIR}")
  if(WINDOWS_BUILD_DIR)
    build_step("cpack for the zip" "${CPACK_COMMAND}" --config "${WINDOWS_BUILD_DIR}/CPackConfig.cmake" -B "${PACKAGE_DIR}")
  endif()

  # And once more, for a builder who sets SOURCE_DATE_EPOCH.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${DATED_EPOCH}
                          "${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${DATED_DIR}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cpack with SOURCE_DATE_EPOCH failed")
  endif()

  # And by other builders, from the same build: in another time zone, and not root.
  foreach(zone "ahead;IST-5:30" "behind;BRT3")
    list(POP_FRONT zone name tz)
    build_step("cpack in a time zone ${name} of UTC" TZ=${tz} "${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake"
      -B "${OTHER_BUILDERS_DIR}/time-zone-${name}")
  endforeach()
  if(WINDOWS_BUILD_DIR)
    build_step("cpack for the zip in a time zone ahead of UTC" TZ=IST-5:30
      "${CPACK_COMMAND}" --config "${WINDOWS_BUILD_DIR}/CPackConfig.cmake" -B "${OTHER_BUILDERS_DIR}/time-zone-ahead")
  endif()
  set(not_root unshare --user --map-user=1000 --map-group=1000)
  execute_process(COMMAND ${not_root} true RESULT_VARIABLE no_namespace OUTPUT_QUIET ERROR_QUIET)
  if(no_namespace)
    file(WRITE "${OTHER_BUILDERS_DIR}/not-root/skipped" "no user namespace can be made here (unshare --user, util-linux)")
  else()
    build_step("cpack as a builder who is not root"
      ${not_root} "${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OTHER_BUILDERS_DIR}/not-root")
  endif()
endfunction()

function(make_again_from_the_source_release)
  file(REMOVE_RECURSE "${REBUILD_DIR}")
  set(source_release "${PACKAGE_DIR}/${SOURCE_RELEASE_NAME}.tar.gz")
  file(MAKE_DIRECTORY "${REBUILD_DIR}")
  build_step("unpacking the source release" "${CMAKE_COMMAND}" -E chdir "${REBUILD_DIR}" "${CMAKE_COMMAND}" -E tar xzf
    "${source_release}")
  set(tree "${REBUILD_DIR}/${SOURCE_RELEASE_NAME}")
  build_step("making the copy private" chmod -R go= "${tree}")
  set(private /bin/sh -c "umask 077 && exec \"$@\"" private)

  # A copy of the sources with no git and no SOURCE_FILES to say which files are the project's.
  set(without_git "${REBUILD_DIR}/without-git")
  get_filename_component(tree_name "${tree}" NAME)
  build_step("copying the source release" "${CMAKE_COMMAND}" -E copy_directory "${tree}" "${without_git}/${tree_name}")
  file(REMOVE "${without_git}/${tree_name}/SOURCE_FILES")
  build_step("configuring a build folder of another name without git"
    "${CMAKE_COMMAND}" -S "${without_git}/${tree_name}" -B "${without_git}/${tree_name}/mybuild" -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_Git=ON "${compiler_setting}")
  build_step("cpack for the source release without git"
    "${CPACK_COMMAND}" --config "${without_git}/${tree_name}/mybuild/CPackSourceConfig.cmake" -B "${without_git}/packages")
  build_step("configuring a build folder of another name in the source release"
    ${private} "${CMAKE_COMMAND}" -S "${tree}" -B "${tree}/obj-x86_64-linux-gnu" -DBUILD_TESTING=OFF "${compiler_setting}")
  file(WRITE "${tree}/debian/rules" "#!/usr/bin/make -f\n%:\n\tdh $@ --buildsystem=cmake\n")

  set(compiler "CXX=${CXX_COMPILER}" "CXXFLAGS=${CXX_FLAGS}")
  build_step("the package workflow of the source release"
    ${compiler} ${private} "${CMAKE_COMMAND}" -E chdir "${tree}" "${CMAKE_COMMAND}" --workflow --preset package)
  if(WINDOWS_BUILD_DIR)
    separate_arguments(unset_builders_flags UNIX_COMMAND "${BUILDERS_FLAGS}")
    list(TRANSFORM unset_builders_flags PREPEND --unset=)
    build_step("the package-windows workflow of the source release"
      ${unset_builders_flags} ${private} "${CMAKE_COMMAND}" -E chdir "${tree}" "${CMAKE_COMMAND}" --workflow --preset package-windows)
  endif()
  file(MAKE_DIRECTORY "${REBUILD_DIR}/install/share")
  file(CHMOD "${REBUILD_DIR}/install" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(CHMOD "${REBUILD_DIR}/install/share" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  build_step("installing the release build of the source release"
    ${private} "${CMAKE_COMMAND}" --install "${tree}/build/release" --prefix "${REBUILD_DIR}/install")

  # The debug information names the sources and the build folder, each at its own path here.
  build_step("configuring the debug build of the checkout"
    "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${REBUILD_DIR}/debug-checkout" -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF "${compiler_setting}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -g")
  build_step("configuring the debug build of the source release" ${private}
    "${CMAKE_COMMAND}" -S "${tree}" -B "${tree}/build/debug-info" -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF "${compiler_setting}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -g")
  foreach(build "${REBUILD_DIR}/debug-checkout" "${tree}/build/debug-info")
    build_step("building ${build}" "${CMAKE_COMMAND}" --build "${build}" --parallel 4 --target grade-average add-two)
  endforeach()
endfunction()

if(STAGE STREQUAL "checkout")
  make_from_the_checkout()
elseif(STAGE STREQUAL "source-release")
  require_variables(SOURCE_RELEASE_NAME REBUILD_DIR)
  make_again_from_the_source_release()
else()
  message(FATAL_ERROR "STAGE is checkout or source-release, not ${STAGE}")
endif()
