// The maker's release manifest and the version texts in it.
#include "check.hpp"
#include "kestrum/update_check.hpp"

namespace uc = kestrum::update_check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::text(data, size);
  if (auto manifest = uc::parse_manifest(text)) {
    for (const char* os : {"linux", "macos", "windows"})
      for (const char* arch : {"x86_64", "aarch64"}) (void)uc::choose(*manifest, os, arch);
    (void)uc::newer_than(text, "0.1.0", "linux", "x86_64", "https://example.invalid/app");
  }
  // Two versions from the two halves of the text: precedence is a total order.
  std::string_view a = text.substr(0, text.size() / 2), b = text.substr(text.size() / 2);
  auto va = uc::parse_version(a), vb = uc::parse_version(b);
  if (va && vb) {
    int ab = uc::compare(*va, *vb);
    fuzz::check(ab == -uc::compare(*vb, *va), "comparison is antisymmetric");
    fuzz::check(uc::compare(*va, *va) == 0, "a version equals itself");
    fuzz::check(uc::is_newer(a, b) == (ab > 0), "newer means higher precedence");
  }
  (void)uc::with_updater_marker(text);
  return 0;
}
