/*
 * Draws the stage and publish-time inputs of a post and stores what is chosen in the site's plan.
 * The inputs write nothing themselves: each wraps its change in a small function on a plan entry
 * and passes it to the callback. `change_schedule` applies such a function through the plan, then
 * reads the plan back and refreshes the cells from it.
 */
#include "editor/parts/schedule.hpp"

#include "plan/when.hpp"

namespace quillary::editor::parts {

// The text is parsed and formatted again, so what is stored has the plan's own form and not the
// input's spelling.
std::optional<std::string> planned_time(std::string_view input) {
  auto at = plan::parse_when(input);
  if (!at) return std::nullopt;
  return plan::format_when(*at);
}

ui::Element schedule_row(plan::Stage stage, const std::string& publish_at, const ChangeSchedule& change_schedule) {
  struct Choice {
    plan::Stage stage;
    const char* label;
  };
  // A post whose stage is none of these three gets no option marked as selected.
  static constexpr Choice kStages[] = {
      {plan::Stage::idea, "Idea"}, {plan::Stage::draft, "Draft"}, {plan::Stage::review, "Review"}};
  std::vector<ui::Element> options;
  for (const auto& c : kStages)
    options.push_back(
        ui::option({ui::value(std::string(c.stage.key())), ui::flag("selected", c.stage == stage)}, c.label));

  auto on_stage = [change_schedule](const ui::Event& e) {
    auto chosen = plan::Stage::from_key(e.value());
    // A key that names no stage leaves the entry as it is.
    if (!chosen) return;
    plan::Stage st = *chosen;
    change_schedule([st](plan::Entry& entry) { entry.stage = st; });
  };
  auto on_time = [change_schedule](const ui::Event& e) {
    auto time = planned_time(e.value());
    // `time` is none when the input does not read, and the entry then loses its planned time, just
    // as with the clear button.
    change_schedule([time](plan::Entry& entry) { entry.publish_at = time; });
  };
  auto on_clear = [change_schedule] { change_schedule([](plan::Entry& entry) { entry.publish_at.reset(); }); };

  return ui::div(
      {ui::cls("meta-row")},
      ui::div({ui::cls("field")}, ui::label({}, "Stage"), ui::select({ui::on_change(on_stage)}, std::move(options))),
      ui::div(
          {ui::cls("field meta-tags")}, ui::label({}, "Publish on"),
          ui::div({ui::cls("schedule-row")},
                  ui::input({ui::type("datetime-local"), ui::value(publish_at), ui::on_change(on_time)}),
                  publish_at.empty() ? ui::Element()
                                     : ui::button({ui::cls("btn-small"), ui::title("Don't publish it automatically"),
                                                   ui::on_click(on_clear)},
                                                  "✕"))));
}

void change_schedule(const ui::Cell<std::optional<state::Post>>& selected, const ui::Cell<state::AppConfig>& config,
                     const ui::Cell<std::string>& status_text, const ui::Cell<state::ProjectPosts>& posts,
                     const EntryChange& change) {
  // Does nothing without a selected post. After a failed update both cells keep their old values,
  // and only the status text changes.
  const auto& post = selected.peek();
  if (!post) return;
  const std::filesystem::path site = config.peek().project_path.value_or("");
  auto status = plan::update(site, post->lang, post->name, change);
  if (!status) {
    status_text.set("Couldn't save the schedule: " + status.error().full());
    return;
  }
  // Taken from the plan on disk and not from `change`, so the cells show what was really stored.
  auto entry = plan::Plan::get(plan::Plan::load(site), post->lang, post->name);
  // Starts from a copy of the selected post, so its text and other fields stay and only the two
  // plan fields are replaced.
  state::Post fresh = *post;
  fresh.stage = entry.stage;
  fresh.publish_at = entry.publish_at;
  selected.set(std::move(fresh));
  posts.set(state::posts::load_posts(site));
}

}  // namespace quillary::editor::parts
