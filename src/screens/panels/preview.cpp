#include "screens/panels/preview.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rt/rt.hpp"
#include "platform/ui/newest.hpp"

#include "editor/editor.hpp"
#include "screens/panels/local_images.hpp"
#include "screens/panels/sanitize.hpp"
#include "screens/shared.hpp"
#include "social/direct.hpp"
#include "state/config.hpp"
#include "state/text.hpp"

namespace quillary::screens::panels {

namespace {

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool set_up(const std::string& a, const std::string& b) {
  return !state::text::trim(a).empty() && !state::text::trim(b).empty();
}

// The networks a teaser can be posted to straight away: those whose two account fields are filled in.
std::vector<social::Network> direct_networks(const crosspost::Accounts& a) {
  std::vector<social::Network> out;
  if (set_up(a.bluesky_handle, a.bluesky_password)) out.push_back(social::Network::Bluesky);
  if (set_up(a.mastodon_instance, a.mastodon_token)) out.push_back(social::Network::Mastodon);
  return out;
}

// An outcome of direct posting, kept with the post it was for.
struct Outcome {
  std::filesystem::path post;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

platform::rt::Task<> post_teaser(social::Network network, crosspost::Accounts accounts, std::string teaser,
                                 std::filesystem::path post, ui::Cell<Outcome> status, ui::Cell<bool> posting) {
  auto sending = social::post(network, std::move(accounts), std::move(teaser));
  auto address = co_await sending;
  const std::string name(social::name(network));
  status.set(
      {post, address ? "On " + name + ": " + *address : "Couldn't post on " + name + ": " + address.error().full()});
  posting.set(false);
}

ui::Element card_header(const char* icon_cls, const char* icon, const char* name, bool copied, ui::Prop on_copy) {
  return ui::div({ui::cls("social-card-header")}, ui::span({ui::cls(icon_cls)}, icon), ui::span({}, name),
                 ui::button({ui::cls("btn-copy"), std::move(on_copy)}, copied ? "Copied ✓" : "Copy"));
}

// A post to build the preview of, and the site it belongs to.
struct PreviewRequest {
  state::Post post;
  std::filesystem::path site;
};

// One part of the preview's markup. A part built again unchanged keeps the one shown, so equal parts are most
// often one string.
struct Part {
  std::shared_ptr<const std::string> html;
  bool operator==(const Part& o) const { return html == o.html || (html && o.html && *html == *o.html); }
};

// The preview's markup as last built, for one post.
struct Built {
  std::filesystem::path path;
  std::vector<Part> parts;
  // The same markup built again (a key that leaves the rendered post as it was) renders nothing again.
  bool operator==(const Built&) const = default;
};

// Cuts the markup into parts, taking over the parts of the build before that came out the same.
Built build_preview(const PreviewRequest& r, const Built& before) {
  Built out{r.post.path, {}};
  auto parts = preview_parts(preview_html(r.post, r.site, state::ProjectConfig::load(r.site)));
  out.parts.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (before.path == out.path && i < before.parts.size() && *before.parts[i].html == parts[i])
      out.parts.push_back(before.parts[i]);
    else out.parts.push_back(Part{std::make_shared<const std::string>(std::move(parts[i]))});
  }
  return out;
}

// Which post the parts shown are of, and how many there are: the content renders again only when these change,
// and a part's own change renders that part alone.
struct Shape {
  std::filesystem::path path;
  size_t parts = 0;
  bool operator==(const Shape&) const = default;
};
Shape shape_of(const Built& b) { return {b.path, b.parts.size()}; }

struct PartProps {
  ui::Cell<Built> built;
  size_t index = 0;
  bool operator==(const PartProps&) const = default;
};
ui::Element PreviewPart(ui::Scope& s, const PartProps& p) {
  auto part_of = [index = p.index](const Built& b) { return index < b.parts.size() ? b.parts[index] : Part{}; };
  auto mine = s.cell_with([&] { return part_of(p.built.peek()); });
  s.effect([built = p.built, mine, part_of] { mine.set(part_of(built.get())); });
  const Part& part = mine.get();
  return part.html ? ui::raw_html(*part.html) : ui::Element();
}

// The rendered post on its own: it follows the markup built for the post shown, which the rest of the panel leaves.
struct ContentProps {
  ui::Cell<Built> built;
  std::filesystem::path post;
  bool operator==(const ContentProps&) const = default;
};
ui::Element PreviewContent(ui::Scope& s, const ContentProps& p) {
  auto shape = s.cell_with([&] { return shape_of(p.built.peek()); });
  s.effect([built = p.built, shape] { shape.set(shape_of(built.get())); });
  const Shape& shown = shape.get();
  std::vector<ui::Element> parts;
  if (shown.path == p.post) {
    parts.reserve(shown.parts);
    for (size_t i = 0; i < shown.parts; ++i) parts.push_back(ui::component(PreviewPart, PartProps{p.built, i}));
  }
  return ui::div({ui::cls("preview-content blog-content")}, std::move(parts));
}

}  // namespace

std::string preview_html(const state::Post& post, const std::filesystem::path& site,
                         const state::ProjectConfig& settings) {
  // Relative links lead where they would from the published post.
  std::string address = state::ProjectConfig::address(settings, post.lang, post.name, post.text);
  if (!address.starts_with("http")) address = settings.site_url;
  std::string html = sanitize_post_html(md_to_html(post.text), address);
  if (site.empty()) return html;
  auto [images_dir, prefix] = state::ProjectConfig::images(settings, site);
  return rewrite_images(html, post.path, site, images_dir, prefix);
}

std::vector<std::string> preview_parts(std::string_view html, size_t most) {
  static constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                               "input", "link", "meta", "source", "track", "wbr"};
  std::vector<std::string_view> pieces;
  size_t start = 0, depth = 0;
  bool opened = false;  // whether the piece begun at `start` holds an element yet
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const size_t end = html.find('>', at);
    if (end == std::string_view::npos) break;
    if (html[at + 1] == '/') {
      if (depth > 0) --depth;
    } else {
      size_t name_end = at + 1;
      while (name_end < end && std::isalnum(static_cast<unsigned char>(html[name_end]))) ++name_end;
      const std::string_view name = html.substr(at + 1, name_end - at - 1);
      if (depth == 0) {
        if (opened) {
          pieces.push_back(html.substr(start, at - start));
          start = at;
        }
        opened = true;
      }
      if (std::find(std::begin(kVoid), std::end(kVoid), name) == std::end(kVoid)) ++depth;
    }
    at = end;
  }
  if (start < html.size()) pieces.push_back(html.substr(start));

  const size_t together = most == 0 ? pieces.size() : (pieces.size() + most - 1) / most;
  std::vector<std::string> parts;
  parts.reserve(together == 0 ? 0 : (pieces.size() + together - 1) / together);
  for (size_t i = 0; i < pieces.size(); i += together) {
    std::string part;
    for (size_t j = i; j < std::min(pieces.size(), i + together); ++j) part += pieces[j];
    parts.push_back(std::move(part));
  }
  return parts;
}

