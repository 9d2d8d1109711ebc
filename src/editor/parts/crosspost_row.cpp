/*
 * Draws the cross-post buttons and runs the send behind them. A click saves pending edits, marks
 * the target in `sending` and spawns a task with its own copies of the post and accounts. That
 * task awaits `send_post`, which reads the file, works out its canonical address and hands both to
 * the cross-posting flow. The shared `sending` cell keeps a second send from starting until the
 * first has ended, and the result goes to the status text.
 */
#include "editor/parts/crosspost_row.hpp"

#include "crosspost/article.hpp"
#include "crosspost/record.hpp"
#include "platform/fs.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"
#include "state/trust.hpp"

namespace quillary::editor::parts {

namespace {

// Compares the paths as written, without touching the disk, so "a/./b.md" equals "a/b.md" but a
// link and its target differ. With no post loaded it answers false.
bool same_post(const std::optional<std::filesystem::path>& a, const std::filesystem::path& b) {
  return a && a->lexically_normal() == b.lexically_normal();
}

// Everything is taken by value because the task goes on after the click has returned, when the
// selection or the settings may have changed.
platform::rt::Task<> send_task(CrosspostCells c, std::filesystem::path site, state::Post post,
                               crosspost::Accounts accounts, crosspost::Target target) {
  const std::string label = crosspost::label(target, c.options.endpoints);
  auto sending = send_post(site, post, std::move(accounts), target, c.options);
  auto copy = co_await sending;
  // Released before the check below, so the buttons come back after a failure too, or when the
  // editor now shows another post.
  c.sending.set(std::nullopt);
  // The outcome is shown beside its own post only.
  if (!same_post(c.loaded_path.peek(), post.path)) co_return;
  c.status_text.set(copy ? "On " + label + ": " + copy->url : "Couldn't send to " + label + ": " + copy.error().full());
}

}  // namespace

platform::rt::Task<platform::Result<crosspost::Copy>> send_post(std::filesystem::path site, state::Post post,
                                                                crosspost::Accounts accounts, crosspost::Target target,
                                                                crosspost::FlowOptions options) {
  // With an empty `site` the post belongs to no project: the outside check is skipped and the file
  // is read directly by its path.
  const auto settings = state::ProjectConfig::load(site);
  // Read by the walk the editor saves by: a file behind a link out of the site is sent only once allowed.
  if (!site.empty())
    if (auto out = state::trust::outside(site, post.path)) co_return platform::fail(out->message());
  auto on_disk = site.empty() ? platform::fs::read(post.path) : state::posts::read_post_file(site, post.path);
  const std::string text = on_disk ? *on_disk : post.text;
  // Worked out from the very text being sent, so that address and article agree.
  const std::string address = state::ProjectConfig::address(settings, post.lang, post.name, text);
  auto article = crosspost::Article::of(text, settings.site_url, address);
  auto sending = crosspost::crosspost(std::move(accounts), site, post.lang, post.name, target, std::move(article),
                                      std::move(options));
  auto copy = co_await sending;
  co_return copy;
}

// Copies are looked up in the site's record each time the row is built, and only when a post is
// selected. Without one, each configured platform gets a "Send to" title and no page link.
ui::Element crosspost_row(const CrosspostCells& c) {
  const auto& config = c.config.get();
  const auto& accounts = config.crosspost;
  const auto& endpoints = c.options.endpoints;
  const auto& sel = (c.shown ? *c.shown : c.selected).get();
  const std::filesystem::path site = config.project_path.value_or("");
  crosspost::Copies copies;
  if (sel) copies = crosspost::Record::copies(crosspost::Record::load(site), sel->lang, sel->name);
  const auto sending = c.sending.get();

  std::vector<ui::Element> entries;
  for (crosspost::Target target : crosspost::kTargets) {
    if (!crosspost::configured(target, accounts)) continue;
    const std::string label = crosspost::label(target, endpoints);
    auto copy = copies.find(target);
    const bool has_copy = copy != copies.end();
    std::string title = std::string(has_copy ? "Update " : "Send to ") + label + " " +
                        (accounts.as_draft ? "as a draft" : "published") + ", with this post's address as canonical";
    // Captures the cells, not the post drawn in the row: the click looks up the selection and the
    // settings again when it happens. It sends from `selected`, since `shown` may lack the text.
    auto click = [c, target, label] {
      // The copy carries what the editor shows: save first, and stop when that could not be done.
      if (c.has_unsaved_edits() && !c.save()) return;
      // Read after the save, so the task gets the post as the save left it.
      const auto& post = c.selected.peek();
      if (!post || c.sending.peek()) return;
      const auto& settings = c.config.peek();
      // Set before the spawn, so another click finds it taken even if the task has not begun.
      c.sending.set(target);
      c.status_text.set("Sending to " + label + "…");
      // This lambda is no coroutine itself: it passes its captures by value to `send_task`, whose
      // frame then holds its own copies.
      c.spawner.spawn([c, site = std::filesystem::path(settings.project_path.value_or("")), post = *post,
                       accounts = settings.crosspost, target] { return send_task(c, site, post, accounts, target); });
    };
    // One running send disables all the buttons, but only the one whose target matches reads
    // "Sending…". Otherwise "↻" marks a platform that already has a copy.
    entries.push_back(ui::button({ui::cls("btn-small"), ui::title(std::move(title)),
                                  ui::flag("disabled", sending.has_value()), ui::on_click(click)},
                                 sending == target ? std::string("Sending…")
                                 : has_copy        ? "↻ " + label
                                                   : label));
    // A recorded copy may have no address, and then it gets the update button without a link.
    if (has_copy && !copy->second.url.empty())
      entries.push_back(ui::a({ui::cls("crosspost-link"), ui::href(copy->second.url), ui::title(copy->second.url),
                               ui::attr("target", "_blank")},
                              "↗"));
  }
  if (entries.empty())
    entries.push_back(
        ui::span({ui::cls("settings-hint")},
                 "Add " + endpoints.devto_label + ", Hashnode, WordPress or Ghost in ⚙ Settings to send copies."));
  return ui::div({ui::cls("crosspost-row")}, ui::span({ui::cls("crosspost-label")}, "Cross-post"), std::move(entries));
}

}  // namespace quillary::editor::parts
