// The month calendar with 500 entries: a whole render, and the patches a drag's pointer moves cause.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/ui/headless.hpp"
#include "views/calendar.hpp"

namespace {

namespace ui = platform::ui;
namespace views = quillary::views;
using quillary::state::Post;
using quillary::state::ProjectPosts;

// Fills one English shelf with published posts in the current month. The salt changes nothing but
// the titles: two calls with the same count and different salts give the same paths, provided
// names and times match too.
ProjectPosts month_of_posts(int count, int salt) {
  const auto today = platform::dates::now_local().date;
  ProjectPosts posts;
  posts.languages = {"en"};
  auto& shelf = posts.blog_shelves["en"];
  for (int i = 0; i < count; ++i) {
    Post p;
    p.path = "/site/content/en/blog/post-" + std::to_string(i) + ".md";
    p.name = "post-" + std::to_string(i) + ".md";
    p.title = "Post number " + std::to_string(i + salt);
    p.lang = "en";
    p.status = "published";
    // Days stay within 1 to 28, which every month has, and hours within 8 to 17. Post 59, for
    // example, lands on day 4 at 17:59.
    p.when = quillary::plan::When(
        platform::dates::LocalDateTime{{today.year, today.month, 1 + i % 28}, {8 + i % 10, i % 60, 0}});
    shelf.published.push_back(std::move(p));
  }
  return posts;
}

// Keeps the props beside the page mounted from them, so a benchmark can set a cell later and have
// the calendar follow. The page is declared after the props and is therefore destroyed before
// them.
struct Mounted {
  views::CalendarProps props{
      .config = ui::Cell<quillary::state::AppConfig>(quillary::state::AppConfig{}),
      .posts = ui::Cell<ProjectPosts>(month_of_posts(500, 0)),
      .selected = ui::Cell<std::optional<Post>>(std::nullopt),
      .editor = ui::Cell<bool>(false),
      .tab = ui::Cell<quillary::screens::ContentMode>(quillary::screens::ContentMode::calendar()),
      .lang = ui::Cell<std::string>(""),
      .selected_social = ui::Cell<std::optional<quillary::state::SocialPost>>(std::nullopt),
      .library = ui::Cell<std::vector<kestrum::library::Item>>(std::vector<kestrum::library::Item>{})};
  ui::Headless h;
  Mounted() { h.mount(views::Calendar, props); }
};

void BM_CalendarMonthOf500(benchmark::State& state) {
  Mounted m;
  // The calendar is mounted with salt 0, so salts 1 and 2 make even the first pass change every
  // title: post 0 goes from "Post number 0" to 1, then 2, then 1 again.
  const ProjectPosts a = month_of_posts(500, 1), b = month_of_posts(500, 2);
  bool flip = false;
  for (auto _ : state) {
    m.props.posts.set((flip = !flip) ? a : b);
    m.h.settle();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_CalendarMonthOf500)->Unit(benchmark::kMillisecond);

// Pointer moves and day changes while dragging: counts the component instances each one patches.
void BM_CalendarDragMoves(benchmark::State& state) {
  Mounted m;
  // The button goes down once and is never released, so all the moves below belong to a single
  // drag.
  m.h.find(".calendar-item").fire("mousedown", {{"button", 0}});
  auto days = m.h.find_all("div.calendar-day");
  std::size_t patched = 0, moves = 0;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = m.h.find(".calendar-grid");
    // Cycles through the first 20 day cells. The increment happens here, ahead of the mousemove,
    // so the first pass enters cell 0 with x at 11. The lookups are done with the clock stopped.
    auto day = m.h.find_all("div.calendar-day")[static_cast<std::size_t>(i++ % 20)];
    // Marks where this pass's patches will start, so the sum below leaves out those from mounting
    // and earlier passes.
    const auto before = m.h.patches().size();
    state.ResumeTiming();
    grid.fire("mousemove", {{"x", 10 + i}, {"y", 20}});
    day.fire("mouseenter");
    state.PauseTiming();
    for (auto k = before; k < m.h.patches().size(); ++k) patched += m.h.patches()[k].second.size();
    moves += 2;
    state.ResumeTiming();
  }
  // Each pass fires two events, so 40 instances patched over 10 passes would give 2 per event. The
  // check avoids dividing by zero.
  state.counters["instances_patched_per_event"] = moves ? double(patched) / double(moves) : 0;
}
BENCHMARK(BM_CalendarDragMoves);

}  // namespace
