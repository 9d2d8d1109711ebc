/*
 * Decides whether a text is a web address and hands it to the desktop's opener on a thread of its
 * own. Both overloads of open go through is_web_url first, so text it refuses starts no process.
 */
#include "kestrum/browser.hpp"

#include <string>
#include <thread>

#include "platform/text.hpp"

namespace kestrum::browser {

namespace {

namespace text = platform::text;

bool starts_with_lowered(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && text::equals_ascii_nocase(s.substr(0, prefix.size()), prefix);
}

constexpr std::string_view kRefused = "\"'`|^<>";

// The opener runs far longer than any browser takes to take the page over.
constexpr std::chrono::minutes kOpenerLimit{10};

}  // namespace

bool is_web_url(std::string_view input) {
  std::string_view s = text::trim_unicode(input);
  if (s.empty()) return false;
  if (!starts_with_lowered(s, "http://") && !starts_with_lowered(s, "https://")) return false;
  // Steps by code point, so a multi-byte Unicode space inside the address is caught too.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t next = i;
    char32_t c = text::next_code_point(s, next);
    std::size_t len = next - i;
    if (text::is_unicode_space(c)) return false;
    if (len == 1 && kRefused.find(s[i]) != std::string_view::npos) return false;
    i += len;
  }
  return true;
}

bool open(platform::process::Runner& runner, std::string_view input) {
  if (!is_web_url(input)) return false;
  // The thread needs its own copy: input may be gone before it runs.
  std::string address(text::trim_unicode(input));
  try {
    // runner is held by reference and must outlive the detached run. True means only that the
    // thread started; the opener's own result is dropped.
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
