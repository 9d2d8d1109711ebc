// config.json: what the reader accepts, the writer writes back to the same settings.
#include "check.hpp"
#include "state/app_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = quillary::state::from_json_text(fuzz::text(data, size));
  if (!config) return 0;
  std::string written = quillary::state::to_json_text(*config);
  auto again = quillary::state::from_json_text(written);
  fuzz::check(again.ok(), "written settings read back");
  fuzz::check(*again == *config, "written settings read back the same");
  return 0;
}
