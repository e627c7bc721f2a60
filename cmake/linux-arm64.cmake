# 64-bit ARM Linux (Debian's arm64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake
set(DMXTEST_LINUX_TRIPLET aarch64-linux-gnu)
set(DMXTEST_LINUX_PROCESSOR aarch64)
set(DMXTEST_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
