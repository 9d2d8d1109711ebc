/*
 * Checks that a post can be claimed for publishing by one holder at a time, while other posts stay
 * free. A claim is a site folder plus one or more keys of language and file, and it stays visible
 * to later calls until released, so both tests release what they take.
 */
#include "screens/layout/in_flight.hpp"

#include <gtest/gtest.h>

#include "plan/plan.hpp"

namespace quillary::screens::layout {
namespace {

TEST(PublishClaims, OnePostIsClaimedOnceAndOthersApart) {
  struct Case {
    const char* name;
    std::string held_site, held_key;
    std::string asked_site, asked_key;
    bool claimable;
  };
  const std::string site = "/srv/blog";
  // The site is compared as a place, so "/srv/./blog/" is "/srv/blog", but keys must match whole:
  // "en/say-hello.md" is free although it ends in "hello.md".
  const Case cases[] = {
      {"the same post", site, plan::post_key("en", "hello.md"), site, plan::post_key("en", "hello.md"), false},
      {"the same site written otherwise", site, "en/hello.md", "/srv/./blog/", "en/hello.md", false},
      {"one name in two languages", site, plan::post_key("en", "hello.md"), site, plan::post_key("de", "hello.md"),
       true},
      {"one bundle in two languages", site, "en/hello/index.md", site, "de/hello/index.md", true},
      {"another post of the language", site, "en/hello.md", site, "en/other.md", true},
      {"a name that ends like another", site, "en/hello.md", site, "en/say-hello.md", true},
      {"one post in two sites", site, "en/hello.md", "/srv/blog2", "en/hello.md", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = claim_publish(c.held_site, c.held_key);
    ASSERT_TRUE(held);
    EXPECT_EQ(publish_in_flight(c.asked_site, c.asked_key), !c.claimable);
    auto asked = claim_publish(c.asked_site, c.asked_key);
    EXPECT_EQ(asked.has_value(), c.claimable);
    // Only the first claim is released here; a second one that succeeded must survive this.
    held->release();
    EXPECT_FALSE(publish_in_flight(c.held_site, c.held_key));
    if (asked) {
      EXPECT_TRUE(publish_in_flight(c.asked_site, c.asked_key)) << "the second claim holds its own post";
      asked->release();
    }
  }
}

TEST(PublishClaims, SeveralKeysAreClaimedAllOrNone) {
  const std::string site = "/srv/blog";
  auto de = claim_publish(site, "de/hello.md");
  ASSERT_TRUE(de);
  // The English post of that name is free; a set that holds the German one is not.
  EXPECT_FALSE(claim_publish(site, std::vector<std::string>{"en/hello.md", "de/hello.md"}));
  EXPECT_FALSE(publish_in_flight(site, "en/hello.md")) << "a refused set claims none of its keys";
  // Succeeds while the German post is still held, so the refused set left nothing behind that
  // blocks the English one.
  auto en = claim_publish(site, std::vector<std::string>{"en/hello.md", "en/other.md"});
  ASSERT_TRUE(en);
  EXPECT_TRUE(publish_in_flight(site, "en/other.md"));
  de->release();
  en->release();
  EXPECT_FALSE(publish_in_flight(site, "en/hello.md"));
  EXPECT_FALSE(publish_in_flight(site, "de/hello.md"));
}

}  // namespace
}  // namespace quillary::screens::layout
