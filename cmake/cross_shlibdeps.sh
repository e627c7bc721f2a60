#!/bin/sh
# dpkg-shlibdeps for a cross build, as cpack's DEB generator calls it: the libraries are found in
# the cross compilers' sysroot, whose Debian packages (libc6-arm64-cross and the like) name the
# packages of that architecture as libc6:arm64, or by their own name; the package depends on
# those of its own architecture, libc6 and the like.
#   cross_shlibdeps.sh SYSROOT ARCHITECTURE DPKG_SHLIBDEPS_ARGUMENT...
set -eu
sysroot=$1 architecture=$2
shift 2
case " $* " in
*" --version "* | *" --help "*) exec dpkg-shlibdeps "$@" ;;
esac
dpkg-shlibdeps "-l$sysroot/lib" "$@" | sed "s/:$architecture\\b//g; s/-$architecture-cross\\b//g"
