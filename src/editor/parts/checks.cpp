/*
 * Shows a post's check results and runs the slower link check on request. The button hands a copy
 * of the body and the post's path to a spawned task, which later fills the shared link findings
 * that the list draws. The checking_links flag allows one run at a time.
 */
#include "editor/parts/checks.hpp"

namespace quillary::editor::parts {

namespace {

// Two unset paths match. The comparison is purely textual, so "a/./b" equals "a/b" but links
// aren't resolved.
bool same_post(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->lexically_normal() == b->lexically_normal();
}

platform::rt::Task<> link_check_run(LinkCheckCells c, std::string body, std::optional<std::filesystem::path> post) {
  auto asking = checks::broken_links(std::move(body), c.options);
  std::vector<checks::Issue> found = co_await asking;
  // Cleared before the post is compared, since an early return would otherwise leave the button
  // disabled.
  c.checking_links.set(false);
  // Another post may have been loaded during the wait; findings for the old text mustn't appear
  // under it.
  if (!same_post(c.loaded_path.peek(), post)) co_return;
  std::vector<std::string> messages;
  for (auto& issue : found) messages.push_back(std::move(issue.message));
  c.status_text.set(messages.empty() ? "Every link answers." : "");
  c.link_findings.set(std::move(messages));
}

}  // namespace

void check_links(const LinkCheckCells& c) {
  if (c.checking_links.peek()) return;
  std::string body = c.body.peek();
  // Set before the task is spawned, so a second click returns early.
  c.checking_links.set(true);
  c.link_findings.set({});
  c.spawner.spawn([c, body = std::move(body), post = c.loaded_path.peek()] { return link_check_run(c, body, post); });
}

ui::Element checks(const std::vector<checks::Issue>& findings, const LinkCheckCells& c) {
  std::vector<ui::Element> rows;
  if (findings.empty()) rows.push_back(ui::span({ui::cls("checks-ok")}, "✓ Nothing to fix"));
  for (const auto& issue : findings)
    rows.push_back(
        ui::div({ui::cls(issue.level == checks::Level::problem ? "check problem" : "check warning")}, issue.message));
  for (const auto& finding : c.link_findings.get()) rows.push_back(ui::div({ui::cls("check warning")}, finding));
  const bool running = c.checking_links.get();
  rows.push_back(
      ui::button({ui::cls("btn-micro"), ui::title("Open each link to another site and report the ones that fail"),
                  ui::flag("disabled", running), ui::on_click([c] { check_links(c); })},
                 running ? "Checking links…" : "Check links"));
  return ui::div({ui::cls("checks")}, std::move(rows));
}

}  // namespace quillary::editor::parts
