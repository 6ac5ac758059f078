# Script mode (IN, OUT, HEADER): writes the property table and the library's
# PN_ lines (OUT), and the property numbers as C++ constants (HEADER), from
# the rows of IN. See ml_properties.cmake.
file(STRINGS "${IN}" lines)
set(rows "")
set(asserts "")
set(library "")
set(numbers "")
set(expected 1)
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 5)
    message(FATAL_ERROR "${IN}: a row needs five fields: ${line}")
  endif()
  list(GET fields 0 number)
  list(GET fields 1 name)
  list(GET fields 2 kind)
  list(GET fields 3 types)
  list(GET fields 4 field)
  if(NOT number EQUAL expected)
    message(FATAL_ERROR "${IN}: property ${number} where ${expected} was expected")
  endif()
  math(EXPR expected "${expected} + 1")
  if(NOT name MATCHES "^PN_[A-Z0-9_]+$")
    message(FATAL_ERROR "${IN}: \"${name}\" is not a PN_ name")
  endif()
  if(NOT field MATCHES "^([A-Za-z_]+)-->([A-Za-z_0-9.]+)$")
    message(FATAL_ERROR "${IN}: field \"${field}\" is not record-->member")
  endif()
  set(record "${CMAKE_MATCH_1}")
  set(member "${CMAKE_MATCH_2}")
  if(kind STREQUAL "int")
    set(k MLprop_int)
  elseif(kind STREQUAL "double")
    set(k MLprop_double)
  elseif(kind STREQUAL "mask")
    set(k MLprop_mask)
  elseif(kind STREQUAL "handle")
    set(k MLprop_handle)
  else()
    message(FATAL_ERROR "${IN}: unknown kind \"${kind}\"")
  endif()
  set(type "decltype(std::declval<${record}&>().${member})")
  string(APPEND rows
    "    {${name}, \"${name}\", ${k}, static_cast<uint32_t>(offsetof(${record}, ${member})), "
    "DBkind_of<${type}>(), MLhandle_target<${type}>(), MLtype_mask(\"${types}\"), \"${field}\"},\n")
  string(APPEND asserts
    "static_assert(MLkind_fits(${k}, DBkind_of<${type}>()), \"${name}: the kind does not fit ${field}\");\n")
  string(APPEND library "${name} = ${number}\\t# ${field}\\n")
  string(APPEND numbers "  ${name} = ${number},\n")
endforeach()
math(EXPR count "${expected}")
file(WRITE "${OUT}"
"// Generated from ${IN}; do not edit.\n"
"#include <cstddef>\n"
"#include <utility>\n\n"
"#include \"CC/MACRO/ml_properties.h\"\n"
"#include \"DB/records.h\"\n\n"
"const MLproperty MLproperty_table[] = {\n"
"    {0, \"\", 0, 0, DBkind::i32, 0, 0, \"\"},\n"
"${rows}};\n"
"static_assert(sizeof(MLproperty_table) / sizeof(MLproperty_table[0]) == MLproperty_count);\n"
"${asserts}\n"
"const char MLproperty_library_lines[] =\n"
"    \"${library}\";\n")
file(WRITE "${HEADER}"
"// Generated from ${IN}; do not edit.\n"
"// The property numbers: the PN_ constants of the macro language.\n"
"#pragma once\n\n"
"enum : int {\n"
"${numbers}};\n"
"// Records 0 .. MLproperty_count - 1 of the property table; record 0 is empty.\n"
"inline constexpr int MLproperty_count = ${count};\n")
