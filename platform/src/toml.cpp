// toml++ is compiled into this file alone, header-only and without exceptions,
// so no other file depends on how the system's toml++ library was built.
#undef TOML_HEADER_ONLY
#undef TOML_SHARED_LIB
#undef TOML_EXCEPTIONS
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "platform/toml.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::toml {
namespace {

std::string pad(unsigned v, size_t width) {
  std::string s = std::to_string(v);
  while (s.size() < width) s = "0" + s;
  return s;
}

std::string date_text(const ::toml::date& d) { return pad(d.year, 4) + "-" + pad(d.month, 2) + "-" + pad(d.day, 2); }

std::string time_text(const ::toml::time& t) {
  std::string s = pad(t.hour, 2) + ":" + pad(t.minute, 2) + ":" + pad(t.second, 2);
  if (t.nanosecond != 0) {
    std::string frac = pad(t.nanosecond, 9);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s;
}

std::string offset_text(const ::toml::time_offset& o) {
  if (o.minutes == 0) return "Z";
  int m = o.minutes < 0 ? -o.minutes : o.minutes;
  return std::string(o.minutes < 0 ? "-" : "+") + pad(static_cast<unsigned>(m / 60), 2) + ":" +
         pad(static_cast<unsigned>(m % 60), 2);
}

nlohmann::json convert(const ::toml::node& node) {
  switch (node.type()) {
    case ::toml::node_type::string: return node.as_string()->get();
    case ::toml::node_type::integer: return static_cast<std::int64_t>(node.as_integer()->get());
    case ::toml::node_type::floating_point: {
      double d = node.as_floating_point()->get();
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
    case ::toml::node_type::boolean: return node.as_boolean()->get();
    case ::toml::node_type::date: return date_text(node.as_date()->get());
    case ::toml::node_type::time: return time_text(node.as_time()->get());
    case ::toml::node_type::date_time: {
      const auto& dt = node.as_date_time()->get();
      std::string s = date_text(dt.date) + "T" + time_text(dt.time);
      if (dt.offset) s += offset_text(*dt.offset);
      return s;
    }
    case ::toml::node_type::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& item : *node.as_array()) out.push_back(convert(item));
      return out;
    }
    case ::toml::node_type::table: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [k, v] : *node.as_table()) out[std::string(k.str())] = convert(v);
      return out;
    }
    default: return nullptr;
  }
}

bool starts_key(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '"' || c == '\'' || c == ']';
}

// toml++ 3 asserts (undefined behaviour once assertions are off) on a table
// header whose key does not begin with a key character: "[ = 1", "[\n", "[[ {".
// Such a line is refused first, wherever it stands; inside a multi-line array
// that refuses a few valid lines ("[ +1 ]"), never a file toml++ could read safely.
std::optional<std::string> bad_table_header(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t begin = platform::text::byte_order_mark_length(text); begin < text.size(); ++line) {
    std::size_t end = std::min(text.find('\n', begin), text.size());
    std::size_t at = begin;
    while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at < end && text[at] == '[') {
      ++at;
      if (at < text.size() && text[at] == '[') ++at;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      if (at < text.size() && !starts_key(text[at]))
        return "line " + std::to_string(line) + " column " + std::to_string(at - begin + 1) +
               ": expected a key in the table header";
    }
    begin = end + 1;
  }
  return std::nullopt;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// toml++ 3 also asserts on a date and "T" not followed by a digit