Compose share(const state::Post& post, const state::ProjectConfig& settings, state::Channel channel) {
  std::string address = state::ProjectConfig::address(settings, post.lang, post.name, post.text);
  std::string link = address.starts_with("http") ? address : std::string();
  std::string text;
  if (channel == state::Channel::Instagram || channel == state::Channel::TikTok) {
    text = post.title + "\n\nLink in bio.";
  } else {
    text = std::string(state::text::trim(post.title + "\n\n" + link));
  }
  return Compose{.channel = channel,
                 .lang = post.lang,
                 .topic = post.title,
                 .angle = std::string(state::text::trim(post.description)),
                 .link = std::move(link),
                 .text = std::move(text)};
}

ui::Element PreviewPanel(ui::Scope& s, const PreviewPanelProps& p) {
  auto copied = s.cell(std::string());
  auto status = s.cell(Outcome{});
  auto posting = s.cell(false);
  auto spawner = s.spawner();
  auto* services = &s.services();
  // The rendered post comes from the pool: a long post's markup takes longer to build than a key to type.
  auto built = s.cell(Built{});
  auto builds = s.cell_with([built] {
                   // The build before, for its parts: builds run one at a time, each after the one before.
                   auto last = std::make_shared<Built>();
                   return ui::NewestJob<PreviewRequest, Built>::make(
                       [last](PreviewRequest r) {
                         *last = build_preview(r, *last);
                         return *last;
                       },
                       [built](Built b) { built.set(std::move(b)); },
                       // A long post's markup takes the page longer to put in than a key takes to type.
                       [pause = editor::TypingPause()](const PreviewRequest& r) mutable {
                         return pause(r.post.path, r.post.text.size());
                       });
                 }).peek();
  s.effect([selected = p.selected, config = p.config, builds, spawner] {
    const auto& sel = selected.get();
    const auto& app = config.get();
    if (!sel) return;
    builds->ask(spawner, PreviewRequest{*sel, app.project_path.value_or("")});
  });

  // The rest of the panel shows the post's other parts: the live copy of each key typed leaves it as it is.
  auto head = s.cell_with([sel = p.selected] { return state::posts::without_text(sel.peek()); });
  s.effect([sel = p.selected, head] { head.set(state::posts::without_text(sel.get())); });

  const auto& sel = head.get();
  if (!sel) {
    return ui::div(
        {ui::cls("panel panel-right blog-preview-panel")},
        ui::div({ui::cls("preview-empty")}, ui::p({}, "Select a post or generate a new one to preview it here.")));
  }
  const state::Post& post = *sel;
  const auto& config = p.config.get();
  const std::filesystem::path site = config.project_path.value_or("");
  const auto settings = state::ProjectConfig::load(site);

  std::vector<ui::Element> shares;
  for (state::Channel channel : state::ProjectConfig::networks(settings)) {
    const std::string label(channel.label());
    shares.push_back(ui::button({ui::cls("btn-copy"), ui::title("Write a " + label + " post about this one"),
                                 ui::on_click([selected = p.selected, site, channel, tab = p.tab, compose = p.compose] {
                                   // The post as it is now, its text included.
                                   const auto& now = selected.peek();
                                   if (!now) return;
                                   compose.set(share(*now, state::ProjectConfig::load(site), channel));
                                   tab.set(ContentMode::social(channel));
                                 })},
                                "Share on " + label + "…"));
  }

  ui::Element teasers;
  if (post.social) {
    const auto& social = *post.social;
    const std::string& was_copied = copied.get();
    auto copy = [services, copied, status, path = post.path](const std::string& text, const char* which) {
      return ui::on_click([services, copied, status, path, text, which] {
        // The mark shows only once the clipboard holds the text.
        if (auto written = services->write_clipboard(text); !written) {
          copied.set("");
          status.set({path, "Couldn't copy: " + written.error().full()});
          return;
        }
        copied.set(which);
      });
    };
    std::vector<ui::Element> direct;
    const bool busy = posting.get();
    for (social::Network network : direct_networks(config.crosspost)) {
      const std::string name(social::name(network));
      direct.push_back(ui::button(
          {ui::cls("btn-copy"), ui::flag("disabled", busy), ui::title("Post this teaser on " + name + " now"),
           ui::on_click([network, teaser = social.twitter, accounts = config.crosspost, path = post.path, status,
                         posting, spawner, name] {
             posting.set(true);
             status.set({path, "Posting on " + name + "…"});
             spawner.spawn([=] { return post_teaser(network, accounts, teaser, path, status, posting); });
           })},
          "Post on " + name));
    }
    // An outcome belongs to the post it was posted from.
    const Outcome& outcome = status.get();
    const bool show_status = !outcome.text.empty() && outcome.post == post.path;
    teasers = ui::div({ui::cls("social-section")}, ui::h3({ui::cls("social-heading")}, "Teasers"),
                      ui::div({ui::cls("social-card")},
                              card_header("social-icon", "in", "LinkedIn", was_copied == "linkedin",
                                          copy(social.linkedin, "linkedin")),
                              ui::p({ui::cls("social-card-body")}, social.linkedin)),
                      ui::div({ui::cls("social-card")},
                              card_header("social-icon social-icon-x", "𝕏", "X / Twitter", was_copied == "twitter",
                                          copy(social.twitter, "twitter")),
                              ui::p({ui::cls("social-card-body")}, social.twitter),
                              direct.empty() ? ui::Element() : ui::div({ui::cls("social-share")}, std::move(direct)),
                              show_status ? ui::p({ui::cls("status-msg")}, outcome.text) : ui::Element()));
  }

  return ui::div(
      {ui::cls("panel panel-right blog-preview-panel")},
      ui::div({ui::cls("preview-meta")}, ui::span({ui::cls("preview-lang-badge")}, upper(post.lang)),
              ui::span({ui::cls("preview-date")}, post.date),
              ui::span({ui::cls(post.status == "published" ? "status-badge published" : "status-badge draft")},
                       post.status)),
      ui::div({ui::cls("share-row")}, std::move(shares)), std::move(teasers),
      ui::component(PreviewContent, ContentProps{built, post.path}));
}

}  // namespace quillary::screens::panels
