#include "crosspost/target.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillary::crosspost;

TEST(Target, KeysLabelsAndOrder) {
  EXPECT_EQ(kTargets, (std::array{Target::devto, Target::hashnode, Target::wordpress, Target::ghost}));
  for (Target t : kTargets) EXPECT_EQ(target_from_key(key(t)), t);
  EXPECT_EQ(target_from_key("Ghost"), std::nullopt);
  EXPECT_EQ(label(Target::devto), "dev.to");
  EXPECT_EQ(label(Target::hashnode), "Hashnode");
  EXPECT_EQ(label(Target::wordpress), "WordPress");
  EXPECT_EQ(label(Target::ghost), "Ghost");
}

TEST(Target, ConfiguredWhenItsFieldsAreNotBlank) {
  struct Case {
    Target target;
    void (*fill)(Accounts&);
    bool configured;
  } cases[] = {
      {Target::devto, [](Accounts& a) { a.devto_key = "k"; }, true},
      {Target::devto, [](Accounts& a) { a.devto_key = " \t\u00a0"; }, false},
      {Target::hashnode, [](Accounts& a) { a.hashnode_token = "t"; }, false},
      {Target::hashnode,
       [](Accounts& a) {
         a.hashnode_token = "t";
         a.hashnode_publication = "p";
       },
       true},
      {Target::wordpress,
       [](Accounts& a) {
         a.wordpress_url = "u";
         a.wordpress_user = "n";
       },
       false},
      {Target::wordpress,
       [](Accounts& a) {
         a.wordpress_url = "u";
         a.wordpress_user = "n";
         a.wordpress_password = "p";
       },
       true},
      {Target::ghost,
       [](Accounts& a) {
         a.ghost_url = "u";
         a.ghost_key = "nocolon";
       },
       false},
      {Target::ghost,
       [](Accounts& a) {
         a.ghost_url = "u";
         a.ghost_key = " :";
       },
       true},
      {Target::ghost,
       [](Accounts& a) {
         a.ghost_url = " ";
         a.ghost_key = "a:b";
       },
       false},
  };
  for (const auto& c : cases) {
    Accounts a;
    c.fill(a);
    EXPECT_EQ(configured(c.target, a), c.configured) << key(c.target);
  }
}

}  // namespace
