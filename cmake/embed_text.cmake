# Writes a C++ header that holds the bytes of INPUT as `std::string_view NAME`, so a script
# kept as its own file (and tested as such) is embedded byte for byte.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -DNAMESPACE=<ns> -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REPEAT "'\\\\x..'," 16 sixteen)  # CMake regexes have no {n}
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; edit that file instead.
#pragma once

#include <string_view>

namespace ${NAMESPACE} {

inline constexpr char ${NAME}_bytes[] = {
    ${bytes}};
inline constexpr std::string_view ${NAME}(${NAME}_bytes, sizeof ${NAME}_bytes);

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
