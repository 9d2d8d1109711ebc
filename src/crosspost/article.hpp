// The text sent to a blog platform, made from a post file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillary::crosspost {

struct Article {
  std::string title;
  std::string description;
  std::vector<std::string> tags;
  std::string body;           // Markdown, with the title heading dropped and addresses made absolute
  std::string canonical_url;  // the post's own public address

  bool operator==(const Article&) const = default;

  // `site_url` makes root-relative addresses absolute, `canonical_url` the
  // addresses relative to the post.
  static Article of(std::string_view text, std::string_view site_url, std::string_view canonical_url);
};

}  // namespace quillary::crosspost
