#include "kestrum/browser.hpp"

#include <string>
#include <thread>

#include "text/space.hpp"

namespace kestrum::browser {

namespace {

bool starts_with_lowered(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

constexpr std::string_view kRefused = "\"'`|^<>";

// The opener runs far longer than any browser takes to take the page over.
constexpr std::chrono::minutes kOpenerLimit{10};

}  // namespace

bool is_web_url(std::string_view input) {
  std::string_view s = text::trim(input);
  if (s.empty()) return false;
  if (!starts_with_lowered(s, "http://") && !starts_with_lowered(s, "https://")) return false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    char32_t c = text::decode(s, i, len);
    if (text::is_white_space(c)) return false;
    if (len == 1 && kRefused.find(s[i]) != std::string_view::npos) return false;
    i += len;
  }
  return true;
}

bool open(platform::process::Runner& runner, std::string_view input) {
  if (!is_web_url(input)) return false;
  std::string address(text::trim(input));
  try {
    std::thread([&runner, address = std::move(address)] {
      platform::process::Command c;
      c.argv = {"xdg-open", address};
      c.out = platform::process::Stream::discard;
      c.err = platform::process::Stream::discard;
      c.timeout = kOpenerLimit;
      (void)runner.run(c);
    }).detach();
  } catch (...) {
    return false;
  }
  return true;
}

bool open(std::string_view text) { return open(platform::process::system_runner(), text); }

}  // namespace kestrum::browser
