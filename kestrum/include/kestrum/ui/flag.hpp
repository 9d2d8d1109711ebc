// A gateway region's flag, and the regions the gateway reports closed.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::flag {

struct RegionFlagProps {
  std::string region;
  bool operator==(const RegionFlagProps&) const = default;
};

// An SVG of the region's flag (compared exactly, untrimmed); a grey rectangle for any other text.
platform::ui::Element RegionFlag(platform::ui::Scope& s, const RegionFlagProps& p);

// The ids of the closed regions: empty until the one fetch of this component is done, and when it fails.
platform::ui::Cell<std::vector<std::string>> use_closed_regions(platform::ui::Scope& s);

}  // namespace kestrum::ui::flag
