// Media library item files written by sibling apps: what reads, writes back the same.
#include "check.hpp"
#include "kestrum/library/item.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto item = kestrum::library::Item::parse(fuzz::text(data, size));
  if (!item) return 0;
  (void)item->day();
  (void)item->main_file();
  (void)item->matches("a b");
  auto written = item->to_file();
  if (!written) return 0;  // a file path that is not UTF-8
  auto again = kestrum::library::Item::parse(*written);
  fuzz::check(again.ok(), "a written item reads back");
  fuzz::check(*again == *item, "a written item reads back the same");
  return 0;
}
