// Front matter of a file as found: split, fields and edit of one key.
//
// The last byte of the input picks the key and the change; the rest is the file.
// What edit must keep: the head's syntax, the body byte for byte, and (when the
// head read before and reads after) every other key's value; the edited key
// reads back as the value written.
#include <array>

#include "check.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/yaml.hpp"

namespace fm = quillary::frontmatter;

namespace {

constexpr std::array<const char*, 4> kKeys = {"title", "tags", "draft", "a"};

fm::Field value_of(unsigned pick) {
  switch (pick % 3) {
    case 0: return fm::Field::Text{"new: \"value\"\n#x"};
    case 1: return fm::Field::Bool{true};
    default: return fm::Field::List{{"a", "b, c"}};
  }
}

nlohmann::json json_of(const fm::Field& field) {
  if (const auto* t = std::get_if<fm::Field::Text>(&field.value)) return t->value;
  if (const auto* b = std::get_if<fm::Field::Bool>(&field.value)) return b->value;
  return std::get<fm::Field::List>(field.value).items;
}

// A YAML head that reads as one mapping without repeated keys.
bool clean_yaml(std::string_view head) {
  auto docs = platform::yaml::parse(head);
  if (!docs || docs->size() != 1 || !(*docs)[0].is_mapping()) return false;
  auto json = platform::yaml::to_json((*docs)[0]);
  return json && json->duplicates.empty();
}

// Lines that begin with "-" but are no list entry join the entry above them when
// edited, as the line rules say; YAML may read them as keys of their own. YAML
// lines end at "\n", "\r\n" or a lone "\r".
bool dashes_are_entries(std::string_view head) {
  for (std::size_t begin = 0; begin < head.size();) {
    std::size_t end = std::min(head.find_first_of("\r\n", begin), head.size());
    if (head[begin] == '-' && end > begin + 1 && head[begin + 1] != ' ' && head[begin + 1] != '\t' &&
        head[begin + 1] != '\r')
      return false;
    begin = end + 1;
  }
  return true;
}

// Whether the head names `key` on a line of its own, as edit's line rule finds
// it: YAML "title:" at the line start ("title :" is another key), TOML
// "title =" before the first table line (a table "[title]" or a dotted key
// "title.x = 1" is no such line).
bool own_key_line(std::string_view head, std::string_view key, fm::Format format) {
  const bool toml = format == fm::Format::toml;
  for (std::size_t begin = 0; begin < head.size();) {
    std::size_t end = std::min(head.find_first_of(toml ? "\n" : "\r\n", begin), head.size());
    std::string_view line = head.substr(begin, end - begin);
    begin = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (toml) {
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
      if (line.starts_with("[")) return false;
    }
    for (std::string named : {std::string(key), '"' + std::string(key) + '"', '\'' + std::string(key) + '\''}) {
      if (!line.starts_with(named)) continue;
      std::string_view rest = line.substr(named.size());
      if (toml) {
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (rest.starts_with("=")) return true;
      } else if (rest.starts_with(":") &&
                 (named.size() != key.size() || rest.size() == 1 || rest[1] == ' ' || rest[1] == '\t')) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned pick = data[size - 1];
  std::string_view text = fuzz::text(data, size - 1);
  std::string key = kKeys[pick % kKeys.size()];
  std::optional<fm::Field> value;
  if ((pick / 4) % 4 != 0) value = value_of(pick / 16);

  auto parts = fm::split(text);
  fm::Fields before = fm::fields(text);
  (void)fm::text(before, key);
  (void)fm::list(before, key);
  (void)fm::flag(before, key);
  std::string_view body = fm::body(text);
  fuzz::check(fm::with_body(text, body).size() >= body.size(), "with_body keeps the body");

  std::string out = fm::edit(text, key, value, fm::Format::yaml);
  auto after_parts = fm::split(out);
  if (!parts) {
    fuzz::check(value ? after_parts && after_parts->body.substr(1) == text : out == text,
                "a text without a head is kept whole");
    return 0;
  }
  fuzz::check(after_parts.has_value(), "an edited head is still a head");
  fuzz::check(after_parts->format == parts->format, "edit keeps the head's syntax");
  fuzz::check(after_parts->body == parts->body, "edit keeps the body byte for byte");

  bool readable = parts->format == fm::Format::toml ? !before.empty()
                                                    : clean_yaml(parts->head) && dashes_are_entries(parts->head);
  if (!readable || before.empty()) return 0;
  fm::Fields after = fm::fields(out);
  if (after.empty()) return 0;
  for (const auto& [k, v] : before)
    if (k != key) fuzz::check(after.count(k) && after.at(k) == v, "edit keeps every other key's value");
  if (value) fuzz::check(after.count(key) && after.at(key) == json_of(*value), "the edited key reads back");
  else if (own_key_line(parts->head, key, parts->format)) fuzz::check(!after.count(key), "a removed key is gone");
  return 0;
}
