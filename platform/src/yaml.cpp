/*
 * Parses YAML text through libyaml into trees of Node and turns those trees into JSON. parse walks
 * the event stream with a stack of open collections: scalars and aliases go to place as they
 * arrive, a collection only when it ends, and place attaches each to the collection on top or
 * makes it the document's root. Aliases are expanded as copies within set limits. Types are
 * decided later, when convert recurses through a tree and resolve_scalar reads each scalar value.
 */
#include "platform/yaml.hpp"

#include "platform/json.hpp"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace platform::yaml {
namespace {

constexpr std::string_view kStr = "tag:yaml.org,2002:str";
constexpr std::string_view kInt = "tag:yaml.org,2002:int";
constexpr std::string_view kFloat = "tag:yaml.org,2002:float";
constexpr std::string_view kBool = "tag:yaml.org,2002:bool";
constexpr std::string_view kNull = "tag:yaml.org,2002:null";

struct ParserHolder {
  yaml_parser_t parser;
  bool ready = false;
  ParserHolder() { ready = yaml_parser_initialize(&parser) == 1; }
  ~ParserHolder() {
    if (ready) yaml_parser_delete(&parser);
  }
};

struct EventHolder {
  yaml_event_t event{};
  // Set by parse only after yaml_parser_parse succeeds, so a failed call leaves nothing to delete.
  bool filled = false;
  ~EventHolder() { reset(); }
  void reset() {
    if (filled) yaml_event_delete(&event);
    filled = false;
  }
};

Mark mark_of(const yaml_mark_t& m) { return Mark{m.index, m.line, m.column}; }

Style style_of(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return Style::single_quoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return Style::double_quoted;
    case YAML_LITERAL_SCALAR_STYLE: return Style::literal;
    case YAML_FOLDED_SCALAR_STYLE: return Style::folded;
    default: return Style::plain;
  }
}

