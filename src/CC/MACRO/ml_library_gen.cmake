# Script mode (IN, HEADER): writes the numbers the library script names (a
# line "NAME = number" at its top level: the modes of the find-or-create
# commands, the answers of message(), the command codes of get() and set())
# as C++ constants, so that the built-ins take them from the script. See
# ml_properties.cmake.
file(STRINGS "${IN}" lines)
set(constants "")
set(names "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Z][A-Z0-9_]*)[ \t]*=[ \t]*([0-9]+)[ \t]*(#.*)?$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(value "${CMAKE_MATCH_2}")
  list(FIND names "${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${IN}: ${name} is named twice")
  endif()
  list(APPEND names "${name}")
  string(APPEND constants "inline constexpr int ${name} = ${value};\n")
endforeach()
if(NOT names)
  message(FATAL_ERROR "${IN}: no constants found")
endif()
file(WRITE "${HEADER}"
"// Generated from ${IN}; do not edit.\n"
"// The numbers the library script names.\n"
"#pragma once\n\n"
"namespace MLlibrary {\n"
"${constants}"
"}  // namespace MLlibrary\n")
