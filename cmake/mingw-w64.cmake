# Cross-building the Windows program with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# Libraries are looked for only under LUMIVANE_WINDOWS_DEPS, the prefix that
# scripts/build-windows-deps fills, never among the machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LUMIVANE_MINGW x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest and the C++ runtime need std::mutex.
set(CMAKE_C_COMPILER ${LUMIVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMIVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMIVANE_MINGW}-windres)
set(CMAKE_AR ${LUMIVANE_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${LUMIVANE_MINGW}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${LUMIVANE_MINGW})
if(LUMIVANE_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${LUMIVANE_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the programs run under wine without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
