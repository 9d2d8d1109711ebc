/*
 * Checks which text counts as a web address and that opening one hands it to the desktop's opener.
 * The second test puts a stub xdg-open first on PATH and reads back the arguments it logged, so no
 * real browser starts. The stub runs as a process of its own, which is why its log is polled and
 * not read once.
 */
#include "kestrum/browser.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

TEST(KestrumBrowser, IsWebUrl) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Blanks around the address are dropped, even U+00A0 (c2 a0) and U+3000 (e3 80 80), but a blank
  // or line separator inside it makes the text no address.
  for (const Case& c : {
           Case{"https://example.org/", true},
           Case{"  HTTPS://example.org/a?b=1;c=2&d=%20  ", true},
           Case{"http://example.org/\xc3\xa9t\xc3\xa9[1]", true},
           Case{"\xc2\xa0https://example.org/\xe3\x80\x80", true},
           Case{"https://exa mple.org/", false},
           Case{"https://example.org/<script>", false},
           Case{"ftp://example.org/", false},
           Case{"https//example.org/", false},
           Case{"", false},
           Case{"   ", false},
           Case{"https://example.org/\"x", false},
           Case{"https://example.org/'x", false},
           Case{"https://example.org/`x`", false},
           Case{"https://example.org/|x", false},
           Case{"https://example.org/^x", false},
           Case{"https://example.org/a\tb", false},
           Case{"https://example.org/a\xc2\xa0"
                "b",
                false},
           Case{"https://example.org/a\xe2\x80\xa8"
                "b",
                false},
           Case{"javascript:alert(1)", false},
           Case{"file:///etc/passwd", false},
       }) {
    EXPECT_EQ(kestrum::browser::is_web_url(c.text), c.ok) << c.text;
  }
}

TEST(KestrumBrowser, OpenStartsTheOpenerOnlyForWebAddresses) {
  test_support::TempDir bin;
  auto log = bin.path() / "args";
  auto opener = bin.path() / "xdg-open";
  // The bar ends each argument, so one trimmed address gives a single bar. The stub appends, so a
  // start for either refused address would show up in the same log.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << log.string() << "'\n";
  ::chmod(opener.c_str(), 0755);
  std::string old_path = std::getenv("PATH");
  setenv("PATH", (bin.path().string() + ":" + old_path).c_str(), 1);

  EXPECT_FALSE(kestrum::browser::open("ftp://example.org/"));
  EXPECT_FALSE(kestrum::browser::open("https://example.org/ x"));
  EXPECT_TRUE(kestrum::browser::open("  https://example.org/page  "));
  std::string got;
  // Waits about three seconds at most, 300 rounds of 10 ms.
  for (int i = 0; i < 300 && got.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream in(log);
    got.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(got, "https://example.org/page|");
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
