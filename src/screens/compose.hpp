// A social post proposed from a blog post for one network: the blog preview's share buttons make it, the main
// layout holds it, and that network's composer takes it.
#pragma once

#include <string>

#include "state/channel.hpp"

namespace quillary::screens {

struct Compose {
  state::Channel channel = state::Channel::LinkedIn;
  std::string lang;
  std::string topic;
  std::string angle;
  std::string link;
  std::string text;
  bool operator==(const Compose&) const = default;
};

}  // namespace quillary::screens
