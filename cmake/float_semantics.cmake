# Stops the configure step when the compiler, with the flags this build gives
# it, would change a float result of the dialogues: a division made a
# multiplication by the reciprocal, additions regrouped, NaN or the sign of zero
# assumed away, subnormal numbers flushed to zero at start-up, a multiplication
# fused with an addition, or float computed in a wider format (excess precision,
# which would pass for several of these at once). Neither compiler says all of this in a macro (Clang
# defines none for -freciprocal-math or -fassociative-math, neither for
# contraction, and the flush is a matter of the link), so a probe is built with
# the flags of each configuration, the project's own included, and run: through
# the emulator in a cross build, not at all in a cross build without one
# (cmake/binary32_check.cpp still refuses what the compiler's macros show).
# A probe that cannot run where a run was expected stops the configure step
# saying so, not blaming the flags.
#
# check_float_semantics(PROJECT_OPTIONS...): the float options the project adds
# after the builder's flags.
function(check_float_semantics)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "Float results: not checked, the build machine cannot run the target's programs")
    return()
  endif()
  set(configurations ${CMAKE_CONFIGURATION_TYPES})
  if(NOT configurations)
    set(configurations "${CMAKE_BUILD_TYPE}")
  endif()
  # A build of no type is one configuration too, "" (CMAKE_CXX_FLAGS alone),
  # which a loop over the list would pass over.
  list(LENGTH configurations count)
  if(count EQUAL 0)
    set(count 1)
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    set(configuration "")
    if(configurations)
      list(GET configurations ${index} configuration)
    endif()
    string(TOUPPER "${configuration}" upper)
    # Checked once for each set of flags, again whenever they change.
    set(build_flags "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}} ${ARGN}"
                    "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${upper}}")
    if("${build_flags}" STREQUAL "${FLOAT_SEMANTICS_CHECKED_${upper}}")
      continue()
    endif()
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${configuration})
    separate_arguments(config_link_flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS_${upper}}")
    unset(FLOAT_SEMANTICS_FAULTS CACHE)
    try_run(FLOAT_SEMANTICS_FAULTS float_probe_built
      ${CMAKE_BINARY_DIR}/CMakeFiles/float-semantics ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/float_semantics_probe.cpp
      COMPILE_DEFINITIONS ${ARGN}
      LINK_OPTIONS ${config_link_flags}
      COMPILE_OUTPUT_VARIABLE compile_output
      RUN_OUTPUT_VARIABLE faults)
    set(described "with CMAKE_CXX_FLAGS \"${CMAKE_CXX_FLAGS}\"")
    if(configuration)
      string(APPEND described " and CMAKE_CXX_FLAGS_${upper} \"${CMAKE_CXX_FLAGS_${upper}}\"")
    endif()
    # A probe that ran to its end says so on its last line. Without it, the
    # probe did not run here (a program for another machine, an emulator that
    # fails), which says nothing of the flags.
    set(ran_to_its_end OFF)
    if(faults MATCHES "^(.*)float semantics checked\n$")
      set(ran_to_its_end ON)
      set(faults "${CMAKE_MATCH_1}")
    endif()
    if(NOT float_probe_built)
      message(FATAL_ERROR "Float results: the probe does not build ${described}:\n${compile_output}")
    elseif(NOT ran_to_its_end OR NOT FLOAT_SEMANTICS_FAULTS MATCHES "^[0-9]+$")
      string(STRIP "${faults}" output)
      message(FATAL_ERROR
        "Float results: the probe, built ${described}, did not run on this machine, so the flags are not "
        "checked (${FLOAT_SEMANTICS_FAULTS}: \"${output}\").\n"
        "A build for another machine is a cross build: give it CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR "
        "(or a toolchain file), and CMAKE_CROSSCOMPILING_EMULATOR to check and test its programs here.")
    elseif(NOT FLOAT_SEMANTICS_FAULTS STREQUAL "0")
      message(FATAL_ERROR
        "Float results: ${described} the compiler changes what the programs compute in binary32:\n"
        "${faults}"
        "Build without the flags named: the programs' figures must be exact.")
    endif()
    set(FLOAT_SEMANTICS_CHECKED_${upper} "${build_flags}" CACHE INTERNAL "flags whose float results were checked")
    if(configuration)
      message(STATUS "Float results: exact with the flags of the ${configuration} build")
    else()
      message(STATUS "Float results: exact with the flags of this build")
    endif()
  endforeach()
endfunction()
