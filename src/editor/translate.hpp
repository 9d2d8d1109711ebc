// The editor's translate buttons: the post translated by the language model into another language of the site,
// kept as a new draft there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::editor {

namespace ui = platform::ui;

struct TranslateCells {
  ui::Cell<state::AppConfig> config;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::string> status_text;
  ui::Cell<bool> translating;
  ui::Cell<std::optional<std::filesystem::path>> loaded_path;  // the post an outcome belongs to
  std::function<bool()> has_unsaved_edits;
  std::function<bool()> save;  // true when nothing is left unsaved
  ui::Spawner spawner;
};

// One "→ {CODE}" button per site language other than the post's own.
std::vector<ui::Element> translate_buttons(const TranslateCells& c, const std::vector<std::string>& languages,
                                           const std::string& own_lang);

// The click of a translate button.
void translate(const TranslateCells& c, const std::string& target);

}  // namespace quillary::editor
