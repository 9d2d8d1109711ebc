/*
 * The panel shows one of two views by the `editing` cell: the post editor, or a form whose title
 * and summary become a new queued post. An effect ties this to the selection, so choosing a post
 * anywhere opens the editor, and clearing it leaves the view as it is. The form saves in two ways:
 * a background task asks the model for the body first, while the other handler saves an empty body
 * at once and selects the draft. Both reload the post list after saving. The divider works on its
 * own, through the dragging, width and config cells.
 */
#include "screens/panels/center.hpp"

#include "api/generate.hpp"
#include "api/queue.hpp"
#include "editor/editor.hpp"
#include "platform/rt/pool.hpp"
#include "screens/shared.hpp"
#include "state/config.hpp"
#include "state/text.hpp"

namespace quillary::screens::panels {

namespace {

// Copies of a Form share the same cells, so the background task can report its progress to the
// panel through its own copy.
struct Form {
  ui::Cell<std::string> title, summary, lang;
  ui::Cell<bool> busy;
  ui::Cell<std::string> status;
};

// Splits at either kind of slash: "queue\2024/a.md" gives "a.md", and a path without a separator
// comes back whole.
std::string last_component(const std::string& path) {
  auto at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The arguments are taken by value because the coroutine goes on after the click handler has
// returned; references to the handler's strings would dangle after the first wait.
platform::rt::Task<> generate_and_queue(Form f, ui::Cell<state::ProjectPosts> posts, std::filesystem::path site,
                                        state::LlmProvider provider, std::string lang, std::string title,
                                        std::string summary) {
  // Disables both form buttons until the last line clears it. The error branches fall through to
  // that line instead of returning, so a failure does not leave the form locked.
  f.busy.set(true);
  f.status.set("Generating blog post…");
  // Read once before the waits, so the post is generated and saved under the same settings even if
  // they change meanwhile.
  auto settings = state::ProjectConfig::load(site);
  // The key may come from the desktop's secret store, which can block.
  auto reading_key = platform::rt::blocking([] { return api::generate::gateway_key(); });
  std::string key = co_await reading_key;
  // The gateway call carries its own time limits (api::generate::gateway()).
  auto generating = api::generate::generate_post(provider, key, settings, lang, title, summary);
  auto body = co_await generating;
  if (!body) {
    f.status.set("Error: " + body.error().message());  // the message alone, which names the region
  } else {
    auto saved = api::queue::save_to_queue(site, title, summary, lang, *body, settings);
    if (!saved) {
      f.status.set("Save error: " + saved.error().message());
    } else {
      f.status.set("Saved: " + last_component(*saved));
      // The selection and the typed fields are left alone, so the form stays open with the saved
      // file's name showing.
      posts.set(state::posts::load_posts(site));
    }
  }
  f.busy.set(false);
}

}  // namespace

ui::Element CenterPanel(ui::Scope& s, const CenterPanelProps& p) {
  // The order must match Form's members: title, summary, lang, busy, status. The four string cells
  // have one type, so swapping two of them would still compile.
  Form f{s.cell(std::string()), s.cell(std::string()), s.cell(std::string()), s.cell(false), s.cell(std::string())};
  // Derived by the effect, so the editor's live copy on every keystroke does not render the panel again.
  auto has_selection = s.cell_with([sel = p.selected] { return sel.peek().has_value(); });
  // Runs again whenever the selection changes, live copies from the editor included. An empty
  // selection only lowers `has_selection`; the language stays that of the last post, as the
  // starting choice for a new one.
  s.effect([sel = p.selected, editing = p.editing, lang = f.lang, has_selection] {
    const auto& post = sel.get();
    has_selection.set(post.has_value());
    if (!post) return;
    lang.set(post->lang);
    editing.set(true);
  });
  auto spawner = s.spawner();

  const bool editing = p.editing.get();
  const bool selected = has_selection.get();
  auto tabs = ui::div(
      {ui::cls("mode-tabs")},
      ui::button({ui::cls(editing ? "tab" : "tab active"), ui::on_click([editing = p.editing, sel = p.selected] {
                    // Clearing the selection as well turns off "Edit selected". The effect returns
                    // early on an empty selection, so it does not switch the editor back on.
                    editing.set(false);
                    sel.set(std::nullopt);
                  })},
                 "+ New post"),
      ui::button({ui::cls(editing ? "tab active" : "tab"), ui::flag("disabled", !selected),
                  ui::on_click([editing = p.editing] { editing.set(true); })},
                 "Edit selected"));

  // This return comes after the cells and the effect are set up, so a half-typed title survives a
  // visit to the editor.
  if (editing) {
    return ui::div({ui::cls("panel panel-center panel-editor")}, std::move(tabs),
                   ui::component(editor::PostEditor, editor::PostEditorProps{p.config, p.posts, p.selected}));
  }

  const std::string& title = f.title.get();
  const std::string& summary = f.summary.get();
  const bool busy = f.busy.get();
  const std::string& status = f.status.get();
  const std::vector<std::string> languages = p.posts.get().languages;

  // This and `site` peek when called, so a click uses the language and project of that moment
  // without making the panel depend on more cells.
  auto language = [f, posts = p.posts] { return shown_lang(f.lang.peek(), posts.peek().languages); };
  auto site = [config = p.config] { return std::filesystem::path(config.peek().project_path.value_or("")); };

  // The inner lambda's captures are a snapshot taken at the click, so typing while the post is
  // being generated does not alter what is asked for or saved.
  auto generate = [f, posts = p.posts, config = p.config, spawner, language, site] {
    spawner.spawn(
        [f, posts, s = site(), provider = config.peek().provider, lang = language(), title = f.title.peek(),
         summary = f.summary.peek()] { return generate_and_queue(f, posts, s, provider, lang, title, summary); });
  };
  // Runs entirely within the click, with no waiting. The order matters: save, reload, find the
  // draft, publish the list, then select.
  auto write_yourself = [f, posts = p.posts, selected = p.selected, language, site] {
    const std::string title(state::text::trim(f.title.peek()));
    const std::string summary(state::text::trim(f.summary.peek()));
    const auto lang = language();
    const auto where = site();
    auto settings = state::ProjectConfig::load(where);
    auto saved = api::queue::save_to_queue(where, title, summary, lang, "", settings);
    if (!saved) {
      // Leaves the title and summary in place, so the user can try again without retyping.
      f.status.set("Save error: " + saved.error().message());
      return;
    }
    // Saving returns only a path, while the editor needs a whole post, so the draft is looked up
    // by path in the reloaded list. If it is not found, the selection becomes empty and the
    // cleared form stays.
    auto fresh = state::posts::load_posts(where);
    std::optional<state::Post> draft;
    for (const auto& post : state::ProjectPosts::blog(fresh, lang).unpublished)
      if (post.path == std::filesystem::path(*saved)) {
        draft = post;
        break;
      }
    // `draft` is already a copy, so `fresh` can be moved away here. The list is set before the
    // selection, so it holds the draft by the time the editor opens.
    posts.set(std::move(fresh));
    f.title.set("");
    f.summary.set("");
    f.status.set("");
    // This is what opens the editor: the effect above sees a post and sets `editing`.
    selected.set(std::move(draft));
  };

  // Generating needs both a title and a summary; writing it yourself needs only a title that is
  // not blank. The language picker appears from two languages up, since with one there is nothing
  // to choose.
  return ui::div(
      {ui::cls("panel panel-center")}, std::move(tabs),
      ui::div({ui::cls("form")},
              ui::div({ui::cls("field")}, ui::label({}, "Title"),
                      ui::input({ui::placeholder("Why most onboarding emails go unread"), ui::value(title),
                                 ui::on_input([t = f.title](const ui::Event& e) { t.set(e.value()); })})),
              ui::div({ui::cls("field")}, ui::label({}, "Summary / angle"),
                      ui::textarea({ui::attr("rows", "4"), ui::placeholder("The angle, the key points, who it is for…"),
                                    ui::on_input([t = f.summary](const ui::Event& e) { t.set(e.value()); })},
                                   summary)),
              languages.size() >= 2 ? ui::div({ui::cls("field field-row")}, ui::label({}, "Language"),
                                              ui::component(LangTabs, LangTabsProps{languages, f.lang}))
                                    : ui::Element(),
              status.empty() ? ui::Element() : ui::p({ui::cls("status-msg")}, status),
              ui::button({ui::cls("btn-primary btn-generate"),
                          ui::flag("disabled", busy || title.empty() || summary.empty()), ui::on_click(generate)},
                         busy ? "Generating…" : "Generate & queue"),
              ui::button({ui::cls("btn-link"),
                          ui::title("Save the title and summary as a draft and open it in the editor, to write it "
                                    "yourself"),
                          ui::flag("disabled", busy || state::text::trim(title).empty()), ui::on_click(write_yourself)},
                         "or write it yourself")));
}

// Pressing the mouse only raises `dragging`; no width changes here. Preventing the default keeps
// the browser from starting a text selection along with the drag.
ui::Element PanelResizer(ui::Scope&, const PanelResizerProps& p) {
  return ui::div({ui::cls("panel-resizer"), ui::title("Drag to widen the list — double-click to reset"),
                  ui::on_mousedown([d = p.dragging] { d.set(true); }, {.prevent_default = true}),
                  ui::on_dblclick([w = p.left_width, config = p.config] {
                    w.set(kDefaultLeftWidth);
                    // Removes the stored width instead of writing 240, so a missing value goes on
                    // meaning the default. The same change goes to the config cell and to
                    // AppConfig::update, which keeps the two in step.
                    auto change = [](state::AppConfig& c) { c.left_panel_width.reset(); };
                    config.update(change);
                    (void)state::AppConfig::update(change);
                  })});
}

}  // namespace quillary::screens::panels
