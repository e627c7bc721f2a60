# dmxtest over the Linux driver on this machine, with the trace of DMXTEST_LINUX_TRACE=1 and without:
# the same standard output byte for byte and the same exit status; standard error without the
# trace at most the hint at a machine without interfaces, which the trace has too, and with it
# nothing but trace lines. DMXTEST_LINUX_INTERFACES names no interface, so that no interface of
# this machine is ever opened.
cmake_minimum_required(VERSION 3.20)

function(run_tool trace output errors status)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH DMXTEST_LINUX_INTERFACES=dmxtest-test-no-such-interface
      DMXTEST_LINUX_TRACE=${trace} ${TOOL}
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result TIMEOUT 20)
  set(${output} "${out}" PARENT_SCOPE)
  set(${errors} "${err}" PARENT_SCOPE)
  set(${status} "${result}" PARENT_SCOPE)
endfunction()

run_tool(0 plain_output plain_errors plain_status)
run_tool(1 traced_output traced_errors traced_status)

if(NOT plain_output STREQUAL traced_output)
  message(FATAL_ERROR "standard output differs with the trace on:\n--- without\n${plain_output}\n--- with\n${traced_output}")
endif()
if(NOT plain_status STREQUAL traced_status)
  message(FATAL_ERROR "exit status ${plain_status} without the trace, ${traced_status} with it")
endif()
string(REGEX MATCHALL "\n" plain_lines "${plain_errors}")
list(LENGTH plain_lines hints)
string(FIND "${traced_errors}" "${plain_errors}" in_trace)
if(hints GREATER 1 OR (hints EQUAL 1 AND (in_trace EQUAL -1 OR NOT plain_errors MATCHES "^libftd2xx: ")))
  message(FATAL_ERROR "standard error without the trace is more than one hint the trace has:\n${plain_errors}")
endif()
if(traced_errors STREQUAL "")
  message(FATAL_ERROR "no trace on standard error with DMXTEST_LINUX_TRACE=1")
endif()
string(REGEX REPLACE "\n$" "" trace_lines "${traced_errors}")
# A line's own semicolons would split it as a list.
string(REPLACE ";" "," trace_lines "${trace_lines}")
string(REPLACE "\n" ";" trace_lines "${trace_lines}")
foreach(line IN LISTS trace_lines)
  if(NOT line MATCHES "^libftd2xx: ")
    message(FATAL_ERROR "a line on standard error that is not the trace's: ${line}")
  endif()
endforeach()
message(STATUS "the same output with and without the trace (status ${plain_status}):\n${plain_output}")
