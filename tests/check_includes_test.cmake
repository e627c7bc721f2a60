# check_includes.cmake on a small tree of its own: silent on the includes the arrows allow, and failing,
# naming the file and the line, on each include against them.
#   cmake -DCHECK=check_includes.cmake -DWORK_DIR=DIR -P check_includes_test.cmake
cmake_minimum_required(VERSION 3.20)
set(tree ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${tree})

# Each part including all that it may.
set(allowed
  "app/main.cpp: app/run.h device/find.h dmx/send.h console/say.h driver/ftd2xx.h"
  "app/run.h:"
  "device/find.h: device/open.h console/say.h driver/ftd2xx.h driver/common/rules.h"
  "device/open.h:"
  "dmx/send.h: dmx/frame.h console/say.h driver/ftd2xx.h"
  "dmx/frame.h:"
  "console/say.h: console/keys.h"
  "console/keys.h:"
  "driver/ftd2xx.h:"
  "driver/common/table.h: driver/common/rules.h driver/ftd2xx.h"
  "driver/common/rules.h:"
  "driver/linux/tty.cpp: driver/linux/tty.h driver/common/table.h driver/ftd2xx.h"
  "driver/linux/tty.h:"
  "driver/virtual/line.cpp: driver/virtual/line.h driver/common/table.h driver/ftd2xx.h"
  "driver/virtual/line.h:")
foreach(entry ${allowed})
  string(REGEX MATCH "^[^:]+" source "${entry}")
  string(REGEX REPLACE "^[^:]+: ?" "" names "${entry}")
  separate_arguments(names UNIX_COMMAND "${names}")
  set(text "")
  foreach(name ${names})
    string(APPEND text "#include \"${name}\"\n")
  endforeach()
  file(WRITE ${tree}/${source} "${text}")
endforeach()

set(failures "")
function(check expected_status line)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected_status EQUAL 0 AND NOT status EQUAL 0)
    set(failures "${failures}\nthe allowed includes fail:\n${output}" PARENT_SCOPE)
    return()
  endif()
  string(FIND "${output}" "${line}" at)
  if(NOT expected_status EQUAL 0 AND (status EQUAL 0 OR at EQUAL -1))
    set(failures "${failures}\nnot named as against the arrows: ${line}\n${output}" PARENT_SCOPE)
  endif()
endfunction()

check(0 "")

# A file added to the tree, its one line, and the check run on it; each must fail.
set(forbidden
  "device/up.h|#include \"app/run.h\""
  "console/up.h|#include \"dmx/send.h\""
  "dmx/side.h|#include \"device/find.h\""
  "device/library.h|#include \"driver/linux/tty.h\""
  "dmx/library.h|#include \"driver/virtual/line.h\""
  "console/library.h|#include \"driver/ftd2xx.h\""
  "console/shared.h|#include \"driver/common/table.h\""
  "driver/common/library.h|#include \"driver/linux/tty.h\""
  "driver/common/up.h|#include \"console/say.h\""
  "driver/up.h|#include \"driver/common/table.h\""
  "driver/linux/other.h|#include \"driver/virtual/line.h\""
  "driver/virtual/other.h|#include \"driver/linux/tty.h\""
  "driver/linux/up.h|#include \"device/find.h\""
  "driver/common/relative.h|#include \"../linux/tty.h\""
  "driver/virtual/spaced.h|  #  include \"driver/linux/tty.h\""
  "app/tests.h|#include \"tests/rig.h\""
  "driver/windows/new.h|")
foreach(case ${forbidden})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 source)
  list(GET case 1 line)
  file(WRITE ${tree}/${source} "${line}\n")
  if(line)
    check(1 "${source}: ${line}")
  else()
    check(1 "${source}: in no part of the tool")
  endif()
  file(REMOVE ${tree}/${source})
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
