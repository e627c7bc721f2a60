# The ARM builds, cross-built with Debian's cross compilers from this same tree: dmxtest, its
# drivers and the programs the QEMU tests' guest runs, for 64-bit (arm64) and 32-bit (armhf) ARM,
# each with its own Debian package, which `cpack` in that build's folder makes. Included before
# the tests, which run what they build.
include(ExternalProject)

set(DMXTEST_ARM_DIR ${CMAKE_BINARY_DIR}/arm)
set(DMXTEST_ARM_ARCHITECTURES arm64 armhf)
# Each architecture's cross compilers' triplet, whose sysroot is /usr/TRIPLET, and the name of
# QEMU's programs for it (qemu-NAME-static in user mode, qemu-system-NAME for a whole machine).
set(DMXTEST_ARM64_TRIPLET aarch64-linux-gnu)
set(DMXTEST_ARM64_QEMU aarch64)
set(DMXTEST_ARMHF_TRIPLET arm-linux-gnueabihf)
set(DMXTEST_ARMHF_QEMU arm)

foreach(architecture IN LISTS DMXTEST_ARM_ARCHITECTURES)
  ExternalProject_Add(dmxtest_${architecture}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${DMXTEST_ARM_DIR}/${architecture}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/linux-${architecture}.cmake
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DBUILD_TESTING=OFF
      -DDMXTEST_GUEST_PROGRAMS=ON
      -DDMXTEST_WINDOWS=OFF
      -DDMXTEST_CONTACT=${DMXTEST_CONTACT}
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON
    INSTALL_COMMAND "")
  # Until a build of everything has configured the ARM build, `cpack` in its folder finds this,
  # which says what to build first, as the zips do; the ARM build's own configuration replaces it.
  set(arm_build_dir ${DMXTEST_ARM_DIR}/${architecture})
  if(NOT EXISTS ${arm_build_dir}/CPackConfig.cmake)
    file(WRITE ${arm_build_dir}/CPackConfig.cmake "message(FATAL_ERROR \"The ${architecture} package needs the ARM \
builds, which are built by a build of everything: cmake --build ${CMAKE_BINARY_DIR}\")\n")
  endif()
endforeach()

# Their tests: each package's programs run here under qemu-user, and each build's in a QEMU guest
# of its architecture.
if(BUILD_TESTING)
  dmxtest_group(arm_tests "$CACHE{DMXTEST_ARM}" "the ARM builds' tests under QEMU" OPTION DMXTEST_ARM
    PROGRAMS QEMU_USER_ARM64=qemu-aarch64-static QEMU_USER_ARMHF=qemu-arm-static
      QEMU_SYSTEM_ARM64=qemu-system-aarch64 QEMU_SYSTEM_ARMHF=qemu-system-arm)
endif()
