# Writes the bytes of the file IN into the C++ source OUT as tavrix::NAME (unsigned char, with a
# NUL after the last byte) and tavrix::NAMESize.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated from ${IN} at build time.\n#include <cstddef>\n"
     "namespace tavrix {\n"
     "extern const unsigned char ${NAME}[] = {${bytes} 0};\n"
     "extern const std::size_t ${NAME}Size = ${size};\n"
     "}  // namespace tavrix\n")
