# A save that the file-size limit stops (ulimit -f 8) fails with the tool's
# message and a non-zero exit status, and the drawing it was to replace is
# left byte for byte as it was, with no temporary file beside it; the same
# for `run --save`.
#   cmake -DCLI=<tool> -DWORK=<scratch dir> -P size_limit_test.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_tool expected_status)
  execute_process(COMMAND "${CLI}" ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "formwright-cli ${ARGN}: exit status ${status}, expected ${expected_status}\n${err}")
  endif()
endfunction()

# The same under a limit of 8 blocks (at most 8 KiB) per file written.
function(run_limited)
  execute_process(COMMAND sh -c "ulimit -f 8 && exec \"$0\" \"$@\"" "${CLI}" ${ARGN}
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(status STREQUAL "0")
    message(FATAL_ERROR "formwright-cli ${ARGN} under ulimit -f 8 succeeded")
  endif()
  if(NOT status STREQUAL "1")
    message(FATAL_ERROR "formwright-cli ${ARGN} under ulimit -f 8: exit status ${status} (killed?)\n${err}")
  endif()
  string(FIND "${err}" "message 2027: File to big." at)
  if(at EQUAL -1)
    message(FATAL_ERROR "formwright-cli ${ARGN} under ulimit -f 8: no message 2027 in:\n${err}")
  endif()
endfunction()

function(expect_unchanged path sha what)
  file(SHA256 "${path}" now)
  if(NOT now STREQUAL sha)
    message(FATAL_ERROR "${what}: the old drawing was changed")
  endif()
  file(GLOB left "${WORK}/.*")
  if(left)
    message(FATAL_ERROR "${what}: left behind: ${left}")
  endif()
endfunction()

run_tool(0 new "${WORK}/old.fw" 4)
run_tool(0 new "${WORK}/big.fw" 2000)  # some 300 KB
file(SIZE "${WORK}/big.fw" big_size)
if(big_size LESS 65536)
  message(FATAL_ERROR "the big drawing is too small to meet the limit")
endif()
file(SHA256 "${WORK}/old.fw" old_sha)

run_limited(resave "${WORK}/big.fw" "${WORK}/old.fw")
expect_unchanged("${WORK}/old.fw" "${old_sha}" "resave")

file(WRITE "${WORK}/nothing.fwx" "\n")
run_limited(run "${WORK}/nothing.fwx" --open "${WORK}/big.fw" --save "${WORK}/old.fw")
expect_unchanged("${WORK}/old.fw" "${old_sha}" "run --save")

# Without the limit the same resave replaces the drawing.
run_tool(0 resave "${WORK}/big.fw" "${WORK}/old.fw")
file(SHA256 "${WORK}/old.fw" new_sha)
file(SHA256 "${WORK}/big.fw" big_sha)
if(NOT new_sha STREQUAL big_sha)
  message(FATAL_ERROR "the resave without a limit did not replace the drawing")
endif()
