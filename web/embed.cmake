# Writes the bytes of the file IN into the C++ source OUT, as the array NAME and NAMESize. A
# missing file gives no bytes.
if(EXISTS "${IN}")
  file(READ "${IN}" hex HEX)
else()
  set(hex "")
endif()
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated from ${IN} at build time.\n#include <cstddef>\n"
     "extern const unsigned char ${NAME}[] = {${bytes} 0};\n"
     "extern const std::size_t ${NAME}Size = ${size};\n")
