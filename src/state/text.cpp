/*
 * Replaces text in one pass from left to right that goes on after each inserted piece, so
 * replacements aren't searched again.
 */
#include "state/text.hpp"

namespace quillary::state::text {

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty `from` is found at every position, so the loop would never end.
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

}  // namespace quillary::state::text
