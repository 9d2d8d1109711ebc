// Re-rendering one row of a 2,000-row list: the cost should be the row's, not the list's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/ui/headless.hpp"

namespace {

namespace ui = platform::ui;

struct RowProps {
  ui::Cell<std::string> title;
  int index;
  bool operator==(const RowProps&) const = default;
};
ui::Element Row(ui::Scope&, const RowProps& p) {
  // The click handler captures its own copy of the title cell, because `p` is only a reference to
  // the caller's props.
  return ui::li({ui::cls("row")}, ui::span({ui::cls("n")}, std::to_string(p.index)),
                ui::button({ui::cls("title"), ui::on_click([t = p.title] { t.set(t.peek() + "!"); })}, p.title.get()));
}

struct ListProps {
  std::vector<ui::Cell<std::string>> rows;
  bool operator==(const ListProps& o) const { return rows == o.rows; }
};
ui::Element List(ui::Scope&, const ListProps& p) {
  std::vector<ui::Element> items;
  items.reserve(p.rows.size());
  // The position serves twice: row 1000 shows 1000 and passes "1000" as the component's last
  // argument.
  for (size_t i = 0; i < p.rows.size(); ++i)
    items.push_back(ui::component(Row, RowProps{p.rows[i], static_cast<int>(i)}, std::to_string(i)));
  return ui::ul({ui::cls("list")}, std::move(items));
}

void BM_RerenderOneRowOf2000(benchmark::State& state) {
  ListProps props;
  for (int i = 0; i < 2000; ++i) props.rows.emplace_back("Post number " + std::to_string(i));
  ui::Headless h;
  // Mounting stays outside the timed loop, so building the 2,000 rows is not counted.
  h.mount(List, props);
  int n = 0;
  for (auto _ : state) {
    // The growing counter makes every title new ("Changed 1", then "Changed 2"), so no pass writes
    // the text already there.
    props.rows[1000].set("Changed " + std::to_string(++n));
    h.settle();
  }
  // One item is one changed title, so the reported rate is row updates per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RerenderOneRowOf2000);

}  // namespace
