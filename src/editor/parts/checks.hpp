// The editor's checks panel: what the pre-publication checks find in the post as it is typed, and the link
// check that asks every outside address of the body whether it answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "checks/checks.hpp"
#include "platform/ui/ui.hpp"

namespace quillary::editor::parts {

namespace ui = platform::ui;

struct LinkCheckCells {
  ui::Cell<std::string> body;
  ui::Cell<std::vector<std::string>> link_findings;
  ui::Cell<bool> checking_links;
  ui::Cell<std::string> status_text;
  ui::Cell<std::optional<std::filesystem::path>> loaded_path;  // the post a run's findings belong to
  ui::Spawner spawner;
  checks::LinkCheckOptions options;
};

ui::Element checks(const std::vector<checks::Issue>& findings, const LinkCheckCells& c);

// The click of "Check links": empties the last findings and starts a run over the body as it is now. A run
// that ends after the editor moved to another post drops its findings.
void check_links(const LinkCheckCells& c);

}  // namespace quillary::editor::parts
