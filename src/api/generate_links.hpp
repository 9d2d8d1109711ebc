// Web addresses in network posts and the one-line topic of a post: pure text
// functions shared by the drafting and the social screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::api::generate {

// The text with `link` as a bare address: angle brackets and Markdown links to
// it unwrapped, and the link added before a closing hashtag block when missing.
std::string place_link(std::string_view text, std::string_view link);

// One piece of a text: plain, or a web address.
struct Run {
  std::string text;
  bool link = false;

  bool operator==(const Run&) const = default;
};
// The text cut into plain runs and address runs; together they give it back.
std::vector<Run> split_links(std::string_view text);

// The first non-empty line without its heading marks, cut to about 60 characters.
std::string topic_of(std::string_view text);

}  // namespace quillary::api::generate
