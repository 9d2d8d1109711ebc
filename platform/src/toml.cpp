// toml++ is compiled into this file alone, header-only and without exceptions,
// so no other file depends on how the system's toml++ library was built.
#undef TOML_HEADER_ONLY
#undef TOML_SHARED_LIB
#undef TOML_EXCEPTIONS
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include "platform/toml.hpp"

#include <algorithm>
#include <cmath>

namespace platform::toml {
namespace {

std::string pad(unsigned v, size_t width) {
  std::string s = std::to_string(v);
  while (s.size() < width) s = "0" + s;
  return s;
}

std::string date_text(const ::toml::date& d) {
  return pad(d.year, 4) + "-" + pad(d.month, 2) + "-" + pad(d.day, 2);
}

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
  for (std::size_t begin = 0; begin < text.size(); ++line) {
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
    } else if (i + 11 < text.size() && digit(c) && digit(text[i + 1]) && digit(text[i + 2]) &&
               digit(text[i + 3]) && text[i + 4] == '-' && digit(text[i + 5]) && digit(text[i + 6]) &&
               text[i + 7] == '-' && digit(text[i + 8]) && digit(text[i + 9]) &&
               (text[i + 10] == 'T' || text[i + 10] == 't') && !digit(text[i + 11])) {
      return "line " + std::to_string(line) + " column " + std::to_string(i + 12 - line_begin) +
             ": expected a time after the date";
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<Document> parse(std::string_view text) {
  if (auto bad = bad_table_header(text)) return fail(*bad);
  if (auto bad = bad_date_time(text)) return fail(*bad);
  ::toml::parse_result parsed = ::toml::parse(text);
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
  return doc;
}

}  // namespace platform::toml
