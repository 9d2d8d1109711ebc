// Front matter: the YAML ("---") or TOML ("+++") head of a post file.
//
// Pure functions of their arguments: no files, no state, no failures. A head
// that does not parse reads as no fields; callers write the texts back themselves.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillary::frontmatter {

enum class Format { yaml, toml };

// "yaml" / "toml", as the site settings file writes them.
std::string_view format_name(Format format);
std::optional<Format> format_from_name(std::string_view name);

// A head's top-level keys and their values, sorted by key in byte order.
using Fields = std::map<std::string, nlohmann::json, std::less<>>;

// One value to write into a head.
struct Field {
  struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
  };
  struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
  };
  struct List {
    std::vector<std::string> items;
    bool operator==(const List&) const = default;
  };

  std::variant<Text, Bool, List> value;

  Field(Text v) : value(std::move(v)) {}  // NOLINT(implicit)
  Field(Bool v) : value(v) {}             // NOLINT(implicit)
  Field(List v) : value(std::move(v)) {}  // NOLINT(implicit)

  bool operator==(const Field&) const = default;
};

// A file's head and body; both view into the text given to `split`.
struct Parts {
  std::string_view head;  // between the delimiter lines, with its last line end
  std::string_view body;  // after the closing line's line end
  Format format = Format::yaml;
};

// Finds the head. None when the text has none (all of it is body).
std::optional<Parts> split(std::string_view text);

// The head's top-level members; empty when there is no head or it does not
// parse as one mapping.
Fields fields(std::string_view text);

// Why the head does not read, "line {N}: {problem}" with N counted in the whole file; none when there is no
// head or it reads as one mapping (an empty head reads as no fields).
std::optional<std::string> head_error(std::string_view text);

// A value as a text: texts as they are, yes/no as "true"/"false", numbers in
// their shortest form ("1.0", "0.25", "1e21"); none for null, lists, objects.
std::optional<std::string> text(const Fields& fields, std::string_view key);
// A list's text items, or a text cut at "," with blank pieces dropped.
std::vector<std::string> list(const Fields& fields, std::string_view key);
// A yes/no value, or the exact texts "true" / "false".
std::optional<bool> flag(const Fields& fields, std::string_view key);

// The body without its leading line ends; the whole text when there is no head.
std::string_view body(std::string_view text);
// The old head byte for byte, one "\n", then the new body without leading line
// ends; with no head the new body alone.
std::string with_body(std::string_view text, std::string_view new_body);

// One head line without its line end: `key: value` or `key = value`.
std::string render(Format format, std::string_view key, const Field& value);
// A new file: delimiter, the rendered pairs, delimiter, an empty line, the body.
std::string build(Format format, const std::vector<std::pair<std::string, Field>>& pairs, std::string_view body);
// Sets (or with none removes) one key in place. A text without a head gets one
// in `format_if_new` when a value is given. The head's delimiters and line ends
// are normalised and a byte-order mark dropped; the body stays byte for byte.
std::string edit(std::string_view text, std::string_view key, const std::optional<Field>& value, Format format_if_new);

}  // namespace quillary::frontmatter
