# 32-bit ARM Linux with hardware floating point (Debian's armhf):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
set(DMXTEST_LINUX_TRIPLET arm-linux-gnueabihf)
set(DMXTEST_LINUX_PROCESSOR armv7l)
set(DMXTEST_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes each function whose argument passing changed in GCC 7.1; every part of dmxtest and the
# libraries it links are built by one compiler, so the notes only hide what matters in the output.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
