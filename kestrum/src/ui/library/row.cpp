/*
 * Renders one library item as a row and sends its edits back to the store. LibraryRow shows the
 * title, files and links in the main column, and status, tags and actions in the side column.
 * Opening something reports its result through the error cell, while edits are handed to the
 * change callback as closures that call run_op, which does the store operation and can reload the
 * items.
 */
#include "kestrum/ui/library/row.hpp"

#include "kestrum/browser.hpp"
#include "kestrum/launch.hpp"
#include "kestrum/library/ops.hpp"
#include "kestrum/library/store.hpp"
#include "platform/ui/windowed.hpp"

namespace kestrum::ui::library {

namespace ui = platform::ui;
namespace lib = kestrum::library;
using lib::Item;
using lib::Kind;
using lib::Status;

namespace {

// The status menu lists its choices in this order.
constexpr Status::Value kStatuses[] = {Status::Planned, Status::Recording, Status::Polishing, Status::Ready,
                                       Status::Queued,  Status::Posted,    Status::Published};

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// A path without a file name leaves the part after the colon empty.
std::string file_text(const lib::File& f) {
  auto name = lib::file_name(f.path);
  return std::string(f.role.label()) + ": " + (name ? lib::lossy_utf8(*name) : std::string());
}

// Success gives nullopt, so setting the error cell from it also clears the message of an earlier
// failure.
std::optional<std::string> message_of(const platform::Done& st) {
  if (st.ok()) return std::nullopt;
  return st.error().message();
}

}  // namespace

// Social posts are labelled by their network. A key that is not in the table is shown as it
// stands, so an unlisted network still gets a label.
std::string kind_label(const Item& item) {
  if (item.kind != Kind::Social) return std::string(item.kind.label());
  if (!item.network) return "Social post";
  static const std::pair<std::string_view, std::string_view> kNetworks[] = {
      {"x", "X"}, {"linkedin", "LinkedIn"}, {"instagram", "Instagram"}, {"tiktok", "TikTok"}};
  for (auto [key, label] : kNetworks)
    if (*item.network == key) return std::string(label);
  return *item.network;
}

std::string app_label(std::string_view app) {
  if (app == "library") return "Added by hand";
  return launch::name(app);
}

// Cuts at commas and nothing else: spaces and empty pieces are kept, so "a, b" gives "a" and " b",
// and empty text gives one empty piece.
std::vector<std::string> split_tags(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    out.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// The reload comes after the operation, and also when that failed, so the returned items reflect
// what is stored. Without a reload items stays nullopt, which a caller can tell apart from an
// empty library.
Done run_op(const std::function<platform::Done()>& op, bool reload) {
  Done d{.error = message_of(op()), .items = std::nullopt};
  if (reload) d.items = lib::load_all();
  return d;
}

ui::Element LibraryRow(ui::Scope&, const LibraryRowProps& p) {
  const Item& item = p.item;
  const std::string id = item.id;
  const auto error = p.error;
  const auto change = p.change;
  auto outcome = [error](const platform::Done& st) { error.set(message_of(st)); };

  // Main column.
  auto open = [item, app = p.app, on_open = p.on_open, outcome] {
    outcome(open_item(app, item, [on_open](const std::string& v) { on_open(v); }));
  };
  std::vector<ui::Element> meta;
  meta.push_back(ui::span({}, app_label(item.app)));
  meta.push_back(ui::span({}, item.day()));
  size_t gone = 0;
  for (size_t i = 0; i < item.files.size(); ++i) {
    // The absent flags run parallel to the files; a file past their end counts as present.
    bool absent = i < p.absent.size() && p.absent[i];
    // Counted before the cut at four, so files that are not listed are included. With six files,
    // the second and sixth of them missing, the row shows four names, "+2 files" and "2 moved or
    // deleted".
    gone += absent;
    if (i >= 4) continue;
    const auto& f = item.files[i];
    meta.push_back(ui::span({ui::cls(absent ? "kestrum-lib-file kestrum-missing" : "kestrum-lib-file"),
                             ui::title(lib::lossy_utf8(f.path.string()))},
                            file_text(f)));
  }
  if (item.files.size() > 4) meta.push_back(ui::span({}, "+" + std::to_string(item.files.size() - 4) + " files"));
  if (gone) meta.push_back(ui::span({ui::cls("kestrum-missing")}, std::to_string(gone) + " moved or deleted"));

  std::vector<ui::Element> links;
  for (const auto& link : item.links)
    links.push_back(
        ui::button({ui::cls("kestrum-link"), ui::title("Open in " + launch::name(link.app)),
                    ui::on_click([link, app = p.app, on_open = p.on_open, outcome] {
                      outcome(open_in(app, link.app, link.target, [on_open](const std::string& v) { on_open(v); }));
                    })},
                   "→ " + link.label));

  auto main = ui::div(
      {ui::cls("kestrum-lib-main")},
      ui::div({ui::cls("kestrum-lib-title")}, ui::span({ui::cls("kestrum-lib-kind")}, kind_label(item)),
              ui::button({ui::cls("kestrum-lib-name"), ui::title("Open in " + app_label(item.app)), ui::on_click(open)},
                         item.title)),
      ui::div({ui::cls("kestrum-lib-meta")}, std::move(meta)),
      item.notes.empty() ? ui::Element() : ui::p({ui::cls("kestrum-lib-notes")}, item.notes),
      links.empty() ? ui::Element() : ui::div({ui::cls("kestrum-lib-links")}, std::move(links)));

  // Side column.
  std::vector<ui::Element> options;
  for (Status st : kStatuses)
    options.push_back(ui::option({ui::value(std::string(st.key())), ui::flag("selected", st == item.status)},
                                 std::string(st.label())));
  // For a post the menu is disabled instead of left out, so its status stays visible.
  const bool post = item.kind.is_post();
  auto status_select = ui::select(
      {ui::cls("kestrum-lib-select kestrum-status-select kestrum-status-" + std::string(item.status.key())),
       ui::title(post ? "Set by Quillary: publish or schedule it there" : "Where it stands"),
       ui::flag("disabled", post), ui::on_change([id, change](const ui::Event& e) {
         auto st = Status::from_key(e.value());
         // A key that names no status is ignored, and the stored status stays as it was.
         if (!st) return;
         // The outer closure copies id and status because change decides when to run it. The inner
         // one can capture by reference, since run_op calls it before returning.
         change([id, st = *st] { return run_op([&] { return lib::set_status(id, st); }); });
       })},
      std::move(options));
  auto tags = ui::input(
      {ui::type("text"), ui::cls("kestrum-lib-tags"), ui::placeholder("Tags"), ui::value(join(item.tags, ", ")),
       ui::on_change([id, change](const ui::Event& e) {
         change([id, pieces = split_tags(e.value())] { return run_op([&] { return lib::set_tags(id, pieces); }); });
       })});

  std::vector<ui::Element> chips;
  // Points into the item, so the click handlers below copy the path and not the pointer. Without a
  // main file both Play and Show are left out, while Online depends on the url alone.
  const lib::File* main_file = item.main_file();
  if (main_file)
    chips.push_back(ui::button({ui::cls("kestrum-chip"), ui::title("Open the file"),
                                ui::on_click([path = main_file->path, outcome] { outcome(launch::open_file(path)); })},
                               "Play"));
  if (item.url)
    chips.push_back(ui::button(
        {ui::cls("kestrum-chip"), ui::title(*item.url), ui::on_click([url = *item.url] { browser::open(url); })},
        "Online"));
  if (main_file)
    chips.push_back(ui::button({ui::cls("kestrum-chip"), ui::title("Show it in its folder"),
                                ui::on_click([path = main_file->path, outcome] { outcome(launch::reveal(path)); })},
                               "Show"));
  // An item that came from another app gets this button just while it is planned; one added by
  // hand has it in every status.
  if (item.app == "library" || item.status == Status::Planned)
    chips.push_back(
        ui::button({ui::cls("kestrum-chip"), ui::title("Take it out of the library; the file stays where it is"),
                    ui::on_click([id, change] { change([id] { return run_op([&] { return lib::remove(id); }); }); })},
                   "Remove"));

  auto side = ui::div({ui::cls("kestrum-lib-side")}, std::move(status_select), std::move(tags),
                      ui::div({ui::cls("kestrum-lib-actions")}, std::move(chips)));
  return ui::div({ui::cls("kestrum-lib-row"), ui::window_row(id)}, std::move(main), std::move(side));
}

}  // namespace kestrum::ui::library
