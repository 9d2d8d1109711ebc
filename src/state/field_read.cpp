/*
 * Reads one value out of a parsed front-matter object as a text, a list or a yes/no value. The
 * readers share find for the lookup and differ in the JSON types they accept; a missing key or an
 * unsuitable type gives none or an empty list, not an error.
 */
#include "state/field_read.hpp"

#include "state/text.hpp"

namespace quillary::state::field {

namespace {
// The pointer refers into `fields` and is valid only while that object is unchanged.
const platform::json::Json* find(const Fields& fields, std::string_view key) {
  if (!fields.is_object()) return nullptr;
  auto it = fields.find(key);
  return it == fields.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> text(const Fields& fields, std::string_view key) {
  const auto* v = find(fields, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return std::string(v->get<bool>() ? "true" : "false");
  // Tested first because unsigned values also count as integers; reading them as int64 would spoil
  // those above its maximum.
  if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  if (v->is_number_float()) return v->dump();
  return std::nullopt;
}

// Non-text array items are dropped. A plain text is split at commas: "a, ,b" gives a and b.
std::vector<std::string> list(const Fields& fields, std::string_view key) {
  std::vector<std::string> out;
  const auto* v = find(fields, key);
  if (!v) return out;
  if (v->is_array()) {
    for (const auto& item : *v)
      if (item.is_string()) out.push_back(item.get<std::string>());
  } else if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    size_t start = 0;
    while (start <= s.size()) {
      size_t comma = s.find(',', start);
      if (comma == std::string::npos) comma = s.size();
      auto piece = text::trim(std::string_view(s).substr(start, comma - start));
      if (!piece.empty()) out.emplace_back(piece);
      start = comma + 1;
    }
  }
  return out;
}

std::optional<bool> flag(const Fields& fields, std::string_view key) {
  const auto* v = find(fields, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_string()) {
    if (*v == "true") return true;
    if (*v == "false") return false;
  }
  return std::nullopt;
}

}  // namespace quillary::state::field
