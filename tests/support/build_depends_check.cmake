# The build dependencies the sources list (packaging/debian-build-depends), as
# Debian's own parser reads them (PERL's Dpkg::Deps): a packaging's build with
# the nocheck profile needs cmake alone, at the version CMakeLists.txt and the
# presets need; without it, GoogleTest and the package that holds the manual
# suite's groff (GROFF, as DPKG_QUERY names its package) among the rest; and,
# where APT_GET is given, the command HACKING.md gives to install them
# (packaging/install-build-depends), run here to show what it would do, finds
# every one.
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(SOURCE_DIR PERL)
set(list "${SOURCE_DIR}/packaging/debian-build-depends")

# The relations left by the build profiles named, one a line, as dpkg reduces them.
function(build_depends variable)
  execute_process(
    COMMAND "${PERL}" -MDpkg::Deps -e [[
      local $/; my $text = <STDIN>; $text =~ s/^#.*\n//mg;
      my $deps = deps_parse($text, build_dep => 1, reduce_profiles => 1, build_profiles => [@ARGV])
        or die "not in Build-Depends syntax\n";
      print join("\n", map { $_->output } $deps->get_deps), "\n";]] ${ARGN}
    INPUT_FILE "${list}" RESULT_VARIABLE failed OUTPUT_VARIABLE relations ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${list} as dpkg reads it, profiles \"${ARGN}\": ${errors}")
  endif()
  string(REGEX REPLACE "\n$" "" relations "${relations}")
  string(REPLACE "\n" ";" relations "${relations}")
  set(${variable} "${relations}" PARENT_SCOPE)
endfunction()

file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" minimum REGEX "^cmake_minimum_required")
string(REGEX REPLACE ".*VERSION ([0-9.]+).*" "\\1" minimum "${minimum}")
file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON presets_major GET "${presets}" cmakeMinimumRequired major)
string(JSON presets_minor GET "${presets}" cmakeMinimumRequired minor)
if(NOT "${presets_major}.${presets_minor}" VERSION_EQUAL minimum)
  message(FATAL_ERROR "CMakePresets.json needs CMake ${presets_major}.${presets_minor}, CMakeLists.txt ${minimum}")
endif()

build_depends(for_the_build_alone nocheck)
if(NOT for_the_build_alone STREQUAL "cmake (>= ${minimum})")
  message(FATAL_ERROR "with nocheck, a packaging's build needs \"${for_the_build_alone}\", "
                      "not cmake (>= ${minimum}) alone: ${list}")
endif()

build_depends(for_the_tests)
set(expected libgtest-dev)
if(GROFF)
  get_filename_component(groff "${GROFF}" REALPATH)
  execute_process(COMMAND "${DPKG_QUERY}" -S "${groff}" RESULT_VARIABLE failed OUTPUT_VARIABLE holder)
  if(failed)
    message(FATAL_ERROR "no package holds ${groff}, the manual suite's groff")
  endif()
  string(REGEX REPLACE ":.*" "" holder "${holder}")
  list(APPEND expected "${holder}")
endif()
foreach(package IN LISTS expected)
  if(NOT for_the_tests MATCHES "(^|;)${package}(:native)?( |;|$)")
    message(FATAL_ERROR "${list} does not list ${package}, which the suites use:\n${for_the_tests}")
  endif()
endforeach()

if(APT_GET)
  execute_process(COMMAND "${SOURCE_DIR}/packaging/install-build-depends" --simulate
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "packaging/install-build-depends --simulate failed:\n${output}")
  endif()
endif()
message(STATUS "the build dependencies: ${for_the_tests}")
