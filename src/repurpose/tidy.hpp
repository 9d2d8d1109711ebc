// Fitting the model's plan to the recording and the networks before it is saved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "repurpose/plan.hpp"
#include "repurpose/prompt.hpp"
#include "state/channel.hpp"

namespace quillary::repurpose {

struct Tidied {
  Plan plan;
  std::vector<std::string> notes;  // one sentence per change the user should know of
};

// Drops clips that can't be cut or repeat one another, keeps as many as asked
// for, trims the slides, fits every text to its network, drops an unwanted or
// empty blog draft.
Tidied tidy(Plan plan, const Request& request);

// The text trimmed and fitted to the network's length and hashtag limits; a
// note for each change is appended.
std::string fit_channel(std::string_view text, state::Channel channel, std::vector<std::string>& notes);

// The words joined by single spaces, cut to at most `most` characters with "…".
std::string short_text(std::string_view text, std::size_t most);

}  // namespace quillary::repurpose
