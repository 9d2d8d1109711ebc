// Translating a blog post into another language of the site as a new queued draft.
#pragma once

#include <filesystem>
#include <string>

#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/app_config.hpp"

namespace quillary::api::files {

// The post translated from, as the editor holds it.
struct Source {
  std::filesystem::path path;  // its file
  std::string name;            // its file name relative to its language folder
  std::string lang;
  std::string text;  // as last read; used when the file can't be read again
};

// Asks the model for the body and, at the same time, for the title and
// description, then writes the new draft into the target language's queue,
// named as the same post in that language. Never overwrites: an existing
// translation in the queue or the blog fails with "{language} already has {name}".
platform::rt::Task<platform::Result<std::filesystem::path>> translate_post(std::filesystem::path site, Source post,
                                                                           std::string target,
                                                                           state::LlmProvider provider,
                                                                           std::string key);

// The title reply read as JSON, its code fences dropped.
platform::Result<platform::json::Json> read_title_reply(std::string_view reply);

}  // namespace quillary::api::files
