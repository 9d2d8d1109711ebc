// The YAML reader: any text parses or fails, within the depth and expansion caps.
#include <algorithm>

#include "check.hpp"
#include "platform/yaml.hpp"

namespace {

std::size_t depth(const platform::yaml::Node& node) {
  std::size_t deepest = 0;
  for (const auto& item : node.items) deepest = std::max(deepest, depth(item));
  for (const auto& [key, value] : node.members) deepest = std::max({deepest, depth(key), depth(value)});
  return deepest + 1;
}

std::size_t count(const platform::yaml::Node& node) {
  std::size_t n = 1;
  for (const auto& item : node.items) n += count(item);
  for (const auto& [key, value] : node.members) n += count(key) + count(value);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::yaml::Limits limits;
  limits.max_depth = 20;
  limits.max_alias_nodes = 1000;
  auto docs = platform::yaml::parse(fuzz::text(data, size), limits);
  if (!docs) return 0;
  for (const auto& doc : *docs) {
    fuzz::check(depth(doc) <= limits.max_depth + 1, "nesting beyond the depth cap");
    // Every node written in the text counts at most once; the rest came from aliases.
    fuzz::check(count(doc) <= size + limits.max_alias_nodes + 1, "alias expansion beyond the cap");
    (void)platform::yaml::to_json(doc);
    (void)platform::yaml::to_ordered_json(doc);
  }
  return 0;
}
