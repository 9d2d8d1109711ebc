// A YAML 1.2 reader over libyaml's event parser.
//
// The tree keeps each scalar's text and style, so callers can tell a plain `~`
// from a quoted "~". Aliases are expanded into copies; depth and the amount of
// expansion are capped, so a small file can never make a huge tree.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform::yaml {

enum class Style { plain, single_quoted, double_quoted, literal, folded };

struct Mark {
  std::size_t index = 0;   // byte offset
  std::size_t line = 0;    // 0-based
  std::size_t column = 0;  // 0-based
};

struct Node {
  enum class Kind { scalar, sequence, mapping };

  Kind kind = Kind::scalar;
  std::string value;  // scalars: the text after quoting and folding
  Style style = Style::plain;
  std::string tag;          // the explicit tag as resolved by libyaml ("tag:yaml.org,2002:str", "!"), or empty
  std::vector<Node> items;  // sequences
  // mappings, in file order, duplicates included; the braces let clang accept the incomplete Node
  std::vector<std::pair<Node, Node>> members{};
  Mark start, end;

  bool is_scalar() const { return kind == Kind::scalar; }
  bool is_mapping() const { return kind == Kind::mapping; }
  bool is_sequence() const { return kind == Kind::sequence; }
  // A plain untagged scalar whose text the core schema reads as null ("", "~", null, Null, NULL).
  bool is_null() const;
};

struct Limits {
  std::size_t max_depth = 100;
  // Caps on what alias expansion may add: nodes and scalar bytes copied.
  std::size_t max_alias_nodes = 100'000;
  std::size_t max_alias_bytes = 16 * 1024 * 1024;
};

// All documents of the stream (none for an empty text or one of comments).
// Errors: "line {L} column {C}: {libyaml's problem}" (1-based), "unknown anchor
// \"{name}\"", "nesting deeper than {N}", "alias expansion too large".
Result<std::vector<Node>> parse(std::string_view text, const Limits& limits = {});

template <class J>
struct Converted {
  J value;
  // JSON pointers ("/a/b") of mapping keys given more than once in one mapping;
  // the last occurrence is the one kept in `value`.
  std::vector<std::string> duplicates;
};

// The JSON value of a tree by the YAML 1.2 core schema: plain true/True/TRUE and
// false/False/FALSE are booleans; plain null/Null/NULL/~ and an empty plain
// scalar are null; plain decimal, 0o and 0x integers and floats (.inf, .nan)
// are numbers; everything else, quoted and block scalars included, is a text.
// Integers beyond 64 bits become floats; non-finite floats become null. Explicit
// !!str/!!int/!!float/!!bool/!!null tags are honoured; a tag that does not fit
// its scalar is an error. Mapping keys must be scalars and are taken as their
// text. Fails on a mapping or sequence used as a key.
Result<Converted<nlohmann::json>> to_json(const Node& node);
Result<Converted<nlohmann::ordered_json>> to_ordered_json(const Node& node);

// The core-schema value of one scalar node (as to_json gives it).
Result<nlohmann::json> resolve_scalar(const Node& scalar);

}  // namespace platform::yaml
