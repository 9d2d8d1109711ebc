// quillary.yaml: what the reader accepts, the writer writes back to the same settings.
#include "check.hpp"
#include "state/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto settings = quillary::state::from_yaml(fuzz::text(data, size));
  if (!settings) return 0;
  std::string written = quillary::state::to_yaml(*settings);
  auto again = quillary::state::from_yaml(written);
  fuzz::check(again.ok(), "written settings read back");
  fuzz::check(*again == *settings, "written settings read back the same");
  fuzz::check(quillary::state::to_yaml(*again) == written, "writing is stable");
  return 0;
}
