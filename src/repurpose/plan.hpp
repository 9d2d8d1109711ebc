// The model's answer for a recording (the repurpose plan, not the site's
// schedule) and its tolerant reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace quillary::repurpose {

struct Clip {
  std::optional<double> start;  // seconds
  std::optional<double> end;
  std::string caption;
  std::string hook;
  std::string quote;

  bool operator==(const Clip&) const = default;
};

struct BlogDraft {
  std::string title;
  std::string summary;
  std::string body;

  bool operator==(const BlogDraft&) const = default;
};

struct Plan {
  std::string title;
  std::string summary;
  std::vector<Clip> clips;
  std::vector<std::string> slides;
  std::string linkedin;
  std::string x;
  std::string instagram;
  std::optional<BlogDraft> blog;

  bool operator==(const Plan&) const = default;
};

// Cuts the JSON object out of the reply (first "{" to last "}") and reads it.
// Errors: "the model's reply had no JSON in it", "the model's reply wasn't the
// JSON asked for" (over the reader's error).
platform::Result<Plan> parse_plan(std::string_view reply);

// Field readers that take any JSON value.
namespace loose {
using platform::json::Json;

// Any value as one text: objects by their main member, heading and hashtags.
std::string flatten(const Json& value);
std::string text(const Json& value);
std::vector<std::string> texts(const Json& value);
std::optional<double> time(const Json& value);
std::optional<BlogDraft> blog(const Json& value);
// Words made hashtags: "#" marks and inner spaces dropped, one "#" in front.
std::vector<std::string> hashtags(const std::vector<std::string>& words);
}  // namespace loose

}  // namespace quillary::repurpose
