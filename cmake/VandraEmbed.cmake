# Embedding binary files in the program: vandra_embed_file() adds a build step that turns a file
# into a C++ source defining its bytes. Run as a script (cmake -P) this file does the conversion:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DSYMBOL=name -P VandraEmbed.cmake
# The source defines `const unsigned char name[]` and `const unsigned long name_size`.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # 32 bytes a line.
  string(REPEAT "[0-9a-f]" 64 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(input_name "${INPUT}" NAME)
  file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from ${input_name}; do not edit.\n"
    "extern const unsigned char ${SYMBOL}[];\n"
    "extern const unsigned long ${SYMBOL}_size;\n"
    "const unsigned char ${SYMBOL}[] = {\n${bytes}0};\n"
    "const unsigned long ${SYMBOL}_size = ${size};\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(VANDRA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# vandra_embed_file(OUT_SOURCES INPUT SYMBOL): appends to OUT_SOURCES the generated source that
# defines SYMBOL and SYMBOL_size from the bytes of INPUT.
function(vandra_embed_file out_sources input symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${VANDRA_EMBED_SCRIPT}
    DEPENDS ${input} ${VANDRA_EMBED_SCRIPT}
    COMMENT "Embedding ${input}"
    VERBATIM)
  set(${out_sources} ${${out_sources}} ${output} PARENT_SCOPE)
endfunction()
