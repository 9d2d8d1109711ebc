/*
 * Reads a head line by line into a Fields map and gives up at the first line outside the simple
 * forms. each_line cuts the head and checks the bytes, then a callback splits off the key and
 * passes the rest to yaml_value or toml_value. None from these helpers means only that the quick
 * path does not apply; it discards the fields gathered so far, so callers never get a partial map.
 * yaml_fields and toml_fields run the platform parsers on the whole head instead and turn a
 * failure into an empty map.
 */
#include "frontmatter/flat.hpp"

#include <cstdint>
#include <limits>

#include "platform/toml.hpp"
#include "platform/yaml.hpp"

namespace quillary::frontmatter::detail {
namespace {

using Json = nlohmann::json;

// Plain range tests do not depend on the locale, and bytes from 0x80 up give false whether char is
// signed or not.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Characters both readers treat as ordinary text: printable ASCII and the UTF-8
// sequences of code points that neither counts as a line break, byte-order mark
// or non-printable character. Tabs and carriage returns are left to the full readers.
bool ordinary(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      continue;
    }
    // Past the end this gives 0, so a lone 0xC2 as the last byte is refused. Continuation bytes
    // match none of the tests below, so stepping by one byte is enough.
    auto next = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (b == 0xC2 && next(1) < 0xA0) return false;                                           // U+0080..U+009F
    if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return false;  // U+2028, U+2029
    if (b == 0xEF && next(1) == 0xBB && next(2) == 0xBF) return false;                       // U+FEFF
    if (b == 0xEF && next(1) == 0xBF && next(2) >= 0xBE) return false;                       // U+FFFE, U+FFFF
  }
  return true;
}

// Tabs need no handling because each_line has already refused lines that hold them.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool only_spaces(std::string_view s) { return trim_spaces(s).empty(); }

// Calls `line` for each line of the head without its line end (a carriage
// return before the line feed dropped); false as soon as `line` is.
template <class F>
bool each_line(std::string_view head, F&& line) {
  size_t pos = 0;
  while (pos < head.size()) {
    size_t lf = head.find('\n', pos);
    std::string_view l = head.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? head.size() : lf + 1;
    // This must come before the byte check, which refuses carriage returns; a second one still
    // fails the line.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!ordinary(l)) return false;
    if (!line(l)) return false;
  }
  return true;
}

// A quoted text at the start of `s` without escapes ("..." or '...'); on
// success `s` is left at what follows the closing quote.
std::optional<std::string_view> simple_quoted(std::string_view& s) {
  // Needs s to start with a quote. From "a", "b"] it returns a and leaves , "b"] in s.
  char quote = s[0];
  size_t close = s.find(quote, 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = s.substr(1, close - 1);
  // The search also stops at an escaped quote: for "a\"b" the inner text ends in the backslash, so
  // it is refused here.
  if (quote == '"' && inner.find('\\') != std::string_view::npos) return std::nullopt;
  // This also turns away TOML's ''' texts. For """ the inner text is empty, and callers refuse the
  // quote left in s.
  if (quote == '\'' && close + 1 < s.size() && s[close + 1] == '\'') return std::nullopt;  // '' escape
  s.remove_prefix(close + 1);
  return inner;
}

// ---- YAML ----

Json yaml_plain(std::string_view v) {
  // The type of an unquoted value is decided by resolve_scalar, not by rules repeated here;
  // without a result it stays text.
  platform::yaml::Node n;
  n.value = std::string(v);
  auto resolved = platform::yaml::resolve_scalar(n);
  return resolved ? std::move(*resolved) : Json(n.value);
}

// A block plain scalar kept to forms that cannot start anything else or hold a
// comment or a nested mapping.
bool yaml_simple_plain(std::string_view v) {
  // Refusing ASCII punctuation at the start keeps out list dashes, anchors, tags and block texts.
  // It also sends -5 to the full reader.
  if (v.empty() || !(ascii_alnum(v[0]) || static_cast<unsigned char>(v[0]) >= 0x80)) return false;
  if (v.back() == ':') return false;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '#' || c == '[' || c == ']' || c == '{' || c == '}') return false;
    if (c == ':' && i + 1 < v.size() && v[i + 1] == ' ') return false;
  }
  return true;
}

