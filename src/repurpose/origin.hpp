// The fields that tie a queued social post to the recording it was cut from.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontmatter/frontmatter.hpp"

namespace quillary::repurpose {

struct Origin {
  std::string repurposed_from;                    // never empty in an Origin
  std::optional<std::pair<double, double>> clip;  // start, end in seconds
  std::string clip_quote;
  std::string hook;
  std::vector<std::string> slides;

  bool operator==(const Origin&) const = default;

  // From a social post's front-matter fields; none without a non-empty
  // "repurposed_from". Never fails.
  static std::optional<Origin> of(const frontmatter::Fields& fields);
  // The recording's display name: the last component of repurposed_from, else the whole text.
  std::string source_name() const;
};

}  // namespace quillary::repurpose
