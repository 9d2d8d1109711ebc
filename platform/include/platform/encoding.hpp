// Byte encodings: base64 (standard and URL-safe alphabets) and hex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::encoding {

enum class Base64 { standard, url };

std::string base64_encode(std::string_view bytes, Base64 alphabet = Base64::standard, bool pad = true);
// Reads the given alphabet with or without "=" padding; none on any other
// character, a wrong length, or stray bits in the last character.
std::optional<std::string> base64_decode(std::string_view text, Base64 alphabet = Base64::standard);

// Lower-case hex.
std::string hex_encode(std::string_view bytes);
// Either case; none on an odd length or a non-hex character.
std::optional<std::string> hex_decode(std::string_view text);

}  // namespace platform::encoding
