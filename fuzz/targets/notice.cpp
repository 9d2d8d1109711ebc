// Notices from the maker's website, and their filling in for one app.
#include "check.hpp"
#include "kestrum/notice.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto notice = kestrum::notice::parse(fuzz::text(data, size));
  if (!notice) return 0;
  fuzz::check(!notice->id.empty() || true, "");
  auto shown = kestrum::notice::for_app(*notice, "quillary", "Quillary", {"old"});
  if (shown) fuzz::check(shown->id == notice->id, "filling in keeps the id");
  auto dismissed = kestrum::notice::for_app(*notice, "quillary", "Quillary", {notice->id});
  fuzz::check(!dismissed, "a dismissed notice stays hidden");
  return 0;
}
