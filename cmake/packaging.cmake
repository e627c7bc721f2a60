# What `cmake --install` puts beside the program and the library, and the Debian package that
# `cpack -G DEB` makes of it in the build tree.

# The man page, compressed as Debian keeps man pages.
set(DMXTEST_MAN_PAGE ${PROJECT_SOURCE_DIR}/docs/dmxtest.1)
set(DMXTEST_MAN_PAGE_GZ ${PROJECT_BINARY_DIR}/dmxtest.1.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DMXTEST_MAN_PAGE})
file(COPY ${DMXTEST_MAN_PAGE} DESTINATION ${PROJECT_BINARY_DIR}/man)
file(ARCHIVE_CREATE OUTPUT ${DMXTEST_MAN_PAGE_GZ} PATHS ${PROJECT_BINARY_DIR}/man/dmxtest.1
     FORMAT raw COMPRESSION GZip)
install(FILES ${DMXTEST_MAN_PAGE_GZ} DESTINATION share/man/man1)

# The README with the pages it points to, so that its links hold where it is installed.
install(FILES README.md DESTINATION share/doc/dmxtest)
install(DIRECTORY docs/ DESTINATION share/doc/dmxtest/docs FILES_MATCHING PATTERN "*.md")

# Package installed tree as the prefix /usr gives it: /usr/bin/dmxtest and
# /usr/lib/dmxtest/libftd2xx.so. Its dependencies are the packages of the libraries the two link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dmxtest)
set(CPACK_PACKAGE_VENDOR "dmxtest developers")
set(CPACK_PACKAGE_CONTACT "dmxtest developers <dmxtest@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send DMX512 frames to an FTDI-based interface until a key is pressed")
set(CPACK_PACKAGE_DESCRIPTION "dmxtest tells whether a DMX512 lighting interface built on an FTDI
USB serial chip, and the lights behind it, respond: it lists the interfaces, opens the first and
sends full frames of one value with a running count until a key is pressed. Its driver library
works through the kernel's ftdi_sio driver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
