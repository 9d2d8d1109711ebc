# Writes the bytes of IN as a C++ array named NAME into OUT (run at build time by quillary_embed).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}.\n#include <cstddef>\nextern const unsigned char ${NAME}[] = {${body}0};\nextern const std::size_t ${NAME}_size = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
