// Which posts are being published right now, so that no post is published twice at once: the due-posts loop and
// a Publish click both claim a post before publishing it and let go when done.
//
//   auto claim = claim_publish(site, plan::post_key(lang, name));
//   if (!claim) { status.set(already_publishing(name)); return; }
//   ... publish on the pool, holding `claim` until the outcome is in ...
//
// Thread-safe: claims are taken and released on the UI thread or on the pool.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::screens::layout {

// Holds the posts it claimed; releases them when destroyed.
class PublishClaim {
 public:
  PublishClaim() = default;
  PublishClaim(PublishClaim&& other) noexcept;
  PublishClaim& operator=(PublishClaim&& other) noexcept;
  PublishClaim(const PublishClaim&) = delete;
  PublishClaim& operator=(const PublishClaim&) = delete;
  ~PublishClaim();

  // Lets go of the posts now.
  void release();

 private:
  friend std::optional<PublishClaim> claim_publish(std::string_view, const std::vector<std::string>&);
  std::vector<std::string> ids_;
};

// Claims the post `key` (its language code, "/" and its name, as the plan keys it) of the site folder `site`;
// none while it is claimed already.
std::optional<PublishClaim> claim_publish(std::string_view site, std::string_view key);
// Claims every key or none of them.
std::optional<PublishClaim> claim_publish(std::string_view site, const std::vector<std::string>& keys);
bool publish_in_flight(std::string_view site, std::string_view key);

// "{} is being published already."
std::string already_publishing(std::string_view name);

}  // namespace quillary::screens::layout
