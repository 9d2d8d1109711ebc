// The first-run setup screen, shown while no site is open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "screens/site.hpp"

namespace quillary::screens {

struct SetupScreenProps {
  SiteCells site;
  bool operator==(const SetupScreenProps&) const = default;
};
ui::Element SetupScreen(ui::Scope& s, const SetupScreenProps& p);

// The folder "Just social posts" makes: "Quillary" in the user's documents folder, none without one.
std::optional<std::filesystem::path> default_social_folder();

// Makes `folder` a site of social posts (unless it already has settings) and opens it. The error text to show
// when the folder cannot be made: "Couldn't make {}: {}".
std::optional<std::string> start_social_site(const SiteCells& cells, const std::filesystem::path& folder);

}  // namespace quillary::screens
