// What is repurposed and the one prompt that asks the model for all of it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repurpose/transcript.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"

namespace quillary::repurpose {

// Which blog text is wanted: a full draft, an outline, or none.
class BlogKind {
 public:
  enum Value { draft, outline, none };
  constexpr BlogKind(Value v) : v_(v) {}           // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)
  // "draft", "outline", "none".
  std::string_view key() const;
  // "Full draft", "Outline", "No blog post".
  std::string_view label() const;
  static std::optional<BlogKind> from_key(std::string_view key);

 private:
  Value v_;
};

struct Request {
  std::filesystem::path media;  // the recording, absolute
  Transcript transcript;
  std::string lang;
  std::string title;
  std::vector<state::Channel> networks;
  std::size_t clips = 5;
  BlogKind blog = BlogKind::draft;

  bool wants(state::Channel channel) const;
};

// The transcript is cut here, in characters.
inline constexpr std::size_t kTranscriptLimit = 60000;

struct Prompt {
  std::string system;
  std::string user;
  bool cut = false;  // the transcript was longer than kTranscriptLimit
};

Prompt prompt(const Request& request, const state::ProjectConfig& settings);

}  // namespace quillary::repurpose
