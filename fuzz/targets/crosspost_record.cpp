// .quillary/crossposts.json: what the reader accepts, the writer writes back to the same record.
#include "check.hpp"
#include "crosspost/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = quillary::crosspost::record_from_text(fuzz::text(data, size));
  if (!record) return 0;
  std::string written = quillary::crosspost::record_to_text(*record);
  auto again = quillary::crosspost::record_from_text(written);
  fuzz::check(again.ok(), "a written record reads back");
  fuzz::check(*again == *record, "a written record reads back the same");
  return 0;
}
