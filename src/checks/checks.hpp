// Pre-publication checks: what a careful editor would point at before a post
// goes out, and the link check that asks each outside address whether it answers.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/task.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::checks {

// Problems hold a post back; warnings only inform. Problems sort first.
enum class Level { problem, warning };

// "problem" / "warning".
std::string_view level_name(Level level);

struct Issue {
  std::string message;
  Level level = Level::warning;

  bool operator==(const Issue&) const = default;
};

// A Markdown link or image.
struct Link {
  bool image = false;
  std::string text;
  std::string target;

  bool operator==(const Link&) const = default;
};

// The findings on one post, problems first; never fails.
std::vector<Issue> check(const state::Post& post, const std::filesystem::path& site,
                         const state::ProjectConfig& settings);
// The problems among the findings, in their order (pointers into the list).
std::vector<const Issue*> problems(const std::vector<Issue>& issues);
// The links and images of a Markdown text in order, fenced code skipped.
std::vector<Link> links(std::string_view text);
// Whether `word` (lower case) stands in the text as a whole word, ignoring case.
bool has_word(std::string_view text, std::string_view word);
// The same, in a text already lowered (text::lower).
bool has_lowered_word(std::string_view lowered, std::string_view word);

struct LinkCheckOptions {
  std::chrono::milliseconds timeout = std::chrono::seconds(8);  // per request
  std::string ca_file;                                          // extra trusted certificate authorities (tests)
  // Whether a link to this machine or its network is asked (tests' servers); redirects there never are.
  bool first_to_local = false;
};

// One warning per outside address of the text that does not answer well, in the
// addresses' sorted order. Every request at once, none of them on the worker pool.
platform::rt::Task<std::vector<Issue>> broken_links(std::string text);
platform::rt::Task<std::vector<Issue>> broken_links(std::string text, LinkCheckOptions options);

// The addresses the link check asks: http targets over 3 bytes, sorted, once each.
std::vector<std::string> outside_addresses(std::string_view text);

}  // namespace quillary::checks
