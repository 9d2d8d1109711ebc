#include "kestrum/feedback.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>

namespace {

const std::string kPage = "https://maker.test/en/contact?service=tools";

// Each test runs in its own process, so the app record starts unset in each.
TEST(ContactUrl, BeforeInitIsTheBarePage) {
  if (kestrum::app::get()) GTEST_SKIP() << "the app record was set earlier in this process";
  setenv("ORVENDEL_WEBSITE_URL", "https://maker.test", 1);
  EXPECT_EQ(kestrum::feedback::contact_url(), kPage);
}

TEST(ContactUrl, NamesTheAppWithBlanksEscaped) {
  setenv("ORVENDEL_WEBSITE_URL", "https://maker.test", 1);
  if (kestrum::app::get()) GTEST_SKIP() << "the app record was set earlier in this process";
  kestrum::app::init({.id = "x", .name = "Two Words", .version = "0.1.61", .data_key = "k", .http = nullptr});
  EXPECT_EQ(kestrum::feedback::contact_url(), kPage + "&app=Two%20Words&v=0.1.61");
}

}  // namespace
