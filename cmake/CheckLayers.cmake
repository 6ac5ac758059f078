# Script mode: fails when a file under DIR (src/) includes a header of a
# higher layer. The layers, bottom to top: EI, UT, DB, EG, CC, CL. A file's
# layer is its first folder under DIR; an include names its layer the same
# way ("DB/undo.h"). A higher layer reaches a lower one only through hooks
# it installs at start-up, never the reverse.
set(layers EI UT DB EG CC CL)
file(GLOB_RECURSE files RELATIVE "${DIR}" "${DIR}/*.h" "${DIR}/*.cpp" "${DIR}/*.hpp")
set(bad "")
foreach(f IN LISTS files)
  string(REGEX MATCH "^[A-Z]+" own "${f}")
  list(FIND layers "${own}" own_rank)
  if(own_rank EQUAL -1)
    continue()
  endif()
  file(STRINGS "${DIR}/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Z]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Z]+)/.*" "\\1" target "${line}")
    list(FIND layers "${target}" target_rank)
    if(target_rank GREATER own_rank)
      string(APPEND bad "  ${f} (${own}) includes ${target}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes that run upward (EI < UT < DB < EG < CC < CL):\n${bad}")
endif()
message(STATUS "every include in src/ stays in its layer or below")
