// Front matter written by render and build: split and fields read back exactly
// the keys, values and body written, in both syntaxes.
#include <fuzzer/FuzzedDataProvider.h>

#include "check.hpp"
#include "frontmatter/frontmatter.hpp"

namespace fm = quillary::frontmatter;

namespace {

// Keys as the program writes them: a lower-case word.
std::string key_of(FuzzedDataProvider& in) {
  std::string key(1, static_cast<char>('a' + in.ConsumeIntegralInRange(0, 25)));
  std::size_t more = in.ConsumeIntegralInRange(0, 6);
  // Both range ends are inclusive: 0 to 36 covers the 37 characters, and a key has 1 to 7 of them.
  for (std::size_t i = 0; i < more; ++i)
    key += "abcdefghijklmnopqrstuvwxyz0123456789_"[in.ConsumeIntegralInRange(0, 36)];
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The provider returns the lowest value once its data runs out, so an empty input still tests a
  // yaml file with no pairs and an empty body.
  FuzzedDataProvider in(data, size);
  fm::Format format = in.ConsumeBool() ? fm::Format::toml : fm::Format::yaml;
  std::vector<std::pair<std::string, fm::Field>> pairs;
  fm::Fields expected;
  std::size_t n = in.ConsumeIntegralInRange(0, 4);
  for (std::size_t i = 0; i < n; ++i) {
    std::string key = key_of(in);
    // A repeated key is skipped before its value is drawn, so pairs and expected hold the same
    // keys and the size check below stays exact.
    if (expected.count(key)) continue;
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: {
        std::string value = in.ConsumeRandomLengthString(64);
        pairs.emplace_back(key, fm::Field::Text{value});
        expected[key] = value;
        break;
      }
      case 1: {
        bool value = in.ConsumeBool();
        pairs.emplace_back(key, fm::Field::Bool{value});
        expected[key] = value;
        break;
      }
      default: {
        std::vector<std::string> items;
        std::size_t m = in.ConsumeIntegralInRange(0, 3);
        for (std::size_t j = 0; j < m; ++j) items.push_back(in.ConsumeRandomLengthString(16));
        pairs.emplace_back(key, fm::Field::List{items});
        expected[key] = items;
      }
    }
  }
  // Takes all that is left, so it must come after every other draw.
  std::string body = in.ConsumeRemainingBytesAsString();
  std::string file = fm::build(format, pairs, body);

  auto parts = fm::split(file);
  fuzz::check(parts.has_value() && parts->format == format, "a built file has a head of its syntax");
  // The empty line counts as part of the split body: "x" reads back as "\nx", and an empty body as
  // "\n".
  fuzz::check(parts->body == "\n" + body, "the body follows one empty line");
  fm::Fields read = fm::fields(file);
  // Texts that are not UTF-8 are written with U+FFFD; compare only where none is.
  bool utf8 = true;
  for (const auto& [k, v] : expected) {
    // The two dumps differ only if a byte is invalid: "a\xFF" gives a plus U+FFFD with replace,
    // but plain a with ignore. A valid U+FFFD in the input leaves them equal.
    std::string dumped = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (dumped != v.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore)) utf8 = false;
  }
  if (utf8) fuzz::check(read == expected, "fields read back every value written");
  else fuzz::check(read.size() == expected.size(), "fields read back every key written");
  return 0;
}
