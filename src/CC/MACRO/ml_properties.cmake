# The macro language's property table is generated from its one source,
# resources/ml_properties.tsv, at build time: a C++ table whose offsets and
# kinds the compiler takes from the record structs, and the PN_ lines of the
# library script.
#   fw_ml_property_table(<target> <tsv file>)
function(fw_ml_property_table target source)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/ml_property_table.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out}
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ml_properties_gen.cmake"
    DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ml_properties_gen.cmake"
    COMMENT "Generating the macro property table from ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
