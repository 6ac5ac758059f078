# The command-line tool end to end: a drawing it makes is checked, dumped,
# read and written again byte for byte; the shipped example reads clean; a
# file that is no drawing, a missing one and a cut one give their messages
# and a non-zero exit status; a crafted corrupt drawing is refused with the
# record and the field that are wrong.
#   cmake -DCLI=<tool> -DEXAMPLES=<dir> -DREGRESSIONS=<dir> -DWORK=<scratch dir> -P cli_test.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run expected_status)
  execute_process(COMMAND "${CLI}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "formwright-cli ${ARGN}: exit status ${status}, expected ${expected_status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect text haystack what)
  string(FIND "${haystack}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: \"${text}\" not found in:\n${haystack}")
  endif()
endfunction()

# A new drawing with points.
run(0 new "${WORK}/grid.fw" 9)
run(0 check "${WORK}/grid.fw")
expect("Looks OK to me." "${out}" "check")
expect("Cnstrs=0, sub=0, sol=0.  Params=18" "${out}" "check")
run(0 dump "${WORK}/grid.fw")
expect("header magic=\">BKM<\" version=4" "${out}" "dump")
expect(" Drawing type=35 len=420 " "${out}" "dump")
expect(" Char pt type=1 len=40 " "${out}" "dump")
set(first_dump "${out}")

# Read and written again: the same bytes, the same dump.
run(0 resave "${WORK}/grid.fw" "${WORK}/again.fw")
file(SHA256 "${WORK}/grid.fw" a)
file(SHA256 "${WORK}/again.fw" b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "resave changed the bytes of the file")
endif()
run(0 dump "${WORK}/again.fw")
if(NOT out STREQUAL first_dump)
  message(FATAL_ERROR "the dumps of a file and its resave differ")
endif()

# The shipped example.
file(GLOB examples "${EXAMPLES}/*.fw")
list(LENGTH examples n)
if(n EQUAL 0)
  message(FATAL_ERROR "no example drawing in ${EXAMPLES}")
endif()
foreach(example IN LISTS examples)
  run(0 check "${example}")
  run(0 dump "${example}")
endforeach()

# Files that are no drawings.
file(WRITE "${WORK}/text.fw" "This is plain text, not a drawing.\n")
run(1 dump "${WORK}/text.fw")
expect("message 98: This is not a Formwright file." "${err}" "dump of a text file")
run(1 check "${WORK}/missing.fw")
expect("message 30004: File i/o error -- ENOENT" "${err}" "check of a missing file")
execute_process(COMMAND head -c 700 "${WORK}/grid.fw" OUTPUT_FILE "${WORK}/cut.fw")
run(1 check "${WORK}/cut.fw")
expect("message 2050: Drawing has been corrupted- Cannot read." "${err}" "check of a cut file")

# Drawings whose chains loop or whose references hold the wrong types: they
# once passed the check and then hung or broke the program's next walk.
foreach(case
    "looped_font_chain|field next_font: following it leads round in a loop"
    "looped_attribute_chain|field next_attribute: following it leads round in a loop"
    "looped_list_cells|(List), field next: following it leads round in a loop"
    "param_defined_by_a_point|(Param), field defining_expression: it refers to a Char pt, which it may not hold")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 fault)
  run(1 check "${REGRESSIONS}/${name}.fw")
  expect("message 2050: Drawing has been corrupted- Cannot read." "${err}" "check of ${name}")
  expect("${fault}" "${err}" "check of ${name}")
  run(1 dump "${REGRESSIONS}/${name}.fw")
  expect("${fault}" "${err}" "dump of ${name}")
endforeach()

run(1 resave "${WORK}/grid.fw" "${WORK}/no/such/dir/out.fw")
expect("message 30004:" "${err}" "resave into a missing directory")
run(2 frobnicate)
expect("usage: formwright-cli" "${err}" "usage")
