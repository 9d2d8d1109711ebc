// Copying one post to one blog platform: create or update the copy, then record it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "crosspost/article.hpp"
#include "crosspost/endpoints.hpp"
#include "crosspost/record.hpp"
#include "crosspost/target.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/accounts.hpp"

namespace quillary::crosspost {

struct FlowOptions {
  Endpoints endpoints = default_endpoints();
  std::string ca_file;                        // extra trusted authorities (tests)
  std::chrono::milliseconds timeout{30'000};  // per request
  std::optional<std::int64_t> issued_at;      // Ghost token time; now when unset
};

// Refuses a target that is not set up, an empty site folder and a record file
// that exists but does not read; sends the create or update; records the copy.
platform::rt::Task<platform::Result<Copy>> crosspost(Accounts accounts, std::filesystem::path site, std::string lang,
                                                     std::string name, Target target, Article article,
                                                     FlowOptions options = {});

}  // namespace quillary::crosspost
