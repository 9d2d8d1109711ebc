/*
 * Turns a post's head into a key/value map, answers typed questions about that map, and explains
 * why a head does not read. Both fields and head_error call split first, then try the flat reader
 * for the head's format and go on to the full parser only when that reader gives none. For an
 * unreadable head fields returns an empty map, while head_error reports the parser's message with
 * its line number shifted to the whole file. text, list and flag work on the finished map alone,
 * and a missing key gives none or an empty list.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "frontmatter/flat.hpp"
#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"
#include "platform/toml.hpp"
#include "platform/yaml.hpp"

namespace quillary::frontmatter {
namespace {

// The shortest text that reads back as the same double, laid out with a
// fraction or an exponent: 1.0, 0.25, 1e21, 1.5e-7.
std::string shortest(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(d);
  std::string_view s(buf, static_cast<size_t>(end - buf));
  std::string out;
  if (!s.empty() && s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  // For 0.25 the buffer holds 2.5e-01, which gives digits 25, exp10 -1, k -2 and kk 0.
  size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  int k = exp10 - (length - 1);  // value = digits * 10^k
  int kk = length + k;           // 10^(kk-1) <= value < 10^kk
  // 1e15 has kk 16 and is written out with its zeros and .0; 1e16 has kk 17 and gets an exponent.
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.001 has kk -2, so two zeros go before the 1. The smallest power of ten written this way is
    // 0.00001, with kk -4.
    out += "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// A parser's "line L column C: problem" (L counted in the head) as "line N: problem" in the file's lines. A fault
// found at the end of the head (an unclosed bracket) is put on its last line.
std::string located(const std::string& message, size_t first_line, size_t head_lines) {
  size_t line = 0;
  size_t at = 0;
  if (message.rfind("line ", 0) == 0) {
    at = 5;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9') line = line * 10 + (message[at++] - '0');
    const size_t colon = message.find(": ", at);
    at = colon == std::string::npos ? 0 : colon + 2;
  }
  if (head_lines && line > head_lines) line = head_lines;
  const size_t n = first_line + (line ? line - 1 : 0);
  return "line " + std::to_string(n) + ": " + message.substr(at);
}

}  // namespace

std::optional<std::string> head_error(std::string_view text) {
  auto parts = split(text);
  if (!parts) return std::nullopt;
  // The head is a view into text, so the distance between the data pointers is its offset. The
  // line feeds before it plus one give its first file line.
  const auto before = text.substr(0, static_cast<size_t>(parts->head.data() - text.data()));
  const size_t first_line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t head_lines = static_cast<size_t>(std::count(parts->head.begin(), parts->head.end(), '\n'));
  if (parts->format == Format::yaml) {
    // What the flat reader accepts is never shown to the full parser here, so it must not accept a
    // head the parser would refuse.
    if (detail::flat_yaml_fields(parts->head)) return std::nullopt;
    auto docs = platform::yaml::parse(parts->head);
    if (!docs) return located(docs.error().message(), first_line, head_lines);
    if (docs->empty()) return std::nullopt;
    // An empty result was ruled out above, so a size other than 1 means that at(1) exists. The
    // message copies the parser's form so that located can shift it too.
    if (docs->size() != 1 || !docs->front().is_mapping())
      return located("line " + std::to_string((docs->size() != 1 ? docs->at(1) : docs->front()).start.line + 1) +
                         " column 1: not a list of keys and values",
                     first_line, head_lines);
    // A mapping that parses can still fail this conversion, and yaml_fields then gives no fields,
    // so the error is reported as well.
    auto converted = platform::yaml::to_json(docs->front());
    if (!converted) return located(converted.error().message(), first_line, head_lines);
    return std::nullopt;
  }
  if (detail::flat_toml_fields(parts->head)) return std::nullopt;
  auto doc = platform::toml::parse(parts->head);
  if (!doc) return located(doc.error().message(), first_line, head_lines);
  return std::nullopt;
}

Fields fields(std::string_view text) {
  auto parts = split(text);
  if (!parts) return {};
  if (parts->format == Format::yaml) {
    // None from the flat reader means undecided, not invalid.
    if (auto flat = detail::flat_yaml_fields(parts->head)) return std::move(*flat);
    return detail::yaml_fields(parts->head);
  }
  if (auto flat = detail::flat_toml_fields(parts->head)) return std::move(*flat);
  return detail::toml_fields(parts->head);
}

std::optional<std::string> text(const Fields& fields, std::string_view key) {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  const nlohmann::json& v = it->second;
  switch (v.type()) {
    case nlohmann::json::value_t::string: return v.get<std::string>();
    case nlohmann::json::value_t::boolean: return std::string(v.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    // Kept apart from the signed case so that values above the int64 range do not turn negative.
    case nlohmann::json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return shortest(v.get<double>());
    default: return std::nullopt;
  }
}

std::vector<std::string> list(const Fields& fields, std::string_view key) {
  std::vector<std::string> out;
  auto it = fields.find(key);
  if (it == fields.end()) return out;
  const nlohmann::json& v = it->second;
  if (v.is_array()) {
    // Items that are not strings are skipped, not converted.
    for (const auto& item : v)
      if (item.is_string()) out.push_back(item.get<std::string>());
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    size_t begin = 0;
    for (;;) {
      size_t comma = s.find(',', begin);
      // The piece is cut from a view over s, because s.substr would make a temporary string that
      // the view could outlive. "a, ,b" gives a and b.
      std::string_view piece = detail::trim(
          std::string_view(s).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
      if (!piece.empty()) out.emplace_back(piece);
      if (comma == std::string::npos) break;
      begin = comma + 1;
    }
  }
  return out;
}

std::optional<bool> flag(const Fields& fields, std::string_view key) {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  const nlohmann::json& v = it->second;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // The match is exact: "True" and "yes" give none, which callers can tell apart from false.
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

}  // namespace quillary::frontmatter
