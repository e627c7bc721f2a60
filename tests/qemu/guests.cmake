# The guests the QEMU tests run on, one for each line of tests/qemu/kernels. qemu_guests holds their
# names, which end the names of their tests: the kernel's version, after the architecture but on
# amd64 (for example 6.12, arm64-6.1); qemu_guest_NAME holds the guest's architecture and kernel
# version. DMXTEST_QEMU_KERNELS keeps only the guests it names.
set(DMXTEST_QEMU_KERNELS "" CACHE STRING
  "The guests the QEMU tests run on, by the names that end their tests (for example 6.12); all when empty")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/kernels kernel_lines REGEX "^[^#]")
set(qemu_guests "")
foreach(line IN LISTS kernel_lines)
  string(REGEX MATCHALL "[^ ]+" fields "${line}")
  list(GET fields 0 arch)
  list(GET fields 1 version)
  set(name ${arch}-${version})
  if(arch STREQUAL "amd64")
    set(name ${version})
  # A guest of another architecture runs that architecture's build (cmake/arm_builds.cmake).
  elseif(NOT arm_tests OR NOT arch IN_LIST DMXTEST_ARM_ARCHITECTURES)
    continue()
  endif()
  if(DMXTEST_QEMU_KERNELS STREQUAL "" OR name IN_LIST DMXTEST_QEMU_KERNELS)
    list(APPEND qemu_guests ${name})
    set(qemu_guest_${name} ${arch} ${version})
  endif()
endforeach()
foreach(name IN LISTS DMXTEST_QEMU_KERNELS)
  if(NOT name IN_LIST qemu_guests)
    message(FATAL_ERROR "DMXTEST_QEMU_KERNELS: tests/qemu/kernels has no guest ${name}")
  endif()
endforeach()
