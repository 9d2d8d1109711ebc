// A blog post's companion file of short social texts ("hello.social.json").
#include "check.hpp"
#include "platform/json.hpp"
#include "state/posts.hpp"

// Reads the input as social posts and stops at once if the reader refuses it. Accepted posts are
// rewritten as one object keyed "linkedin" and "twitter", which must parse to equal posts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto posts = quillary::state::parse_social_posts(fuzz::text(data, size));
  if (!posts) return 0;
  platform::json::Json written = {{"linkedin", posts->linkedin}, {"twitter", posts->twitter}};
  auto again = quillary::state::parse_social_posts(written.dump());
  fuzz::check(again.ok() && *again == *posts, "the object form reads back the same");
  return 0;
}
