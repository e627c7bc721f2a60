# The Windows builds, cross-built with mingw-w64 from this same tree: dmxtest.exe with the virtual
# FTD2XX.dll for 64-bit Windows, the same linked for 32-bit Windows, where the stdcall decoration
# of the imports checks the calling convention, and the programs that test the Windows console.
include(ExternalProject)

set(DMXTEST_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)

function(add_windows_build name source_dir toolchain)
  ExternalProject_Add(${name}
    SOURCE_DIR ${source_dir}
    BINARY_DIR ${DMXTEST_WINDOWS_DIR}/${name}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}
      -DCMAKE_BUILD_TYPE=Release
      ${ARGN}
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON
    INSTALL_COMMAND "")
endfunction()

add_windows_build(dmxtest_windows_x86_64 ${PROJECT_SOURCE_DIR} mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF)
add_windows_build(dmxtest_windows_i686 ${PROJECT_SOURCE_DIR} mingw-w64-i686.cmake -DBUILD_TESTING=OFF)

# Where the wine tests find dmxtest.exe with the virtual FTD2XX.dll beside it.
set(DMXTEST_WINDOWS_RUN_DIR ${DMXTEST_WINDOWS_DIR}/run)
ExternalProject_Get_Property(dmxtest_windows_x86_64 BINARY_DIR)
ExternalProject_Add_Step(dmxtest_windows_x86_64 beside_virtual_interface
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DMXTEST_WINDOWS_RUN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BINARY_DIR}/dmxtest.exe ${BINARY_DIR}/virtual/FTD2XX.dll
    ${DMXTEST_WINDOWS_RUN_DIR}
  DEPENDEES build
  ALWAYS ON)

if(BUILD_TESTING)
  find_path(GOOGLETEST_SOURCE_DIR googletest/CMakeLists.txt PATHS /usr/src/googletest REQUIRED
    DOC "GoogleTest's source tree, built for Windows with the console's test programs")
  add_windows_build(dmxtest_windows_tests ${PROJECT_SOURCE_DIR}/tests/windows/programs mingw-w64-x86_64.cmake
    -DGOOGLETEST_SOURCE_DIR=${GOOGLETEST_SOURCE_DIR})
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
