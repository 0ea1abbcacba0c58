# Builds one tune: cmake -DABC2MIDI=... -DSOURCE=NAME.abc -DOUT=NAME.mid -DNAME=... -P tune.cmake.
# abc2midi reports most faults on its output and still succeeds, so any "Error" there, a
# failing status or a missing file refuses the tune, naming it.
file(REMOVE ${OUT})
execute_process(
  COMMAND ${ABC2MIDI} ${SOURCE} -o ${OUT}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR output MATCHES "Error" OR errors MATCHES "Error" OR NOT EXISTS ${OUT})
  file(REMOVE ${OUT})
  message(FATAL_ERROR "abc2midi refused the tune ${NAME} (${SOURCE}): ${output}${errors}")
endif()
