/*
 * Finds the nearest .env file at or above a folder, parses it into name and value pairs, and sorts
 * those: names the caller claims as its own go into the process environment, the others are handed
 * back. Loading runs in that order and gives an empty result when no file is found or it can't be
 * read. Guarded, refused and already set names are dropped before either destination is chosen. A
 * malformed entry is dropped too and parsing goes on, so there is no parse error to handle.
 */
#include "platform/dotenv.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/fs.hpp"

namespace platform::dotenv {
namespace {

bool key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool key_char(char c) { return key_start(c) || (c >= '0' && c <= '9') || c == '.'; }
// The carriage return counts as blank, so a line ending in \r\n yields a value without it.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void skip_blanks(std::string_view t, size_t& i) {
  while (i < t.size() && blank(t[i])) ++i;
}

void skip_line(std::string_view t, size_t& i) {
  while (i < t.size() && t[i] != '\n') ++i;
  if (i < t.size()) ++i;
}

// After a value: only blanks or a comment may remain on the line.
bool line_rest_ok(std::string_view t, size_t& i) {
  skip_blanks(t, i);
  if (i < t.size() && t[i] == '#') {
    skip_line(t, i);
    return true;
  }
  if (i < t.size() && t[i] != '\n') return false;
  if (i < t.size()) ++i;
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse(std::string_view t) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < t.size()) {
    // Remembered because an unclosed quote can carry i across many lines to the end of the text.
    size_t line_start = i;
    skip_blanks(t, i);
    if (i >= t.size()) break;
    if (t[i] == '\n' || t[i] == '#') {
      skip_line(t, i);
      continue;
    }
    // compare clamps its length near the end of the text, so a short tail just doesn't match. The
    // blank is part of the test, so export=1 still defines a key called export.
    if (t.compare(i, 7, "export ") == 0) {
      i += 7;
      skip_blanks(t, i);
    }
    size_t key_begin = i;
    if (i >= t.size() || !key_start(t[i])) {
      i = line_start;
      skip_line(t, i);
      continue;
    }
    while (i < t.size() && key_char(t[i])) ++i;
    std::string key(t.substr(key_begin, i - key_begin));
    skip_blanks(t, i);
    if (i >= t.size() || t[i] != '=') {
      i = line_start;
      skip_line(t, i);
      continue;
    }
    ++i;
    skip_blanks(t, i);
    std::string value;
    bool ok = true;
    if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
      char quote = t[i++];
      bool closed = false;
      while (i < t.size()) {
        char c = t[i++];
        if (c == quote) {
          closed = true;
          break;
        }
        // Only double quotes process backslashes; single-quoted text is literal. An unknown escape
        // such as \d keeps both characters. A line break inside either kind of quote becomes part
        // of the value.
        if (quote == '"' && c == '\\' && i < t.size()) {
          char e = t[i++];
          switch (e) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '"':
            case '\\':
            case '$':
            case '\'': value += e; break;
            default:
              value += '\\';
              value += e;
              break;
          }
          continue;
        }
        value += c;
      }
      ok = closed && line_rest_ok(t, i);
      if (!closed) {
        // An unclosed quote spoils only its own line.
        i = line_start;
        skip_line(t, i);
        continue;
      }
    } else {
      size_t start = i;
      while (i < t.size() && t[i] != '\n') {
        // A # opens a comment only after a blank: a#b stays whole, while a #b gives a. As the
        // first character of the value it is kept.
        if (t[i] == '#' && i > start && blank(t[i - 1])) break;
        ++i;
      }
      std::string_view raw = t.substr(start, i - start);
      while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
      value = std::string(raw);
      skip_line(t, i);
    }
    // The quote closed but other text follows, as in "a"b. line_rest_ok left i on that text, so
    // the rest of the line is passed over and the pair dropped.
    if (!ok) {
      skip_line(t, i);
      continue;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// Tests .env at each level going up, so the nearest file wins. The walk ends at the root, whose
// parent_path is itself.
std::optional<stdfs::path> find(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::path dir = stdfs::absolute(folder, ec);
  if (ec) return std::nullopt;
  for (;;) {
    stdfs::path candidate = dir / ".env";
    if (stdfs::is_regular_file(candidate, ec)) return candidate;
    stdfs::path parent = dir.parent_path();
    if (parent == dir || parent.empty()) return std::nullopt;
    dir = parent;
  }
}

// Compares in upper case, so https_proxy is caught by the PROXY ending just as HTTPS_PROXY is.
bool guarded(std::string_view key) {
  auto upper = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  };
  const std::string k = upper(key);
  for (std::string_view exact : {"PATH", "SHELL", "HOME", "ENV", "BASH_ENV", "IFS"})
    if (k == exact) return true;
  for (std::string_view prefix : {"LD_", "XDG_", "GIO_", "GTK_"})
    if (k.rfind(prefix, 0) == 0) return true;
  // The size test keeps the subtraction from wrapping on names shorter than five characters.
  return k.size() >= 5 && k.compare(k.size() - 5, 5, "PROXY") == 0;
}

Loaded load(const stdfs::path& folder, const std::vector<std::string_view>& own,
            const std::vector<std::string_view>& refused) {
  Loaded out;
  auto file = find(folder);
  if (!file) return out;
  // A named pipe or a huge file in any parent folder must not stall start-up.
  auto text = fs::read_regular(*file, size_t{1} << 20);
  if (!text) return out;
  out.file = *file;
  auto named = [](const std::vector<std::string_view>& names, const std::string& key) {
    for (std::string_view name : names)
      if (key == name) return true;
    return false;
  };
  for (auto& [key, value] : parse(*text)) {
    // getenv is asked again for each pair, so once an own name is set from one line, a later line
    // for it is skipped here. A variable set to an empty string also counts as set.
    if (guarded(key) || named(refused, key) || std::getenv(key.c_str()) != nullptr) continue;
    if (named(own, key)) {
      ::setenv(key.c_str(), value.c_str(), 0);
      continue;
    }
    // The first line for a name wins, as it does for the process's own variables.
    const std::string& name = key;
    if (std::any_of(out.rest.begin(), out.rest.end(), [&](const auto& kv) { return kv.first == name; })) continue;
    out.rest.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

}  // namespace platform::dotenv
