/*
 * Draws one button per other language and runs the translation behind a click. `translate` saves
 * pending edits, sets the shared `translating` flag and spawns a task with copies of the post and
 * provider. The task fetches the key, awaits the translation, clears the flag and reloads the
 * posts when a draft was made.
 */
#include "editor/translate.hpp"

#include "api/generate.hpp"
#include "api/translate.hpp"
#include "platform/rt/pool.hpp"
#include "state/config.hpp"
#include "state/names.hpp"

namespace quillary::editor {

namespace {

// Changes ASCII letters only, whatever the locale: "pt-br" becomes "PT-BR".
std::string upper(std::string s) {
  for (auto& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// Works on the post as it was at the click, so choosing another post meanwhile doesn't change what
// is translated.
platform::rt::Task<> translating(TranslateCells c, std::filesystem::path site, state::Post post, std::string target,
                                 state::LlmProvider provider) {
  const std::string language = state::language_name(target);
  // The key may come from the desktop's secret store, which can block.
  auto reading_key = platform::rt::blocking([] { return api::generate::gateway_key(); });
  std::string key = co_await reading_key;
  auto running = api::files::translate_post(site, api::files::Source{post.path, post.name, post.lang, post.text},
                                            target, provider, key);
  auto made = co_await running;
  // Cleared on success and failure alike, and before the early return below; otherwise the buttons
  // would stay disabled.
  c.translating.set(false);
  // Done even when the editor has moved on, because the new draft is on disk either way.
  if (made) c.posts.set(state::posts::load_posts(site));
  // The outcome is shown beside its own post only.
  const auto& loaded = c.loaded_path.peek();
  if (!loaded || loaded->lexically_normal() != post.path.lexically_normal()) co_return;
  c.status_text.set(made ? language + " draft saved: " + made->filename().string()
                         : "Couldn't translate: " + made.error().full());
}

}  // namespace

void translate(const TranslateCells& c, const std::string& target) {
  // The translation reads the file: save first, and stop when that could not be done.
  if (c.has_unsaved_edits() && !c.save()) return;
  // Looked up after the save, so the task starts from the post as saved.
  const auto& post = c.selected.peek();
  if (!post || c.translating.peek()) return;
  const auto& settings = c.config.peek();
  // Set before the spawn, so a second click returns above even if the task has not started.
  c.translating.set(true);
  c.status_text.set("Translating into " + state::language_name(target) + "…");
  c.spawner.spawn([c, site = std::filesystem::path(settings.project_path.value_or("")), post = *post, target,
                   provider = settings.provider] { return translating(c, site, post, target, provider); });
}

std::vector<ui::Element> translate_buttons(const TranslateCells& c, const std::vector<std::string>& languages,
                                           const std::string& own_lang) {
  std::vector<ui::Element> out;
  // One flag serves all languages: while a translation runs, each button is disabled, not just the
  // one clicked.
  const bool busy = c.translating.get();
  for (const auto& code : languages) {
    if (code == own_lang) continue;
    out.push_back(
        ui::button({ui::cls("btn-small"), ui::title("Translate into " + state::language_name(code) + " as a new draft"),
                    ui::flag("disabled", busy), ui::on_click([c, code] { translate(c, code); })},
                   "→ " + upper(code)));
  }
  return out;
}

}  // namespace quillary::editor
