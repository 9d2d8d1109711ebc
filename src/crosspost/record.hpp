// The record of a site's copies on blog platforms: .quillary/crossposts.json.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "crosspost/target.hpp"
#include "platform/result.hpp"

namespace quillary::crosspost {

struct Copy {
  std::string id;
  std::string url;
  bool operator==(const Copy&) const = default;
};

using Copies = std::map<Target, Copy>;

struct Record {
  // Post key ("{lang}/{name}") to its copies, both in file order.
  std::map<std::string, Copies> posts;
  bool operator==(const Record&) const = default;

  static std::filesystem::path path(const std::filesystem::path& site);
  // The site's record; empty when the file is missing or does not read.
  static Record load(const std::filesystem::path& site);
  // The same, telling a missing file (an empty record) from one that exists but
  // cannot be read or parsed (an error naming the file).
  static platform::Result<Record> load_checked(const std::filesystem::path& site);
  static Copies copies(const Record& record, std::string_view lang, std::string_view name);
  // Records one copy, replacing the one there for that post and target. Refuses
  // to replace a record file that exists but does not read: that would lose
  // every copy recorded in it.
  static platform::Done save_copy(const std::filesystem::path& site, std::string_view lang, std::string_view name,
                                  Target target, const Copy& copy);
};

// The record file's text form.
std::string record_to_text(const Record& record);
platform::Result<Record> record_from_text(std::string_view text);

}  // namespace quillary::crosspost
