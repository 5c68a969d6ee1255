# Registers a test program with CTest. In the cross build CTest runs it
# through CMAKE_CROSSCOMPILING_EMULATOR (Wine), set by the toolchain file.
function(byteshift_add_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
endfunction()