// A colon, '#' or non-ASCII byte ends the item early, and yaml_flow_sequence then finds neither a
// comma nor ']' and gives up.
bool yaml_flow_plain_char(char c) {
  return ascii_alnum(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c == '/' || c == '+';
}

std::optional<Json> yaml_flow_sequence(std::string_view s) {
  Json out = Json::array();
  s.remove_prefix(1);  // "["
  s = trim_spaces(s);
  if (!s.empty() && s[0] == ']') {
    s.remove_prefix(1);
    return only_spaces(s) ? std::optional<Json>(std::move(out)) : std::nullopt;
  }
  for (;;) {
    s = trim_spaces(s);
    // An unclosed list may go on in the next line, which is out of sight here.
    if (s.empty()) return std::nullopt;
    if (s[0] == '"' || s[0] == '\'') {
      auto inner = simple_quoted(s);
      if (!inner) return std::nullopt;
      out.push_back(std::string(*inner));
    } else {
      // A letter or digit in front means the scan below takes at least one character. It also
      // turns away [a, ], where ']' follows the last comma.
      if (!ascii_alnum(s[0])) return std::nullopt;
      size_t n = 0;
      while (n < s.size() && yaml_flow_plain_char(s[n])) ++n;
      out.push_back(yaml_plain(trim_spaces(s.substr(0, n))));
      s.remove_prefix(n);
    }
    s = trim_spaces(s);
    if (s.empty()) return std::nullopt;
    if (s[0] == ']') {
      s.remove_prefix(1);
      return only_spaces(s) ? std::optional<Json>(std::move(out)) : std::nullopt;
    }
    if (s[0] != ',') return std::nullopt;
    s.remove_prefix(1);
  }
}

std::optional<Json> yaml_value(std::string_view v) {
  v = trim_spaces(v);
  // A bare key is null. If its value stands on indented or dashed lines below, those lines have no
  // key at their start and flat_yaml_fields gives up, so this null is dropped.
  if (v.empty()) return Json(nullptr);
  if (v[0] == '"' || v[0] == '\'') {
    auto inner = simple_quoted(v);
    if (!inner || !only_spaces(v)) return std::nullopt;
    return Json(std::string(*inner));
  }
  if (v[0] == '[') return yaml_flow_sequence(v);
  if (!yaml_simple_plain(v)) return std::nullopt;
  return yaml_plain(v);
}

// ---- TOML ----

bool number_at(std::string_view s, size_t at, size_t len, unsigned lo, unsigned hi, unsigned& out) {
  // Callers must have checked that s reaches at + len. They ask for at most four digits, so out
  // cannot overflow.
  out = 0;
  for (size_t i = at; i < at + len; ++i) {
    if (!digit(s[i])) return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return out >= lo && out <= hi;
}

bool toml_date(std::string_view s) {
  unsigned y = 0, m = 0, d = 0;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // The month must be in range before it is used as an index into kDays.
  if (!number_at(s, 0, 4, 0, 9999, y) || !number_at(s, 5, 2, 1, 12, m) || !number_at(s, 8, 2, 1, 31, d)) return false;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 and 2000-02-29 pass; 1900-02-29 does not, as 1900 divides by 100 but not by 400.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1u : 0u);
}

// 2024-05-01, 2024-05-01T09:30:00, 2024-05-01T09:30:00Z or 2024-05-01T09:30:00+02:00,
// as toml_to_json writes them.
std::optional<std::string> toml_date_time(std::string_view s) {
  if (s.size() < 10 || !toml_date(s.substr(0, 10))) return std::nullopt;
  if (s.size() == 10) return std::string(s);
  unsigned h = 0, mi = 0, sec = 0;
  if (s.size() < 19 || s[10] != 'T' || s[13] != ':' || s[16] != ':' || !number_at(s, 11, 2, 0, 23, h) ||
      !number_at(s, 14, 2, 0, 59, mi) || !number_at(s, 17, 2, 0, 59, sec))
    return std::nullopt;
  std::string out(s.substr(0, 19));
  // A fraction of a second lands in offset and matches none of the accepted forms.
  std::string_view offset = s.substr(19);
  if (offset.empty()) return out;
  if (offset == "Z") return out + "Z";
  unsigned oh = 0, om = 0;
  if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':' ||
      !number_at(offset, 1, 2, 0, 23, oh) || !number_at(offset, 4, 2, 0, 59, om))
    return std::nullopt;
  // Both +00:00 and -00:00 become Z; other offsets stay as written.
  if (oh == 0 && om == 0) return out + "Z";
  return out + std::string(offset);
}

