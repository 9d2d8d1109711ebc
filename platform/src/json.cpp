/*
 * Reads and writes JSON through nlohmann::json, with shared templates serving two value types.
 * Parsing passes the library a callback that tracks the open containers and lists repeated object
 * keys as JSON Pointers, because the library itself accepts repeats without an error. The plain
 * parsers return that list beside the value, while the strict ones turn its first entry into an
 * error.
 */
#include "platform/json.hpp"

#include <set>

namespace platform::json {

namespace {

template <class J>
std::string dump(const J& value, int indent) {
  // Without the replace handler the library throws on strings that aren't valid UTF-8. An indent
  // of -1 puts the whole value on one line.
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

template <class J>
Result<Parsed<J>> parse_impl(std::string_view text) {
  Parsed<J> out;
  // One frame per open container: the keys seen so far (objects) and its pointer.
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string pointer;
    std::string last_key;
    size_t index = 0;
  };
  std::vector<Frame> stack;
  // Must run before the new frame is pushed, while back() is still the parent. In
  // {"a":[1,{"b":1,"b":2}]} the scalar moves the array's index to 1, so the inner object gets /a/1
  // and its repeated key is listed as /a/1/b.
  auto child_pointer = [&]() -> std::string {
    if (stack.empty()) return "";
    auto& top = stack.back();
    if (top.object) return top.pointer + "/" + pointer_token(top.last_key);
    return top.pointer + "/" + std::to_string(top.index++);
  };
  typename J::parser_callback_t cb = [&](int, nlohmann::detail::parse_event_t event, J& parsed) {
    using E = nlohmann::detail::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start: {
        std::string ptr = child_pointer();
        stack.push_back(Frame{event == E::object_start, {}, ptr, {}, 0});
        break;
      }
      case E::object_end:
      case E::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case E::key: {
        auto& top = stack.back();
        top.last_key = parsed.template get<std::string>();
        // A key seen three times is listed twice, once for each repeat.
        if (!top.keys.insert(top.last_key).second)
          out.duplicates.push_back(top.pointer + "/" + pointer_token(top.last_key));
        break;
      }
      case E::value:
        // Scalars advance the index here and nested containers in child_pointer, so an element
        // counts once.
        if (!stack.empty() && !stack.back().object) stack.back().index++;
        break;
    }
    // Returning false would make the library drop the element.
    return true;
  };
  try {
    out.value = J::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception& e) {
    return Error(e.what());
  }
  return out;
}

template <class J>
Result<J> strict_impl(std::string_view text) {
  auto parsed = parse_impl<J>(text);
  if (!parsed) return std::move(parsed).error();
  if (!parsed->duplicates.empty()) return Error("duplicate member \"" + parsed->duplicates.front() + "\"");
  return std::move(parsed->value);
}

}  // namespace

std::string pointer_token(const std::string& key) {
  std::string out;
  for (char c : key) {
    // Escaping in a single pass keeps the two rules apart: "a/b" becomes "a~1b", and a literal
    // "~1" becomes "~01".
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

std::string pretty(const Json& value) { return dump(value, 2); }
std::string pretty(const Ordered& value) { return dump(value, 2); }
std::string compact(const Json& value) { return dump(value, -1); }
std::string compact(const Ordered& value) { return dump(value, -1); }

Result<Parsed<Json>> parse(std::string_view text) { return parse_impl<Json>(text); }
Result<Parsed<Ordered>> parse_ordered(std::string_view text) { return parse_impl<Ordered>(text); }
Result<Json> parse_strict(std::string_view text) { return strict_impl<Json>(text); }
Result<Ordered> parse_strict_ordered(std::string_view text) { return strict_impl<Ordered>(text); }

}  // namespace platform::json