// Absent tags and anchors are null pointers and become empty strings. Copying stops at the first
// NUL, so parse copies scalar values, which may contain one, by length instead.
std::string text_of(const yaml_char_t* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// The size a node adds when an alias copies it.
struct Weight {
  std::size_t nodes = 0;
  std::size_t bytes = 0;
  std::size_t depth = 0;  // collection levels
};

// Recurses over the whole subtree, keys included. A scalar has depth 0 and an empty collection 1,
// so [[x]] weighs 3 nodes, 1 byte and depth 2. Aliases inside are already copies and count in
// full.
Weight weigh(const Node& n) {
  Weight w{1, n.value.size(), n.is_scalar() ? 0u : 1u};
  auto add = [&](const Weight& child) {
    w.nodes += child.nodes;
    w.bytes += child.bytes;
    if (!n.is_scalar()) w.depth = std::max(w.depth, child.depth + 1);
  };
  for (const auto& item : n.items) add(weigh(item));
  for (const auto& [k, v] : n.members) {
    add(weigh(k));
    add(weigh(v));
  }
  return w;
}

std::string problem_of(const yaml_parser_t& p) {
  std::string where = "line " + std::to_string(p.problem_mark.line + 1) + " column " +
                      std::to_string(p.problem_mark.column + 1) + ": ";
  std::string what = p.problem ? p.problem : "invalid YAML";
  if (p.context) what = std::string(p.context) + ", " + what;
  return where + what;
}

// A collection being built, with the key waiting for its value in mappings.
struct Open {
  Node node;
  // Held until the collection ends, because an anchor is recorded together with its finished node.
  std::string anchor;
  std::optional<Node> pending_key;
};

bool is_plain_untagged(const Node& n) {
  return n.kind == Node::Kind::scalar && n.style == Style::plain && (n.tag.empty() || n.tag == "?");
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (v == w) return true;
  return false;
}

bool all_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = base == 8    ? (c >= '0' && c <= '7')
              : base == 10 ? (c >= '0' && c <= '9')
                           : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

// Takes decimals with an optional sign, or unsigned 0o and 0x forms: 0o17 gives 15 and 0x1F gives
// 31. A bare leading zero is not octal, so 010 is 10. -0x1F is refused, because after a sign the
// digits are checked as decimal.
std::optional<nlohmann::json> as_int(std::string_view v) {
  std::string_view digits = v;
  bool negative = false;
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && v[1] == 'o') {
    base = 8;
    digits = v.substr(2);
  } else if (v.size() > 2 && v[0] == '0' && v[1] == 'x') {
    base = 16;
    digits = v.substr(2);
  } else {
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
  }
  if (!all_digits(digits, base)) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // A decimal beyond 64 bits, such as 18446744073709551616, falls back to a double and may lose
  // exactness. An octal or hex number that large is not an integer here and, if untagged, ends up
  // as a string.
  if (ec == std::errc::result_out_of_range) {
    if (base != 10) return std::nullopt;
    double d = std::strtod(std::string(v).c_str(), nullptr);
    return nlohmann::json(d);
  }
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  if (!negative) {
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return nlohmann::json(static_cast<std::int64_t>(magnitude));
    return nlohmann::json(magnitude);
  }
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return nlohmann::json(-static_cast<std::int64_t>(magnitude));
  // 9223372036854775808 fits int64 only as a negative number, and negating it after a cast would
  // overflow, so the minimum is returned directly.
  if (magnitude == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
    return nlohmann::json(std::numeric_limits<std::int64_t>::min());
  return nlohmann::json(-static_cast<double>(magnitude));
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool float_syntax(std::string_view v) {
  // The index steps past each part of the grammar and must finish at the end of the text. 1. and
  // .5 pass, a lone dot has no digits and fails, and 1e fails for want of an exponent.
  size_t i = 0;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++int_digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == v.size();
}

std::optional<nlohmann::json> as_float(std::string_view v) {
  std::string_view body = v;
  // The sign is dropped for the infinity words only. .nan is compared with the full text, so an
  // untagged -.nan stays a string.
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (one_of(body, {".inf", ".Inf", ".INF"}) || one_of(v, {".nan", ".NaN", ".NAN"}))
    return nlohmann::json(nullptr);  // not finite: null
  // strtod also accepts inf, nan and hexadecimal floats, so the syntax is checked first. Passing
  // it also means s[0] exists.
  if (!float_syntax(v)) return std::nullopt;
  std::string s(v);
  if (s[0] == '+') s.erase(0, 1);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // Well-formed text can still overflow: 1e999 becomes infinity and so null.
  if (!std::isfinite(d)) return nlohmann::json(nullptr);
  return nlohmann::json(d);
}

std::optional<nlohmann::json> as_bool(std::string_view v) {
  if (one_of(v, {"true", "True", "TRUE"})) return nlohmann::json(true);
  if (one_of(v, {"false", "False", "FALSE"})) return nlohmann::json(false);
  return std::nullopt;
}

bool null_word(std::string_view v) { return one_of(v, {"", "~", "null", "Null", "NULL"}); }

// Fills out depth first and stops at the first error, when out may be partly built. pointer is the
// JSON Pointer of the current node, so a key b repeated in item 1 of a is recorded as /a/1/b.
template <class J>
Done convert(const Node& n, const std::string& pointer, J& out, std::vector<std::string>& dups) {
  switch (n.kind) {
    case Node::Kind::scalar: {
      auto v = resolve_scalar(n);
      if (!v) return std::move(v).error();
      out = J(*v);
      return {};
    }
    case Node::Kind::sequence: {
      out = J::array();
      for (size_t i = 0; i < n.items.size(); ++i) {
        J item;
        if (auto s = convert(n.items[i], pointer + "/" + std::to_string(i), item, dups); !s) return s;
        out.push_back(std::move(item));
      }
      return {};
    }
    case Node::Kind::mapping: {
      out = J::object();
      for (const auto& [k, v] : n.members) {
        if (!k.is_scalar())
          return fail("line " + std::to_string(k.start.line + 1) + " column " + std::to_string(k.start.column + 1) +
                      ": a mapping key must be a scalar");
        // Keys use their raw text, without type resolution, so 1 and a quoted "1" are the same
        // member.
        const std::string& key = k.value;
        std::string child = pointer + "/" + platform::json::pointer_token(key);
        J value;
        if (auto s = convert(v, child, value, dups); !s) return s;
        // Each repeat is recorded, so a key seen three times is listed twice. Because of the
        // erase, the key moves to the end in the ordered type: a, b, a comes out as b, a.
        if (out.contains(key)) {
          dups.push_back(child);
          out.erase(key);  // the later occurrence takes the earlier one's place
        }
        out[key] = std::move(value);
      }
      return {};
    }
  }
  return {};
}

template <class J>
Result<Converted<J>> convert_root(const Node& node) {
  Converted<J> c;
  if (auto s = convert(node, "", c.value, c.duplicates); !s) return std::move(s).error();
  return c;
}

}  // namespace

bool Node::is_null() const { return is_plain_untagged(*this) && null_word(value); }

// Untagged plain text is typed by its content, while a core tag demands its type and fails on text
// that does not fit. Quoting does not matter under a core tag, so !!int "5" is the integer 5.
Result<nlohmann::json> resolve_scalar(const Node& n) {
  auto where = [&] {
    return "line " + std::to_string(n.start.line + 1) + " column " + std::to_string(n.start.column + 1) + ": ";
  };
  std::string_view v = n.value;
  if (n.tag.empty() || n.tag == "?") {
    if (n.style != Style::plain) return nlohmann::json(n.value);
    if (null_word(v)) return nlohmann::json(nullptr);
    if (auto b = as_bool(v)) return *b;
    // Integers must be tried before floats, because 12 also fits the float syntax and would become
    // 12.0.
    if (auto i = as_int(v)) return *i;
    if (auto f = as_float(v)) return *f;
    return nlohmann::json(n.value);
  }
  if (n.tag == kStr || n.tag == "!") return nlohmann::json(n.value);
  if (n.tag == kNull) {
    if (null_word(v)) return nlohmann::json(nullptr);
    return fail(where() + "not a null value: " + n.value);
  }
  if (n.tag == kBool) {
    if (auto b = as_bool(v)) return *b;
    return fail(where() + "not a boolean: " + n.value);
  }
  if (n.tag == kInt) {
    if (auto i = as_int(v)) return *i;
    return fail(where() + "not an integer: " + n.value);
  }
  if (n.tag == kFloat) {
    if (auto i = as_int(v)) return nlohmann::json(i->get<double>());
    if (auto f = as_float(v)) return *f;
    return fail(where() + "not a number: " + n.value);
  }
  // Application tags carry no meaning here: read the scalar as if untagged.
  Node untagged = n;
  // With the tag empty the second call takes the untagged branch, so the recursion goes one level.
  // The style is kept: !x 5 becomes a number and !x "5" a string.
  untagged.tag.clear();
  return resolve_scalar(untagged);
}

Result<std::vector<Node>> parse(std::string_view text, const Limits& limits) {
  ParserHolder holder;
  if (!holder.ready) return fail("cannot start the YAML parser");
  // libyaml keeps a pointer to the input rather than a copy, so text must stay alive until parsing
  // ends.
  yaml_parser_set_input_string(&holder.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

  std::vector<Node> documents;
  std::vector<Open> stack;
  std::map<std::string, std::pair<Node, Weight>> anchors;
  std::optional<Node> root;
  // Alias totals for the whole stream. Unlike anchors, they are not reset when a new document
  // starts.
  Weight expanded;

  // Hands a finished node to its parent (or makes it the document's root).
  auto place = [&](Node node, const std::string& anchor) -> Done {
    // The copy has to be taken before node is moved below. A repeated anchor replaces the earlier
    // one for later aliases only.
    if (!anchor.empty()) {
      Weight w = weigh(node);
      anchors.insert_or_assign(anchor, std::pair<Node, Weight>{node, w});
    }
    if (stack.empty()) {
      root = std::move(node);
      return {};
    }
    Open& parent = stack.back();
    if (parent.node.kind == Node::Kind::sequence) {
      parent.node.items.push_back(std::move(node));
    } else if (!parent.pending_key) {
      parent.pending_key = std::move(node);
    } else {
      parent.node.members.emplace_back(std::move(*parent.pending_key), std::move(node));
      parent.pending_key.reset();
    }
    return {};
  };

  for (;;) {
    // Declared inside the loop so that each pass frees its event, even on an early return. Strings
    // kept longer are copied out.
    EventHolder ev;
    if (yaml_parser_parse(&holder.parser, &ev.event) != 1) return fail(problem_of(holder.parser));
    ev.filled = true;
    const yaml_event_t& e = ev.event;
    switch (e.type) {
      case YAML_STREAM_END_EVENT: return documents;
      case YAML_DOCUMENT_START_EVENT:
        anchors.clear();
        root.reset();
        break;
      case YAML_DOCUMENT_END_EVENT:
        documents.push_back(root ? std::move(*root) : Node{});
        root.reset();
        break;
      case YAML_SCALAR_EVENT: {
        Node n;
        n.kind = Node::Kind::scalar;
        n.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n.style = style_of(e.data.scalar.style);
        n.tag = text_of(e.data.scalar.tag);
        n.start = mark_of(e.start_mark);
        n.end = mark_of(e.end_mark);
        if (auto s = place(std::move(n), text_of(e.data.scalar.anchor)); !s) return std::move(s).error();
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // Checked before the push, so max_depth collections may be open at once: with a limit of
        // 2, [[x]] parses and [[[x]]] fails.
        if (stack.size() >= limits.max_depth) return fail("nesting deeper than " + std::to_string(limits.max_depth));
        Open open;
        bool seq = e.type == YAML_SEQUENCE_START_EVENT;
        open.node.kind = seq ? Node::Kind::sequence : Node::Kind::mapping;
        open.node.tag = text_of(seq ? e.data.sequence_start.tag : e.data.mapping_start.tag);
        open.anchor = text_of(seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor);
        open.node.start = mark_of(e.start_mark);
        stack.push_back(std::move(open));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // The collection must leave the stack before place runs, or it would be added to itself
        // instead of its parent. Its anchor is recorded only now, so an alias inside it cannot
        // refer to the node still being built.
        Open open = std::move(stack.back());
        stack.pop_back();
        open.node.end = mark_of(e.end_mark);
        if (auto s = place(std::move(open.node), open.anchor); !s) return std::move(s).error();
        break;
      }
      case YAML_ALIAS_EVENT: {
        std::string name = text_of(e.data.alias.anchor);
        auto it = anchors.find(name);
        if (it == anchors.end()) return fail("unknown anchor \"" + name + "\"");
        const Weight& w = it->second.second;
        // Charged before the copy is made, so an oversized expansion fails first. If a weighs 10
        // nodes, &b [*a, *a] costs 20 and itself weighs 21, which each later *b adds.
        expanded.nodes += w.nodes;
        expanded.bytes += w.bytes;
        if (expanded.nodes > limits.max_alias_nodes || expanded.bytes > limits.max_alias_bytes)
          return fail("alias expansion too large");
        // A copy placed deep down must not nest deeper than the cap either.
        if (stack.size() + w.depth > limits.max_depth)
          return fail("nesting deeper than " + std::to_string(limits.max_depth));
        // The copy keeps the marks of the anchored node, so a later type error points to where the
        // value was written, not to the alias.
        Node copy = it->second.first;
        if (auto s = place(std::move(copy), ""); !s) return std::move(s).error();
        break;
      }
      default: break;
    }
  }
}

Result<Converted<nlohmann::json>> to_json(const Node& node) { return convert_root<nlohmann::json>(node); }
Result<Converted<nlohmann::ordered_json>> to_ordered_json(const Node& node) {
  return convert_root<nlohmann::ordered_json>(node);
}

}  // namespace platform::yaml
