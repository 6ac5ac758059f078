# Script mode: starts the desktop program on the offscreen platform with a
# fresh configuration directory and has it quit as soon as it has started;
# once with -c and no drawing, once with an example drawing named without
# its extension. Each run must end with status 0, and the first must have
# written make_backup=0 into fw.ini.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config")
set(env QT_QPA_PLATFORM=offscreen FORMWRIGHT_QUIT_AFTER_START=1 XDG_CONFIG_HOME=${WORK}/config
        ASAN_OPTIONS=detect_leaks=1)

function(run_program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PROGRAM} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 40)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "formwright ${ARGN}: status ${rc}\n${out}\n${err}")
  endif()
endfunction()

run_program(-c)
file(READ "${WORK}/config/formwright/fw.ini" ini)
if(NOT ini MATCHES "make_backup=0")
  message(FATAL_ERROR "fw.ini lacks make_backup=0:\n${ini}")
endif()
run_program(-z "${EXAMPLES}/grid")
message(STATUS "formwright starts and quits")
