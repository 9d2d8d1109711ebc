/*
 * Keeps one process-wide set of post ids behind one mutex: claim_publish adds ids, and the
 * PublishClaim it returns erases them on release or destruction. The set is read or changed only
 * with the mutex held.
 */
#include "screens/layout/in_flight.hpp"

#include <filesystem>
#include <mutex>
#include <set>

namespace quillary::screens::layout {

namespace {

std::mutex& guard() {
  static std::mutex m;
  return m;
}
std::set<std::string, std::less<>>& claimed() {
  static std::set<std::string, std::less<>> s;
  return s;
}

// One text per post: the site folder as written ("a/./b/" and "a/b" are one site), a NUL, the key.
std::string id_of(std::string_view site, std::string_view key) {
  auto folder = std::filesystem::path(site).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The NUL keeps pairs apart: with "/" instead, site "a/b" with key "c" and site "a" with key
  // "b/c" would both give "a/b/c".
  folder += '\0';
  folder += key;
  return folder;
}

}  // namespace

PublishClaim::PublishClaim(PublishClaim&& other) noexcept : ids_(std::move(other.ids_)) { other.ids_.clear(); }

PublishClaim& PublishClaim::operator=(PublishClaim&& other) noexcept {
  if (this != &other) {
    // Without this, the ids about to be overwritten would stay in the set and their posts could
    // not be claimed again.
    release();
    ids_ = std::move(other.ids_);
    other.ids_.clear();
  }
  return *this;
}

PublishClaim::~PublishClaim() { release(); }

void PublishClaim::release() {
  if (ids_.empty()) return;
  std::lock_guard lock(guard());
  for (const auto& id : ids_) claimed().erase(id);
  ids_.clear();
}

std::optional<PublishClaim> claim_publish(std::string_view site, std::string_view key) {
  return claim_publish(site, std::vector<std::string>{std::string(key)});
}

std::optional<PublishClaim> claim_publish(std::string_view site, const std::vector<std::string>& keys) {
  std::set<std::string> ids;
  for (const auto& key : keys) ids.insert(id_of(site, key));
  std::lock_guard lock(guard());
  // All ids are checked before one is inserted, under the same lock, so a refusal leaves nothing
  // to undo. An empty key list yields a claim holding nothing.
  for (const auto& id : ids)
    if (claimed().contains(id)) return std::nullopt;
  PublishClaim claim;
  for (const auto& id : ids) {
    claimed().insert(id);
    claim.ids_.push_back(id);
  }
  return claim;
}

// The answer can be outdated once the lock is gone; only claim_publish checks and takes in one
// step.
bool publish_in_flight(std::string_view site, std::string_view key) {
  std::lock_guard lock(guard());
  return claimed().contains(id_of(site, key));
}

std::string already_publishing(std::string_view name) { return std::string(name) + " is being published already."; }

}  // namespace quillary::screens::layout
