# Cross build for 32-bit Windows with Debian's mingw-w64 i686 compilers.
#
# Test programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR). CTest gives
# them a Wine prefix of their own inside the build folder (see
# ByteshiftTesting.cmake); to run one by hand, set WINEPREFIX to that folder,
# WINEDEBUG=-all, and WINEDLLOVERRIDES="mscoree,mshtml=" so that a new prefix
# does not try to install Mono and Gecko.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BYTESHIFT_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model: GCC 12's win32 model has no std::mutex or
# std::thread, which GoogleTest needs. Its winpthread is linked in statically.
set(CMAKE_C_COMPILER ${BYTESHIFT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BYTESHIFT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BYTESHIFT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BYTESHIFT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Any i686 CPU: no SSE or SSE2 in the baseline, x87 floating point. Vector
# code is chosen at run time where it pays.
set(CMAKE_C_FLAGS_INIT "-march=i686 -mtune=generic -mfpmath=387")
set(CMAKE_CXX_FLAGS_INIT "-march=i686 -mtune=generic -mfpmath=387")

# The runtime goes into the executable, so it imports only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(BYTESHIFT_WINE wine)
if(BYTESHIFT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BYTESHIFT_WINE})
endif()
