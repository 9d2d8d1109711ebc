/*
 * Reads a model's reply into a Plan, accepting many shapes for a field but staying strict about
 * the frame around them. parse_plan cuts out the JSON, refuses certain repeated keys, then hands
 * each member to a reader in loose, with read_clip in between for clips. The text readers lean on
 * flatten, which calls itself on nested values. An absent member leaves its field at the default,
 * while a broken frame or clip fails the whole reply.
 */
#include "repurpose/plan.hpp"

#include <array>

#include "api/text.hpp"
#include "repurpose/transcript.hpp"
#include "platform/text.hpp"

namespace quillary::repurpose {

using platform::Error;
using platform::json::Json;
namespace text = api::text;

namespace {

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

// Skips empty parts, so a missing heading or tag line leaves no blank line behind.
std::string join_lines(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += '\n';
    out += part;
  }
  return out;
}

std::vector<std::string> split_white(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  std::size_t at = 0;
  while (at < s.size()) {
    // next moves at past one character, which can be several bytes; the bytes from here to at are
    // copied together so that the character isn't split.
    std::size_t here = at;
    char32_t c = text::next(s, at);
    if (text::is_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before the next word.
      word.clear();
    } else {
      word.append(s.substr(here, at - here));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> lines_of(std::string_view s) {
  std::vector<std::string> lines;
  for (std::string_view line : platform::text::lines_of(s)) lines.emplace_back(line);
  return lines;
}

// Null means the key is absent; a key whose value is JSON null gives a pointer to that null. The
// pointer leads into object and lasts only as long as it does.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

platform::Result<Clip> read_clip(const Json& value) {
  Clip clip;
  if (value.is_object()) {
    if (auto* v = member(value, "start")) clip.start = loose::time(*v);
    if (auto* v = member(value, "end")) clip.end = loose::time(*v);
    if (auto* v = member(value, "caption")) clip.caption = loose::text(*v);
    if (auto* v = member(value, "hook")) clip.hook = loose::text(*v);
    if (auto* v = member(value, "quote")) clip.quote = loose::text(*v);
    return clip;
  }
  if (value.is_array()) {
    // The array form goes by position: [12, 40, "Hi"] sets start, end and caption and leaves hook
    // and quote empty. A sixth item has no field to go to, so it is an error.
    if (value.size() > 5)
      return Error("invalid length " + std::to_string(value.size()) + ", expected a clip of at most 5 items");
    std::size_t n = value.size();
    if (n > 0) clip.start = loose::time(value[0]);
    if (n > 1) clip.end = loose::time(value[1]);
    if (n > 2) clip.caption = loose::text(value[2]);
    if (n > 3) clip.hook = loose::text(value[3]);
    if (n > 4) clip.quote = loose::text(value[4]);
    return clip;
  }
  return Error(std::string("invalid type: ") + value.type_name() + ", expected a clip (an object or an array)");
}

// A repeated key counts only in the plan object itself and in a clip object.
bool strict_duplicate(const std::string& pointer, const Json& value) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  // The pointer begins with a slash, hence the start at 1. Using <= keeps an empty last key: "/"
  // gives one empty segment.
  while (start <= pointer.size()) {
    std::size_t end = pointer.find('/', start);
    if (end == std::string::npos) end = pointer.size();
    segments.push_back(pointer.substr(start, end - start));
    start = end + 1;
  }
  if (segments.size() == 1) return true;
  // "/title" has one segment and "/clips/2/start" has three, so both can be refused; a repeat such
  // as "/blog/title", with two, is let through.
  if (segments.size() != 3 || segments[0] != "clips") return false;
  auto clips = value.find("clips");
  if (clips == value.end() || !clips->is_array()) return false;
  std::size_t index = 0;
  for (char c : segments[1]) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + static_cast<std::size_t>(c - '0');
    // Leaving as soon as the index passes the size keeps a long run of digits from overflowing it.
    if (index > clips->size()) return false;
  }
  return index < clips->size() && (*clips)[index].is_object();
}

}  // namespace

platform::Result<Plan> parse_plan(std::string_view reply) {
  static const std::string kNotAsked = "the model's reply wasn't the JSON asked for";
  // Taking the outermost braces drops code fences or remarks around the object. A brace inside
  // such a remark would become part of the cut.
  std::size_t first = reply.find('{');
  std::size_t last = reply.rfind('}');
  if (first == std::string_view::npos || last == std::string_view::npos || last < first)
    return Error("the model's reply had no JSON in it");
  auto parsed = platform::json::parse(reply.substr(first, last - first + 1));
  if (!parsed) return std::move(parsed).error().context(kNotAsked);
  const Json& value = parsed->value;
  // Repeats are looked up in the parser's own list because the parsed object holds a single value
  // per key.
  for (const auto& pointer : parsed->duplicates)
    if (strict_duplicate(pointer, value)) return Error("duplicate member \"" + pointer + "\"").context(kNotAsked);
  if (!value.is_object()) return Error("invalid type: expected an object").context(kNotAsked);

  Plan plan;
  if (auto* v = member(value, "title")) plan.title = loose::text(*v);
  if (auto* v = member(value, "summary")) plan.summary = loose::text(*v);
  if (auto* v = member(value, "clips")) {
    // A null here is an error too, unlike in the text fields, where null reads as empty.
    if (!v->is_array())
      return Error(std::string("invalid type for clips: ") + v->type_name() + ", expected an array").context(kNotAsked);
    for (const auto& item : *v) {
      auto clip = read_clip(item);
      if (!clip) return std::move(clip).error().context(kNotAsked);
      plan.clips.push_back(std::move(*clip));
    }
  }
  if (auto* v = member(value, "slides")) plan.slides = loose::texts(*v);
  if (auto* v = member(value, "linkedin")) plan.linkedin = loose::text(*v);
  if (auto* v = member(value, "x")) plan.x = loose::text(*v);
  if (auto* v = member(value, "instagram")) plan.instagram = loose::text(*v);
  if (auto* v = member(value, "blog")) plan.blog = loose::blog(*v);
  return plan;
}

namespace loose {

std::vector<std::string> hashtags(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const auto& raw : words) {
    // "##big idea" becomes "#bigidea", and a word of only # marks is dropped.
    std::string_view word = text::trim(raw);
    while (word.starts_with('#')) word.remove_prefix(1);
    if (word.empty()) continue;
    std::string tag = "#";
    for (char c : word)
      if (c != ' ') tag += c;
    out.push_back(std::move(tag));
  }
  return out;
}

std::string flatten(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return {};
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return value.dump();
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::array: {
      std::vector<std::string> parts;
      for (const auto& item : value) parts.push_back(trimmed(flatten(item)));
      return join_lines(parts);
    }
    case Json::value_t::binary: return {};
    case Json::value_t::object: break;
  }
  static constexpr std::array<std::string_view, 8> kMain = {"text", "body",  "content", "caption",
                                                            "post", "value", "message", "quote"};
  const Json* main = nullptr;
  // The first key present wins, in the order of kMain, so an object with both text and caption
  // yields text. Presence decides, even if the value is null.
  for (auto key : kMain)
    if ((main = member(value, key))) break;
  // With no main member, the texts of all members are joined and their keys are lost; a title or
  // hashtags member gets no special treatment here.
  if (main == nullptr) {
    std::vector<std::string> parts;
    for (const auto& [key, item] : value.items()) parts.push_back(trimmed(flatten(item)));
    return join_lines(parts);
  }
  std::string heading;
  for (std::string_view key : {"title", "heading", "headline"}) {
    if (auto* v = member(value, key)) {
      heading = flatten(*v);
      break;
    }
  }
  std::string tags;
  if (auto* v = member(value, "hashtags")) {
    std::vector<std::string> words;
    // Array items stay whole, so "big idea" is one tag, while a plain string is split at white
    // space into one tag per word.
    if (v->is_array()) {
      for (const auto& item : *v) words.push_back(flatten(item));
    } else {
      words = split_white(flatten(*v));
    }
    for (const auto& tag : hashtags(words)) {
      if (!tags.empty()) tags += ' ';
      tags += tag;
    }
  }
  // {"heading": "Tip", "text": "Go", "hashtags": "a b"} becomes three lines: Tip, then Go, then #a
  // #b.
  return join_lines({trimmed(heading), trimmed(flatten(*main)), trimmed(tags)});
}

