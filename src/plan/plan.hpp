// The site's schedule in .quillary/plan.json: each unpublished blog post's stage
// and planned time, and each queued social post's planned time.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/when.hpp"
#include "platform/result.hpp"
#include "state/channel.hpp"

namespace quillary::plan {

namespace stdfs = std::filesystem;
using state::Channel;

class Stage {
 public:
  enum Value { idea, draft, review };
  constexpr Stage() : v_(draft) {}
  constexpr Stage(Value v) : v_(v) {}              // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  // "idea", "draft", "review".
  std::string_view key() const;
  static std::optional<Stage> from_key(std::string_view key);

 private:
  Value v_;
};

struct Entry {
  Stage stage;                            // draft by default
  std::optional<std::string> publish_at;  // planned local time, "%Y-%m-%dT%H:%M" when we write it

  bool operator==(const Entry&) const = default;
};

// "{lang}/{name}".
std::string post_key(std::string_view lang, std::string_view name);

struct Plan {
  std::map<std::string, Entry> drafts;
  std::map<std::string, Entry> linkedin;
  std::map<std::string, Entry> x;
  std::map<std::string, Entry> instagram;
  std::map<std::string, Entry> tiktok;

  bool operator==(const Plan&) const = default;

  std::map<std::string, Entry>& social(Channel channel);
  const std::map<std::string, Entry>& social(Channel channel) const;
  bool empty() const;

  // The plan of a site; an empty plan for a missing or unreadable file.
  static Plan load(const stdfs::path& site);
  // Writes plan.json atomically (nothing when the plan is empty and there is no
  // file). Refuses to replace a plan.json that exists but does not read.
  static platform::Done save(const Plan& plan, const stdfs::path& site);

  static Entry get(const Plan& plan, std::string_view lang, std::string_view name);
  // Stores the entry; the default entry removes the key instead.
  static void set(Plan& plan, std::string_view lang, std::string_view name, Entry entry);
  // (language, name) of the blog posts due at `now`, oldest first.
  static std::vector<std::pair<std::string, std::string>> due(const Plan& plan, const LocalDateTime& now);
  static std::optional<std::string> social_at(const Plan& plan, Channel channel, std::string_view lang,
                                              std::string_view name);
};

// The plan.json path of a site: site/.quillary/plan.json.
stdfs::path plan_path(const stdfs::path& site);
// The written form of a plan, byte for byte.
std::string to_json_text(const Plan& plan);
// The reader: any deviation from the file's form is an error.
platform::Result<Plan> from_json_text(std::string_view text);

// Read-modify-write operations on a site's plan. They are serialised within the
// process and, through an advisory lock on the site's .quillary folder, with other
// processes. A plan.json that exists but does not read is never written over:
// update and plan_social return an error, forget and forget_social do nothing.
platform::Done update(const stdfs::path& site, std::string_view lang, std::string_view name,
                      const std::function<void(Entry&)>& change);
platform::Done plan_social(const stdfs::path& site, Channel channel, std::string_view lang, std::string_view name,
                           std::optional<std::string> time);
void forget(const stdfs::path& site, std::string_view lang, std::string_view name);
void forget_social(const stdfs::path& site, Channel channel, std::string_view lang, std::string_view name);
std::optional<std::string> social_at(const stdfs::path& site, Channel channel, std::string_view lang,
                                     std::string_view name);

}  // namespace quillary::plan
