# Compiles a resource file into the program as a byte array, so that the
# resource stays one source file and no generated copy is ever committed.
#   fw_embed_resource(<target> <symbol> <file>)
# declares `extern const unsigned char <symbol>[]; extern const unsigned long <symbol>_size;`
function(fw_embed_resource target symbol file)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYM=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResourceRun.cmake"
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/EmbedResourceRun.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
