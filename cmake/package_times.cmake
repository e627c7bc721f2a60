# Run by cpack on the installed tree, before it packs it: every file and folder of a package gets
# the time of the last commit, as Debian's builds give it through SOURCE_DATE_EPOCH, so that the
# same commit gives the same bytes whenever it is packed. A time already given there is kept.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_DMXTEST_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE last_commit_time
    RESULT_VARIABLE result
    ERROR_VARIABLE reason
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "No time for the package's files: ${CPACK_DMXTEST_SOURCE_DIR} has no git history "
      "(${reason}); give the time as SOURCE_DATE_EPOCH, in seconds since 1970")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${last_commit_time})
endif()