// ("2024-05-01T$9:00"). Such a value outside strings and comments is refused first.
std::optional<std::string> bad_date_time(std::string_view text) {
  std::size_t line = 1, line_begin = 0;
  auto skip_to = [&](std::size_t from, std::string_view end, bool escapes, bool one_line) {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (text[i] == '\n') {
        if (one_line) return i;
        ++line;
        line_begin = i + 1;
      }
      if (escapes && text[i] == '\\') {
        ++i;
        if (i < text.size() && text[i] == '\n') ++line, line_begin = i + 1;
        continue;
      }
      if (text.substr(i, end.size()) == end) return i + end.size();
    }
    return text.size();
  };
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      line_begin = ++i;
    } else if (c == '#') {
      i = std::min(text.find('\n', i), text.size());
    } else if (text.substr(i, 3) == "\"\"\"" || text.substr(i, 3) == "'''") {
      i = skip_to(i + 3, text.substr(i, 3), c == '"', false);
    } else if (c == '"' || c == '\'') {
      i = skip_to(i + 1, text.substr(i, 1), c == '"', true);
    } else if (i + 11 < text.size() && digit(c) && digit(text[i + 1]) && digit(text[i + 2]) && digit(text[i + 3]) &&
               text[i + 4] == '-' && digit(text[i + 5]) && digit(text[i + 6]) && text[i + 7] == '-' &&
               digit(text[i + 8]) && digit(text[i + 9]) && (text[i + 10] == 'T' || text[i + 10] == 't') &&
               !digit(text[i + 11])) {
      return "line " + std::to_string(line) + " column " + std::to_string(i + 12 - line_begin) +
             ": expected a time after the date";
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

bool ends_value(char c) {
  return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
}

// Whether what stands just before `end` reads as a date to toml++: the last ten
// characters of the value, "_" left out, with a "-" fifth and eighth.
bool date_before(std::string_view text, std::size_t end) {
  std::string run;  // backwards
  for (std::size_t i = end; i > 0 && run.size() < 10 && !ends_value(text[i - 1]); --i)
    if (text[i - 1] != '_') run += text[i - 1];
  return run.size() == 10 && run[5] == '-' && run[2] == '-';
}

// What a string may follow. A quote after anything else is no string to toml++:
// it reads on through it as part of a bare value ("2a\"t").
bool opens_string(char before) {
  return before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '=' || before == '[' ||
         before == ',' || before == '{' || before == '.';
}

bool ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The code point of the well-formed UTF-8 sequence at `at` and its length, or 0.
std::size_t utf8_at(std::string_view text, std::size_t at, char32_t& cp) {
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned lead = byte(at);
  std::size_t len = lead >= 0xC2 && lead < 0xE0    ? 2
                    : lead >= 0xE0 && lead < 0xF0  ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (len == 0) return 0;
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  cp = lead & (0xFF >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) {
    if (i > 1 && (byte(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  return len;
}

// toml++ 3 asks whether a non-ASCII character is whitespace wherever it reads
// outside strings, and its table for that reaches unreachable code for most of
// U+00A1..U+0499, U+2C5E..U+3057 and U+FB26..U+FEFE. TOML allows no such
// character outside strings and comments, so one there is refused first. In a
// multi-line basic string toml++ asks the same of what follows a backslash (a
// non-ASCII character there is refused: no escape or line break starts so) and
// of the first character after a line-ending backslash, which is handed on as
// its \U escape, the same text.
// toml++ 3 also asserts on "}" where an array expects a value ("[}", "[1, }");
// no valid text has "}" right after "[" or ",", so that is refused too. So it
// does on a date, a space and one digit before the value ends ("2024-05-01 0}"),
// where a time of two-digit hours must stand.
// Returns the text for toml++ to read.
Result<std::string> guard_text(std::string_view text) {
  enum class In { code, comment, basic, literal, ml_basic, ml_literal } in = In::code;
  std::string out;
  out.reserve(text.size());
  std::size_t line = 1, line_begin = 0;
  char last = 0;  // the last character outside strings and comments that is no white space
  // A bare value (number, date, boolean) is read by toml++ up to a value
  // terminator, quotes and "=" included ("1.'x'"), so a quote in one opens no
  // string. Values stand after "=" and in arrays; `nest` tells arrays ('a')
  // from inline tables ('t') and table headers ('h').
  std::string nest;
  bool expect_value = false, bare = false;
  auto where = [&](std::size_t at) {
    return "line " + std::to_string(line) + " column " + std::to_string(at - line_begin + 1) + ": ";
  };
  const std::size_t start = platform::text::byte_order_mark_length(text);
  std::size_t i = start;
  out.append(text.substr(0, i));
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      line_begin = i + 1;
      if (in == In::comment || in == In::basic || in == In::literal) in = In::code;
      bare = false;
    } else if (in == In::code) {
      if (!ascii(c)) return fail(where(i) + "unexpected character outside a string or comment");
      if (bare && ends_value(c)) bare = false;
      if (bare) {
        last = c;
        out += c;
        ++i;
        continue;
      }
      bool value_here = expect_value;
      if (c == '=') {
        expect_value = true;
      } else if (c == '[') {
        nest += value_here || (!nest.empty() && nest.back() == 'a') ? 'a' : 'h';
        expect_value = nest.back() == 'a';
      } else if (c == '{') {
        nest += 't';
        expect_value = false;
      } else if (c == ']' || c == '}') {
        if (!nest.empty()) nest.pop_back();
        expect_value = false;
      } else if (c == ',') {
        expect_value = !nest.empty() && nest.back() == 'a';
      } else if (value_here && c != ' ' && c != '\t' && c != '\r' && c != '#' && c != '"' && c != '\'') {
        bare = true;
        expect_value = false;
      } else if (c == '"' || c == '\'') {
        expect_value = false;
      }
      if (c == '}' && (last == '[' || last == ',')) return fail(where(i) + "expected a value before '}'");
      if (c != ' ' && c != '\t' && c != '\r' && c != '#') last = c;
      if (c == ' ' && i + 2 < text.size() && digit(text[i + 1]) && ends_value(text[i + 2]) && date_before(text, i))
        return fail(where(i + 1) + "expected a time of two-digit hours after the date");
      if (c == '#') {
        in = In::comment;
      } else if ((c == '"' || c == '\'') && (i == start || opens_string(text[i - 1]))) {
        bool multi = text.substr(i, 3) == std::string(3, c);
        in = c == '"' ? (multi ? In::ml_basic : In::basic) : (multi ? In::ml_literal : In::literal);
        if (multi) {
          out.append(text.substr(i, 3));
          i += 3;
          continue;
        }
      }
    } else if (in == In::basic) {
      if (c == '"') in = In::code;
      if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        out.append(text.substr(i, 2));
        i += 2;
        continue;
      }
    } else if (in == In::literal) {
      if (c == '\'') in = In::code;
    } else if (in == In::ml_basic || in == In::ml_literal) {
      char quote = in == In::ml_basic ? '"' : '\'';
      if (c == quote) {
        // Three to five quotes end the string, the ones past three being its text.
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == quote) ++run;
        if (run >= 3) {
          run = std::min<std::size_t>(run, 5);
          in = In::code;
        }
        out.append(text.substr(i, run));
        i += run;
        continue;
      }
      if (c == '\\' && in == In::ml_basic) {
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < text.size() && !ascii(text[j]))
          return fail(where(j) + "expected an escape or a line break after the backslash");
        if (j == text.size() || (text[j] != '\n' && text[j] != '\r')) {
          std::size_t len = j == i + 1 && j < text.size() ? 2 : 1;  // an escape: "\"" is no quote
          out.append(text.substr(i, len));
          i += len;
          continue;
        }
        // A line-ending backslash: the white space and line breaks after it are left out.
        for (; j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'); ++j) {
          if (text[j] == '\n') ++line, line_begin = j + 1;
        }
        out.append(text.substr(i, j - i));
        i = j;
        char32_t cp = 0;
        if (std::size_t len = utf8_at(text, i, cp)) {
          char escape[11];
          std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(cp));
          out += escape;
          i += len;
        }
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

void collect_multiline(const ::toml::node& node, std::vector<std::pair<std::size_t, std::size_t>>& out) {
  if (const auto* table = node.as_table(); table && !table->is_inline()) {
    for (const auto& [k, v] : *table) collect_multiline(v, out);
    return;
  }
  if (const auto* array = node.as_array();
      array && !array->empty() && array->front().is_table() && !array->front().as_table()->is_inline()) {
    for (const auto& item : *array) collect_multiline(item, out);  // an array of [[tables]]
    return;
  }
  const auto& where = node.source();
  if (where.end.line > where.begin.line) out.emplace_back(where.begin.line, where.end.line);
}

}  // namespace

Result<Document> parse(std::string_view text) {
  if (auto bad = bad_table_header(text)) return fail(*bad);
  if (auto bad = bad_date_time(text)) return fail(*bad);
  Result<std::string> guarded = guard_text(text);
  if (!guarded) return guarded.error();
  ::toml::parse_result parsed = ::toml::parse(*guarded);
  if (!parsed) {
    const auto& err = parsed.error();
    return fail("line " + std::to_string(err.source().begin.line) + " column " +
                std::to_string(err.source().begin.column) + ": " + std::string(err.description()));
  }
  const ::toml::table& root = parsed.table();
  Document doc;
  doc.value = convert(root);
  for (const auto& [k, v] : root) {
    KeyRegion r;
    r.key = std::string(k.str());
    r.key_line = k.source().begin.line;
    r.value_end_line = std::max<std::size_t>(v.source().end.line, r.key_line);
    doc.keys.push_back(std::move(r));
  }
  std::sort(doc.keys.begin(), doc.keys.end(),
            [](const KeyRegion& a, const KeyRegion& b) { return a.key_line < b.key_line; });
  collect_multiline(root, doc.multiline_values);
  return doc;
}

}  // namespace platform::toml
