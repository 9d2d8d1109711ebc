/*
 * Shows a dialog with the library files that fit a request and a field for files on disk, and
 * hands the chosen paths to `on_pick`. A pool task fills `found`, which the rows are drawn from;
 * `chosen` holds the paths toggled so far when several may be picked. Picking doesn't close the
 * dialog: its owner has to do that in `on_pick`, just as it does in `on_close`.
 */
#include "screens/channels/picker.hpp"

#include <chrono>
#include <kestrum/library/store.hpp>

#include "platform/rt/pool.hpp"
#include "state/text.hpp"

namespace quillary::screens::channels {

namespace pick = kestrum::library::pick;

ui::Element FilePicker(ui::Scope& s, const FilePickerProps& p) {
  auto found = s.cell(std::vector<pick::Candidate>{});
  auto chosen = s.cell(std::vector<std::filesystem::path>{});
  // The library is read on the pool: it may hold many items.
  s.spawn([found, want = p.want]() -> platform::rt::Task<> {
    // The request is copied into the job, which runs on another thread and must not depend on the
    // props of this render.
    auto reading = platform::rt::blocking([want] {
      // Whole seconds since the clock's epoch, the unit handed to `candidates` as the present
      // time.
      const auto now = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
      return pick::candidates(kestrum::library::load_all(), want, now);
    });
    found.set(co_await std::move(reading));
  });

  auto close = [cb = p.on_close] { cb(); };
  const bool many = p.want.many;
  const auto& picked = chosen.get();
  std::vector<ui::Element> rows;
  for (const auto& c : found.get()) {
    bool on = false;
    // Rows are matched to the picks by path, so a row stays marked when the list is drawn again.
    for (const auto& path : picked) on = on || path == c.path;
    auto click = [c, many, chosen, cb = p.on_pick] {
      // With a single pick the click hands the path over at once; `chosen` stays empty and no
      // footer appears.
      if (!many) return cb({c.path});
      // Reads the picks as they stand at the click, not as they were when the row was drawn. With
      // {a, b} chosen, a click on a leaves {b}, and another gives {b, a}, so the files are handed
      // over in the order of picking.
      auto now = chosen.peek();
      auto it = std::find(now.begin(), now.end(), c.path);
      if (it == now.end())
        now.push_back(c.path);
      else
        now.erase(it);
      chosen.set(std::move(now));
    };
    rows.push_back(ui::keyed(c.path.string(),
                             ui::button({ui::cls(on ? "picker-row chosen" : "picker-row"), ui::title(c.path.string()),
                                         ui::on_click(click)},
                                        ui::span({ui::cls("picker-name")}, c.title.empty() ? state::text::lossy(c.path.filename()) : c.title),
                                        ui::span({ui::cls("picker-meta")}, c.meta + (c.day.empty() ? "" : " · " + c.day)))));
  }
  std::optional<ui::Element> list, add;
  if (!rows.empty()) list = ui::div({ui::cls("picker-list")}, std::move(rows));
  // Left out while nothing is chosen, so the button can't hand over an empty list.
  if (many && !picked.empty())
    add = ui::button({ui::cls("btn-primary"), ui::on_click([chosen, cb = p.on_pick] { cb(chosen.peek()); })},
                     "Add " + std::to_string(picked.size()));
  return ui::fragment(
      {ui::div({ui::cls("modal-backdrop picker-backdrop"), ui::on_click(close)}),
       ui::div({ui::cls("modal file-picker"), ui::attr("role", "dialog")},
               ui::div({ui::cls("modal-head")}, ui::h2({}, p.want.title),
                       ui::button({ui::cls("modal-close"), ui::title("Close"), ui::on_click(close)}, "×")),
               ui::div({ui::cls("modal-body")},
                       list ? std::move(*list) : ui::p({ui::cls("settings-hint")}, "Nothing fitting in the media library."),
                       ui::label({ui::cls("settings-field")}, ui::span({}, "From the disk"),
                                 ui::input({ui::type("file"), ui::cls("picker-disk"), ui::flag("multiple", many),
                                            ui::attr("accept", p.want.accept()),
                                            ui::on_change([cb = p.on_pick](const ui::Event& e) {
                                              // Files from the disk go straight to `on_pick`,
                                              // apart from the toggled rows. A chooser that ends
                                              // with no file calls nothing.
                                              std::vector<std::filesystem::path> paths;
                                              for (const auto& f : e.files()) paths.emplace_back(f);
                                              if (!paths.empty()) cb(std::move(paths));
                                            })}))),
               add ? ui::div({ui::cls("modal-footer")}, std::move(*add)) : ui::Element())});
}

}  // namespace quillary::screens::channels
