# What `cmake --install` puts beside the program and its driver, and the Debian package that
# `cpack -G DEB` makes of it in the build tree; with the Windows builds, `cpack` also makes their
# zips (cmake/windows_package.cmake).

# What the package ships is built with the distribution's hardening, as Debian builds its
# packages; fortifying needs optimisation, and the sanitizers' builds are for the tests only.
if(NOT DMXTEST_SANITIZE)
  foreach(target dmxtest_logic ftd2xx_linux_objects ftd2xx_virtual_line dmxtest_installed ftd2xx_linux ftd2xx_virtual)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endforeach()
  foreach(target dmxtest_installed ftd2xx_linux ftd2xx_virtual)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endforeach()
endif()

# The man page, made of its template with this version in its title line, compressed as Debian
# keeps man pages: gzip -9n keeps no name or time in it, so that the same page gives the same bytes.
set(DMXTEST_MAN_PAGE ${PROJECT_BINARY_DIR}/dmxtest.1)
configure_file(docs/dmxtest.1.in ${DMXTEST_MAN_PAGE} @ONLY)

function(add_gzipped name source destination)
  set(gzipped ${PROJECT_BINARY_DIR}/for-install/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND gzip -9n --stdout ${source} > ${gzipped}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(gzipped_${name} ALL DEPENDS ${gzipped})
  add_dependencies(dmxtest gzipped_${name})
  install(FILES ${gzipped} DESTINATION ${destination})
endfunction()
add_gzipped(dmxtest.1 ${DMXTEST_MAN_PAGE} share/man/man1)
# bash's completion of the options, where bash-completion looks for a command's own.
install(FILES cmake/bash_completion.sh DESTINATION share/bash-completion/completions RENAME dmxtest)
# CHANGELOG.md as the Debian changelog that a native package carries.
set(debian_changelog ${PROJECT_BINARY_DIR}/changelog)
add_custom_command(OUTPUT ${debian_changelog}
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${DMXTEST_CONTACT}
    ${debian_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.sh
  VERBATIM)
add_gzipped(changelog ${debian_changelog} share/doc/dmxtest)

# The virtual interface, for a dry run of the installed tool: LD_LIBRARY_PATH=/usr/lib/dmxtest/virtual.
install(TARGETS ftd2xx_virtual LIBRARY DESTINATION lib/dmxtest/virtual)
add_dependencies(dmxtest ftd2xx_virtual)

# The README with the pages it points to, so that its links hold where it is installed; and the
# license as Debian's machine-readable copyright file, with the MIT license under its Debian name.
install(FILES README.md HACKING.md BENCHMARKS.md DESTINATION share/doc/dmxtest)
install(DIRECTORY docs/ DESTINATION share/doc/dmxtest/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.svg")
install(DIRECTORY examples/ DESTINATION share/doc/dmxtest/examples)
file(READ LICENSE license)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" permission "${license}")
string(REGEX REPLACE "\n+$" "" permission "${permission}")
string(REGEX REPLACE "\n\n" "\n.\n" permission "${permission}")
string(REPLACE "\n" "\n " permission " ${permission}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/for-install/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: dmxtest

Files: *
Copyright: 2026 the dmxtest developers
License: Expat
${permission}
" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/for-install/copyright DESTINATION share/doc/dmxtest)

# The package's installed tree is the one the prefix /usr gives. Its dependencies are the packages
# of the libraries the programs link (cmake/debian_depends.cmake). Every file gets the time of the
# last commit (cmake/package_times.cmake), so that a commit packed twice gives the same bytes.
set(CPACK_PACKAGE_NAME dmxtest)
set(CPACK_PACKAGE_VENDOR "dmxtest developers")
set(CPACK_PACKAGE_CONTACT "${DMXTEST_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send DMX512 frames to an FTDI-based interface until a key is pressed")
set(CPACK_PACKAGE_DESCRIPTION "dmxtest tells whether a DMX512 lighting interface built on an FTDI
USB serial chip, and the lights behind it, respond: it lists the interfaces,
opens the first and sends full frames of one value with a running count until
a key is pressed. Its driver library works through the kernel's ftdi_sio
driver; a virtual interface in /usr/lib/dmxtest/virtual allows a dry run.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DMXTEST_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_times.cmake
  ${PROJECT_SOURCE_DIR}/cmake/debian_depends.cmake)
set(CPACK_GENERATOR DEB)
if(CMAKE_CROSSCOMPILING)
  # Made for the architecture of the cross build (cmake/linux-cross.cmake), not for this
  # machine's, with the dependencies read from the cross compilers' libraries.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DMXTEST_DEBIAN_ARCHITECTURE})
  set(CPACK_DMXTEST_CROSS_SYSROOT ${CMAKE_FIND_ROOT_PATH})
endif()
if(DMXTEST_WINDOWS)
  # The zips are made of the Windows builds' own install rules; cmake/windows_builds.cmake writes
  # what the ZIP generator needs to find them.
  list(APPEND CPACK_GENERATOR ZIP)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/windows/zips.cmake)
endif()
include(CPack)
