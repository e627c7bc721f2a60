# Run by cpack on the installed tree, before it packs it: the Debian package depends on the
# packages of the libraries its programs link, as dpkg-shlibdeps finds them. CPack's own search
# for them would also give the package maintainer scripts that call ldconfig, since our driver is
# in a folder of /usr/lib; the loader never searches that folder, so nothing needs ldconfig.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
cmake_policy(VERSION 3.20)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_SHLIBDEPS)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps to find what it depends on: "
    "apt-get install dpkg-dev")
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE programs RELATIVE ${root} ${root}/usr/bin/* ${root}/usr/lib/*)
# dpkg-shlibdeps wants a debian/control, and finds the package's own root, where $ORIGIN leads
# dmxtest to its driver, by the folder DEBIAN.
file(WRITE ${root}/debian/control "")
file(MAKE_DIRECTORY ${root}/DEBIAN)
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${programs}
  WORKING_DIRECTORY ${root}
  OUTPUT_VARIABLE substitution
  RESULT_VARIABLE result
  ERROR_VARIABLE reason
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${root}/debian ${root}/DEBIAN)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps could not find what the package depends on (${result}): ${reason}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${substitution}")
