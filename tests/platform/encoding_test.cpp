/*
 * Checks the base64 and hex codecs against fixed pairs of bytes and text in both directions, and
 * checks that malformed text gives no value instead of a best guess.
 */
#include "platform/encoding.hpp"

#include <gtest/gtest.h>

namespace platform::encoding {
namespace {

TEST(Encoding, Base64RoundTrips) {
  struct Case {
    std::string bytes, standard, url_unpadded;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standard);
    EXPECT_EQ(base64_encode(c.bytes), c.standard);
    // The third argument turns the padding off, so "f" gives "Zg" here and "Zg==" above.
    EXPECT_EQ(base64_encode(c.bytes, Base64::url, false), c.url_unpadded);
    EXPECT_EQ(base64_decode(c.standard), c.bytes);
    EXPECT_EQ(base64_decode(c.url_unpadded, Base64::url), c.bytes);
  }
}

TEST(Encoding, Base64RejectsMalformed) {
  // "Z" carries 6 bits, less than a byte; "Zh==" decodes to "f" but leaves the non-zero bits 0001
  // over.
  for (const char* bad : {"Zg=", "Z", "Zh==", "Zm9v!", "-_-_", "Zg==Zg=="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64_decode(bad));
  }
  EXPECT_FALSE(base64_decode("+/+/", Base64::url));
}

TEST(Encoding, Hex) {
  EXPECT_EQ(hex_encode(std::string("\x00\xab\x7f", 3)), "00ab7f");
  EXPECT_EQ(hex_decode("00AB7f"), std::string("\x00\xab\x7f", 3));
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
}

}  // namespace
}  // namespace platform::encoding
