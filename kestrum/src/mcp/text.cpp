/*
 * Counts words by Unicode rules and wraps text in double quotes with JSON-style escapes.
 */
#include "kestrum/mcp/text.hpp"

#include <cstdio>

#include "platform/text.hpp"

namespace kestrum::mcp::text {

std::size_t words(std::string_view s) { return platform::text::count_unicode_words(s); }

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace kestrum::mcp::text