std::optional<Json> toml_integer(std::string_view s) {
  // Whatever toml_value does not recognise ends up here, so 1.5, 0x1F and 1_000 get none and go to
  // the full reader.
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Up to 18 digits always fit; no leading zeros, no underscores.
  if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1)) return std::nullopt;
  std::int64_t v = 0;
  for (char c : digits) {
    if (!digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return Json(negative ? -v : v);
}

std::optional<Json> toml_value(std::string_view v) {
  v = trim_spaces(v);
  if (v.empty()) return std::nullopt;
  if (v[0] == '"' || v[0] == '\'') {
    auto inner = simple_quoted(v);
    if (!inner || !only_spaces(v)) return std::nullopt;
    return Json(std::string(*inner));
  }
  if (v[0] == '[') {
    Json out = Json::array();
    v.remove_prefix(1);
    v = trim_spaces(v);
    // v was trimmed at both ends, so comparing the whole rest also shows that nothing follows the
    // bracket.
    if (v == "]") return out;
    for (;;) {
      v = trim_spaces(v);
      // Numbers, nested lists and a ']' after a trailing comma all end the quick path here.
      if (v.empty() || (v[0] != '"' && v[0] != '\'')) return std::nullopt;
      auto inner = simple_quoted(v);
      if (!inner) return std::nullopt;
      out.push_back(std::string(*inner));
      v = trim_spaces(v);
      if (v == "]") return out;
      if (v.empty() || v[0] != ',') return std::nullopt;
      v.remove_prefix(1);
    }
  }
  if (v == "true") return Json(true);
  if (v == "false") return Json(false);
  // The length test must come first, since v[4] is read after it.
  if (v.size() >= 10 && digit(v[0]) && v[4] == '-') {
    if (auto t = toml_date_time(v)) return Json(std::move(*t));
    return std::nullopt;
  }
  return toml_integer(v);
}

Fields members_of(const Json& object) {
  Fields out;
  if (!object.is_object()) return out;
  for (const auto& [k, v] : object.items()) out.emplace(k, v);
  return out;
}

}  // namespace

std::optional<Fields> flat_yaml_fields(std::string_view head) {
  Fields out;
  bool ok = each_line(head, [&](std::string_view line) {
    // An indented comment is not skipped: it has no key at column 0 and ends the quick path.
    if (only_spaces(line) || line[0] == '#') return true;
    size_t k = 0;
    while (k < line.size() && (ascii_alnum(line[k]) || line[k] == '_' || (k > 0 && line[k] == '-'))) ++k;
    // Indented lines and list items stop with k 0. key:value and key : value are refused too, as
    // the colon must touch the key and be followed by a space or the line's end.
    if (k == 0 || k >= line.size() || line[k] != ':' || (k + 1 < line.size() && line[k + 1] != ' ')) return false;
    auto value = yaml_value(line.substr(k + 1));
    if (!value) return false;
    // A repeated key keeps its last value, unlike in the TOML reader below.
    out.insert_or_assign(std::string(line.substr(0, k)), std::move(*value));
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

std::optional<Fields> flat_toml_fields(std::string_view head) {
  Fields out;
  bool ok = each_line(head, [&](std::string_view line) {
    // Indentation has no meaning in TOML, so it is dropped before the key is read.
    line = trim_spaces(line);
    if (line.empty() || line[0] == '#') return true;
    size_t k = 0;
    while (k < line.size() && (ascii_alnum(line[k]) || line[k] == '_' || line[k] == '-')) ++k;
    if (k == 0) return false;
    std::string_view rest = trim_spaces(line.substr(k));
    // A dotted key such as a.b leaves .b in front of the '=' and is refused; [table] lines and
    // quoted keys already stopped at k 0.
    if (rest.empty() || rest[0] != '=') return false;
    auto value = toml_value(rest.substr(1));
    if (!value) return false;
    // A key given twice makes the head invalid: the full reader says so.
    return out.emplace(std::string(line.substr(0, k)), std::move(*value)).second;
  });
  if (!ok) return std::nullopt;
  return out;
}

Fields yaml_fields(std::string_view head) {
  auto docs = platform::yaml::parse(head);
  // The cause of a failure is lost here; head_error parses the head again to report it.
  if (!docs || docs->size() != 1 || !docs->front().is_mapping()) return {};
  auto converted = platform::yaml::to_json(docs->front());
  if (!converted) return {};
  return members_of(converted->value);
}

Fields toml_fields(std::string_view head) {
  auto doc = platform::toml::parse(head);
  // A failed parse and an empty head look the same to the caller.
  if (!doc) return {};
  return members_of(doc->value);
}

}  // namespace quillary::frontmatter::detail
