# Cross-building for Windows with mingw-w64. Included by the toolchain file of each target, which
# sets DMXTEST_MINGW_TRIPLET first. The -posix compilers carry the C++ thread support.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DMXTEST_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${DMXTEST_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DMXTEST_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DMXTEST_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${DMXTEST_MINGW_TRIPLET}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${DMXTEST_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the thread library go inside each program and library, so that
# nothing but the system and FTD2XX.dll needs to be found beside them; and the link's time stays
# out of their headers, so that the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
