// .env texts: every assignment read has a well-formed key.
#include "check.hpp"
#include "platform/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& [key, value] : platform::dotenv::parse(fuzz::text(data, size))) {
    fuzz::check(!key.empty(), "a key is never empty");
    fuzz::check(key.find_first_of("= \t\n\r") == std::string::npos, "a key is one word");
    (void)value;
  }
  return 0;
}