std::string text(const Json& value) { return flatten(value); }

std::vector<std::string> texts(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return {};
    // A string gives one entry per line, whereas a line break inside an array item stays within
    // that item's entry.
    case Json::value_t::string: return lines_of(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::vector<std::string> out;
      for (const auto& item : value) out.push_back(flatten(item));
      return out;
    }
    case Json::value_t::object: {
      std::vector<std::string> out;
      for (const auto& [key, item] : value.items()) out.push_back(flatten(item));
      return out;
    }
    default: return {flatten(value)};
  }
}

std::optional<double> time(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  std::string_view s = text::trim(value.get_ref<const std::string&>());
  while (s.ends_with('s')) s.remove_suffix(1);
  // A plain number first ("12.5"), then a subtitle time ("1:05").
  if (auto number = decimal(s)) return number;
  return seconds(s);
}

std::optional<BlogDraft> blog(const Json& value) {
  if (value.is_null()) return std::nullopt;
  BlogDraft draft;
  if (value.is_object()) {
    if (auto* v = member(value, "title")) draft.title = text(*v);
    if (auto* v = member(value, "summary")) draft.summary = text(*v);
    if (auto* v = member(value, "body")) draft.body = text(*v);
    return draft;
  }
  // Any other shape counts as the body alone, without title or summary.
  draft.body = flatten(value);
  return draft;
}

}  // namespace loose

}  // namespace quillary::repurpose
