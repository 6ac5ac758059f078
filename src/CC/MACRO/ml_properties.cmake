# The macro language's numbers are generated at build time from their one
# source each, never kept in two copies:
# - resources/ml_properties.tsv, the property table: a C++ table whose
#   offsets and kinds the compiler takes from the record structs, the PN_
#   lines of the library script, and the PN_ constants for the C++ code;
# - resources/macro_library.fwx, the library script: the modes, answers and
#   command codes it names, as constants for the C++ code.
# The headers are included as "CC/MACRO/<name>.h".
#   fw_ml_property_table(<target> <tsv file>)
#   fw_ml_library_numbers(<target> <library script>)
function(fw_ml_property_table target source)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(out "${dir}/ml_property_table.cpp")
  set(header "${dir}/CC/MACRO/ml_property_numbers.h")
  add_custom_command(
    OUTPUT "${out}" "${header}"
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} -DHEADER=${header}
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ml_properties_gen.cmake"
    DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ml_properties_gen.cmake"
    COMMENT "Generating the macro property table from ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}" "${header}")
  target_include_directories(${target} PUBLIC "${dir}")
endfunction()

function(fw_ml_library_numbers target source)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(header "${dir}/CC/MACRO/ml_library_numbers.h")
  add_custom_command(
    OUTPUT "${header}"
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DHEADER=${header}
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ml_library_gen.cmake"
    DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ml_library_gen.cmake"
    COMMENT "Generating the macro library's numbers from ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}")
  target_include_directories(${target} PUBLIC "${dir}")
endfunction()
