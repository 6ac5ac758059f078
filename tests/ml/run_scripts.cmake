# Runs every macro script under DIR through `formwright-cli run` and compares
# its standard output with the script's "# expect: " lines, the messages on
# standard error ("message N: text") with its "# message: " lines, and the
# exit status with its "# exit: " line (0 when there is none). Then a macro
# that builds and solves geometry is saved and the solved values are read
# back from the drawing's dump.
#   cmake -DCLI=<tool> -DDIR=<tests/ml> -DWORK=<scratch dir> -P run_scripts.cmake

# The lines of a text as a list (semicolons kept as a stand-in).
function(lines_of text out)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(text STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The texts after `prefix` on the lines that carry it.
function(select lines regex out)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${regex}")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(failures "")
file(GLOB_RECURSE scripts RELATIVE "${DIR}" "${DIR}/*.fwx")
list(SORT scripts)
foreach(script IN LISTS scripts)
  get_filename_component(where "${DIR}/${script}" DIRECTORY)
  get_filename_component(name "${script}" NAME)
  file(READ "${DIR}/${script}" source)
  lines_of("${source}" source_lines)
  select("${source_lines}" "^# expect: (.*)$" want_out)
  select("${source_lines}" "^# message: (.*)$" want_messages)
  set(want_exit 0)
  foreach(line IN LISTS source_lines)
    if(line MATCHES "^# exit: ([0-9]+)")
      set(want_exit "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  execute_process(COMMAND "${CLI}" run "${name}" WORKING_DIRECTORY "${where}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  lines_of("${out}" got_out)
  lines_of("${err}" err_lines)
  select("${err_lines}" "^message [0-9]+: (.*)$" got_messages)
  set(got_exit 0)
  if(NOT status EQUAL 0)
    set(got_exit 1)
  endif()

  if(NOT got_out STREQUAL want_out)
    string(APPEND failures "${script}: printed\n  ${got_out}\nexpected\n  ${want_out}\n")
  endif()
  if(NOT got_messages STREQUAL want_messages)
    string(APPEND failures "${script}: showed\n  ${got_messages}\nexpected\n  ${want_messages}\n")
  endif()
  if(NOT got_exit EQUAL want_exit)
    string(APPEND failures "${script}: exit status ${status}, expected ${want_exit}\n${err}\n")
  endif()
endforeach()

# Built, solved, saved, and read back.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CLI}" run "${DIR}/cli/solve.fwx" --save "${WORK}/solved.fw"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
execute_process(COMMAND "${CLI}" dump "${WORK}/solved.fw"
  RESULT_VARIABLE dump_status OUTPUT_VARIABLE dump ERROR_VARIABLE dump_err)
if(NOT status EQUAL 0 OR NOT dump_status EQUAL 0)
  string(APPEND failures "cli/solve.fwx --save: status ${status}, dump ${dump_status}\n${err}${dump_err}\n")
else()
  foreach(expected "value=4 saved_value=1.5 state=1 kind=0 " "value=3 saved_value=1 state=1 kind=1 ")
    string(FIND "${dump}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "the dump of the solved drawing lacks \"${expected}\":\n${dump}\n")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH scripts n)
message(STATUS "${n} macro scripts ran as expected")
