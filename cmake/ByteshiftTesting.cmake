# Registers a test program with CTest. In the cross build CTest runs it
# through CMAKE_CROSSCOMPILING_EMULATOR (Wine), set by the toolchain file,
# in a Wine prefix of the build's own that the wine_prefix fixture prepares.
set(BYTESHIFT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(BYTESHIFT_WINE_ENVIRONMENT
    "WINEPREFIX=${BYTESHIFT_WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

# Where a Linux test program's commands keep their journals: a folder of
# its own, so that no test finds another's, nor the user's own.
function(byteshift_test_state_home out name)
  set(${out} "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${name}" PARENT_SCOPE)
endfunction()

function(byteshift_add_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${BYTESHIFT_WINE_ENVIRONMENT}"
                                            FIXTURES_REQUIRED wine_prefix)
  else()
    byteshift_test_state_home(state ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${state}")
  endif()
endfunction()

# Tests that load the disk or the processors hard (huge files, kill loops),
# and tests that time how fast the program answers, never run side by side:
# one would make the other fail for reasons that are not the program's.
function(byteshift_needs_quiet_machine)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK byteshift_quiet_machine)
endfunction()
