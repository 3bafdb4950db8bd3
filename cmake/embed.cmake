# Links a file into a target as read-only data, through the assembler's
# .incbin, so large assets never pass through a generated C++ array.
#
#   zembrook_embed_file(<target> <symbol> <file>)
#
# declares, for C++:  extern "C" const unsigned char <symbol>_start[], <symbol>_end[];
function(zembrook_embed_file target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${asm}.in"
"    .section .rodata.${symbol},\"a\",@progbits
    .global ${symbol}_start
    .global ${symbol}_end
    .balign 16
${symbol}_start:
    .incbin \"@EMBED_FILE@\"
${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  set(EMBED_FILE "${file}")
  configure_file("${asm}.in" "${asm}" @ONLY)
  target_sources(${target} PRIVATE "${asm}")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
endfunction()
