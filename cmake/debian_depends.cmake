# Run by cpack on the installed tree, before it packs it: the Debian package depends on the
# packages of the libraries its programs link, as dpkg-shlibdeps finds them. CPack's own search
# for them would also give the package maintainer scripts that call ldconfig, since our driver is
# in a folder of /usr/lib; the loader never searches that folder, so nothing needs ldconfig.
# In a cross build the libraries are those of the cross compilers' sysroot, whose Debian packages
# (libc6-arm64-cross and the like) name the packages of that architecture as libc6:arm64, or by
# their own name: the package depends on those of its own architecture, libc6 and the like.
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
set(cross_libraries "")
if(CPACK_DMXTEST_CROSS_SYSROOT)
  set(cross_libraries -l${CPACK_DMXTEST_CROSS_SYSROOT}/lib)
endif()
execute_process(COMMAND ${DPKG_SHLIBDEPS} ${cross_libraries} -O ${programs}
  WORKING_DIRECTORY ${root}
  OUTPUT_VARIABLE substitution
  RESULT_VARIABLE result
  ERROR_VARIABLE reason
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${root}/debian ${root}/DEBIAN)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps could not find what the package depends on (${result}): ${reason}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${substitution}")
if(CPACK_DMXTEST_CROSS_SYSROOT)
  set(architecture ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  string(REGEX REPLACE ":${architecture}([ ,]|$)" "\\1" depends "${depends}")
  string(REGEX REPLACE "-${architecture}-cross([ ,]|$)" "\\1" depends "${depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
