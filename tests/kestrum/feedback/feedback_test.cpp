/*
 * Checks the contact address built from the website override and the app record: without a record
 * it is the bare page, with one the name and version follow as query parameters.
 */
#include "kestrum/feedback.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>

#include "support/scoped_env.hpp"

namespace {

const std::string kPage = "https://maker.test/en/contact?service=tools";

TEST(ContactUrl, BeforeInitIsTheBarePage) {
  kestrum::app::ScopedRecord none(std::nullopt);
  test_support::ScopedEnv site("ORVENDEL_WEBSITE_URL", "https://maker.test");
  EXPECT_EQ(kestrum::feedback::contact_url(), kPage);
}

TEST(ContactUrl, NamesTheAppWithBlanksEscaped) {
  test_support::ScopedEnv site("ORVENDEL_WEBSITE_URL", "https://maker.test");
  // The blank in the name must become %20, not a plus sign.
  kestrum::app::ScopedRecord app(
      kestrum::app::App{.id = "x", .name = "Two Words", .version = "0.1.61", .data_key = "k", .http = nullptr});
  EXPECT_EQ(kestrum::feedback::contact_url(), kPage + "&app=Two%20Words&v=0.1.61");
}

}  // namespace
