# The Windows builds, cross-built with mingw-w64 from this same tree: dmxtest.exe with the virtual
# FTD2XX.dll for 64-bit Windows, the same built for 32-bit Windows, where the build checks each
# declaration's calling convention against the stdcall decoration of ftd2xx.def, and the programs
# that test the Windows console.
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

# `cpack` makes a zip of each Windows build, of what its install rules take
# (cmake/windows_package.cmake); the DEB generator goes on with this build's own.
set(zips)
foreach(architecture x86_64 i686)
  string(TOUPPER ${architecture} upper)
  string(APPEND zips "
  if(NOT EXISTS ${DMXTEST_WINDOWS_DIR}/dmxtest_windows_${architecture}/dmxtest.exe)
    message(FATAL_ERROR \"The zips need the Windows builds, which are built by a build of everything: cmake --build ${CMAKE_BINARY_DIR}\")
  endif()
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${DMXTEST_WINDOWS_DIR}/dmxtest_windows_${architecture} dmxtest windows_${architecture} /)
  set(CPACK_COMPONENTS_WINDOWS_${upper} windows_${architecture})
  set(CPACK_ARCHIVE_WINDOWS_${upper}_FILE_NAME dmxtest-${PROJECT_VERSION}-windows-${architecture})")
endforeach()
file(CONFIGURE OUTPUT ${DMXTEST_WINDOWS_DIR}/zips.cmake CONTENT "\
if(CPACK_GENERATOR STREQUAL \"ZIP\")
  set(CPACK_INSTALL_CMAKE_PROJECTS)${zips}
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows_x86_64 windows_i686)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
endif()
" @ONLY)

if(BUILD_TESTING)
  find_path(GOOGLETEST_SOURCE_DIR googletest/CMakeLists.txt PATHS /usr/src/googletest
    DOC "GoogleTest's source tree, built for Windows with the console's test programs")
  dmxtest_group(windows_tests "$CACHE{DMXTEST_WINDOWS}" "the Windows builds' tests under wine" OPTION DMXTEST_WINDOWS
    PROGRAMS WINE=wine TMUX=tmux UNZIP=unzip NEEDS DMXTEST_TOOL_TESTS GOOGLETEST_SOURCE_DIR)
endif()
if(windows_tests)
  add_windows_build(dmxtest_windows_tests ${PROJECT_SOURCE_DIR}/tests/windows/programs mingw-w64-x86_64.cmake
    -DGOOGLETEST_SOURCE_DIR=${GOOGLETEST_SOURCE_DIR})
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
