# One decision of dmxtest_group, in script mode: cmake -DMODE=... -DPROGRAM=... -P this file.
# Prints the outcome as "outcome: ON" or "outcome: OFF".
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/build_options.cmake)
set(needed_option ON)
dmxtest_group(GROUP "${MODE}" "the things" PROGRAMS FOUND=${PROGRAM} NEEDS needed_option)
message("outcome: ${GROUP}")
