# The macro language's property table is generated from its one source,
# resources/ml_properties.tsv, at build time: a C++ table whose offsets and
# kinds the compiler takes from the record structs, the PN_ lines of the
# library script, and the PN_ constants for the C++ code (included as
# "CC/MACRO/ml_property_numbers.h").
#   fw_ml_property_table(<target> <tsv file>)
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
