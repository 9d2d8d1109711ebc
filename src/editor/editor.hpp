// The post editor: a selected post's title, description, date, tags and Markdown body, saved by itself a moment
// after each change and whenever the editor leaves the post.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "checks/checks.hpp"
#include "crosspost/target.hpp"
#include "editor/saving.hpp"
#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::editor {

namespace ui = platform::ui;

struct PostEditorProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  bool operator==(const PostEditorProps&) const = default;
};

ui::Element PostEditor(ui::Scope& s, const PostEditorProps& p);

// Why the last save stopped short of writing.
enum class Hold { none, changed_on_disk, gone };

// The checks last made on a post's live copy.
struct Findings {
  std::filesystem::path post;
  std::vector<checks::Issue> issues;
  bool operator==(const Findings&) const = default;
};

// How long work that follows a post's text waits before it takes the newest text: going through a long post takes
// longer than a key, so while one is typed into, that work waits for a pause in the typing. The first text of a
// post (one just opened) goes at once. One for each kind of work.
class TypingPause {
 public:
  std::chrono::milliseconds operator()(const std::filesystem::path& post, std::size_t bytes);

 private:
  std::filesystem::path last_;
};

// The editor's state: its property cells and its own cells, handed to the pieces placed in it.
struct EditorCells {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<std::optional<std::filesystem::path>> loaded_path;
  ui::Cell<std::string> loaded_text;
  ui::Cell<Meta> loaded_meta;
  ui::Cell<Meta> meta;
  ui::Cell<std::string> body;
  ui::Cell<std::uint64_t> edits;
  ui::Cell<std::uint64_t> saved;
  ui::Cell<std::string> status_text;
  ui::Cell<std::string> on_disk;  // the file's text as loaded or last written
  ui::Cell<Hold> hold;
  ui::Cell<bool> save_failed;  // the last write failed: the footer shows why
  ui::Cell<bool> translating;
  ui::Cell<std::vector<std::string>> link_findings;
  ui::Cell<std::optional<crosspost::Target>> sending;
  ui::Cell<bool> checking_links;
  ui::Cell<std::optional<std::filesystem::path>> kept_at;  // the copy holding edits no save could write
  ui::Cell<std::string> head_error;  // why the loaded head doesn't read; then the text area holds the whole file
  // The selected post without its text, for what shows its other parts: the live copy of each key leaves it.
  ui::Cell<std::optional<state::Post>> head;
  ui::Cell<state::ProjectConfig> settings;  // the site's settings, read again when the posts are
  ui::Cell<Findings> findings;              // the checks on the live copy, made on the pool
  ui::Spawner spawner;

  bool has_unsaved_edits() const { return saved.peek() < edits.peek(); }
};

// Writes the editor's copy to its file. Stops, with the reason in the status text, when the file changed on disk
// since it was loaded or last written, or is gone; `.overwrite` writes anyway. True when nothing is left unsaved.
struct SaveOptions {
  bool overwrite = false;  // write over a file that changed on disk or went missing
};
bool save(const EditorCells& c, SaveOptions options = {});
// After an input stored its value: counts the change, refreshes the selected post's live copy, and starts the
// delayed save.
void note_change(const EditorCells& c);
// Takes the file as it is on disk now in place of the editor's copy.
void reload(const EditorCells& c);
// The delay between the last change and the save it starts.
inline constexpr std::chrono::milliseconds kAutosaveDelay{1200};

// Puts a block of Markdown into the body at the cursor as its own paragraph (through the page).
void insert_block(ui::Page page, std::string text);
extern const char* const kInsertBlockScript;

}  // namespace quillary::editor
