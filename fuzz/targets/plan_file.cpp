// .quillary/plan.json: what the reader accepts, the writer writes back to the same plan.
#include "check.hpp"
#include "plan/plan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto plan = quillary::plan::from_json_text(fuzz::text(data, size));
  if (!plan) return 0;
  std::string written = quillary::plan::to_json_text(*plan);
  auto again = quillary::plan::from_json_text(written);
  fuzz::check(again.ok(), "a written plan reads back");
  fuzz::check(*again == *plan, "a written plan reads back the same");
  return 0;
}
