// The TOML reader: any text parses or fails; the key regions it reports lie in the text.
#include <algorithm>

#include "check.hpp"
#include "platform/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::text(data, size);
  auto doc = platform::toml::parse(text);
  if (!doc) return 0;
  fuzz::check(doc->value.is_object(), "the root is a table");
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const auto& key : doc->keys) {
    fuzz::check(key.key_line >= 1 && key.key_line <= key.value_end_line && key.value_end_line <= lines,
                "a key region within the text");
    fuzz::check(doc->value.contains(key.key), "every listed key is in the table");
  }
  (void)doc->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  return 0;
}
