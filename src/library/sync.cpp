/*
 * Mirrors one site's posts into the shared library and keeps other apps' links to them current.
 * sync walks the languages with their blog and social shelves, storing items while it fills a Run
 * with ids to keep, labels, moves and recording uses. Only after the whole walk does it remove
 * stale items, record the uses and repair links, because those steps need the facts of the entire
 * site. attached works on its own, for the media of one social draft.
 */
#include "library/sync.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <kestrum/library/ops.hpp>
#include <kestrum/library/store.hpp>

#include "frontmatter/frontmatter.hpp"
#include "platform/dates.hpp"
#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "state/names.hpp"

namespace quillary::library {

namespace lib = ::kestrum::library;
using lib::Item;
using lib::Kind;
using lib::Role;
using lib::Status;

namespace {

// The leading part must stay the same as the prefix sync gives lib::retain, or stale items would
// no longer match it. For site /s, a blog post a.md in en becomes quillary:/s::blog::en::a.md.
std::string item_id(const std::string& site, std::string_view list, std::string_view lang, std::string_view name) {
  return "quillary:" + site + "::" + std::string(list) + "::" + std::string(lang) + "::" + std::string(name);
}

// The post's time: its planned time while unpublished, its own date once published.
template <class P>
std::optional<plan::When> time_of(const P& post, bool published) {
  if (published) return post.when;
  if (!post.publish_at) return std::nullopt;
  return plan::When::parse(*post.publish_at);
}

// Published posts older than a year leave the library.
bool too_old(const std::optional<plan::When>& when, const platform::dates::Date& cutoff) {
  // A published post without a date counts as old too; one dated exactly on the cutoff day stays.
  return !when || when->day() < cutoff;
}

// What one walk over the posts gathers for the steps after it. labels also covers published posts
// too old to keep an item, so links to them can still be matched.
struct Run {
  std::set<std::string> keep;
  std::map<std::string, std::pair<std::string, Status>> labels;  // by component_key of the post path
  std::map<std::string, stdfs::path> moved;                      // queue path key -> published path
  std::vector<std::tuple<stdfs::path, lib::Link, Status>> uses;
};

// Adjusts one link that an item of another app holds; false when it goes.
bool follow(lib::Link& link, Status& running, const Run& run, const stdfs::path& site) {
  if (link.app != kApp) return true;
  stdfs::path target(link.target);
  // The redirect comes before the label lookup, so a link to a post that has left the queue picks
  // up the published label and status.
  if (auto to = run.moved.find(lib::component_key(target)); to != run.moved.end()) {
    target = to->second;
    link.target = lib::lossy_utf8(target.native());
  }
  if (auto label = run.labels.find(lib::component_key(target)); label != run.labels.end()) {
    link.label = label->second.first;
    running = std::max(running, label->second.second);
    return true;
  }
  // A target inside this site that matches no post is kept only while its file exists; an error
  // while checking counts as missing. Targets elsewhere are left alone, since this run has no
  // facts about them.
  if (lib::starts_with_components(target, site)) {
    std::error_code ec;
    return stdfs::exists(target, ec);
  }
  return true;
}

void follow_links(const Run& run, const stdfs::path& site) {
  for (const Item& loaded : lib::load_all()) {
    if (loaded.app == kApp) continue;
    bool ours = std::any_of(loaded.links.begin(), loaded.links.end(), [](const lib::Link& l) { return l.app == kApp; });
    if (!ours) continue;
    Item item = loaded;
    // Starts at the item's own status, and follow only raises it, so links can advance an item but
    // never set it back.
    Status running = item.status;
    std::vector<lib::Link> links;
    std::set<std::string> our_targets;
    for (lib::Link link : item.links) {
      if (!follow(link, running, run, site)) continue;
      // A link redirected from a queue path can meet the link already recorded
      // under the published path; one link per target is kept.
      if (link.app == kApp && !our_targets.insert(link.target).second) continue;
      links.push_back(std::move(link));
    }
    item.links = std::move(links);
    if (running > item.status) {
      item.status = running;
      item.manual = false;
      item.date = lib::today();
    }
    // Comparing with the loaded copy avoids saving items that did not change.
    if (item != loaded) (void)lib::save(item);
  }
}

}  // namespace

std::string label_of(std::optional<state::Channel> channel, std::string_view topic, bool published) {
  std::string head;
  if (!channel) head = published ? "Blog post" : "Blog draft";
  else head = std::string(channel->label()) + (published ? " post" : " draft");
  return head + ": " + std::string(topic);
}

std::string date_of(const std::optional<plan::When>& when) {
  if (!when) return "";
  if (when->is_date()) return platform::dates::format(when->day(), "%Y-%m-%d");
  return platform::dates::format(when->start(), "%Y-%m-%dT%H:%M");
}

std::vector<Item> calendar_media(const std::vector<Item>& items) {
  std::vector<Item> out;
  for (const Item& item : items)
    if (item.app != kApp && !item.day().empty()) out.push_back(item);
  return out;
}

Item blog_item(const std::string& site, const state::ProjectConfig& settings, const state::Post& post, bool published) {
  Item item = Item::make(std::string(kApp), item_id(site, "blog", post.lang, post.name), Kind::Blog, post.title,
                         published ? Status::Published : Status::Queued)
                  .with_file(post.path, Role::Text);
  item.tags = post.tags;
  item.date = date_of(time_of(post, published));
  item.open = lib::lossy_utf8(post.path.native());
  if (published) {
    std::string url = state::ProjectConfig::post_url_of(settings, post.lang, post.name);
    // The built address is used only if it passes this check; otherwise item.url keeps what
    // Item::make gave it.
    if (state::is_post_url(url)) item.url = std::move(url);
  }
  return item;
}

Item social_item(const std::string& site, const state::SocialPost& post, bool published) {
  Item item = Item::make(std::string(kApp), item_id(site, post.channel.key(), post.lang, post.name), Kind::Social,
                         post.topic, published ? Status::Posted : Status::Queued)
                  .with_file(post.path, Role::Text);
  item.network = std::string(post.channel.key());
  for (const std::string& name : post.media) {
    // Media names are joined to the post's own folder. The kind is worked out before the move
    // below takes the path out of file.
    stdfs::path file = post.path.parent_path() / name;
    auto kind = Kind::of(file);
    Role role = kind == Kind::Video ? Role::Video : kind == Kind::Image ? Role::Image : Role::Other;
    item.files.push_back({std::move(file), role});
  }
  item.date = date_of(time_of(post, published));
  item.open = lib::lossy_utf8(post.path.native());
  if (published) item.url = post.url;
  return item;
}

void sync(const std::string& site, const state::ProjectPosts& posts) {
  // An exception during the walk skips lib::retain, so a half-filled keep set never causes
  // removals.
  try {
    const stdfs::path site_path(site);
    const state::ProjectConfig settings = state::ProjectConfig::load(site_path);
    // The offset is 365 days of 86400 seconds, so on 2027-03-10 the cutoff is 2026-03-10.
    const auto cutoff = platform::dates::now_local().add_seconds(-31536000).date;
    Run run;

    for (const std::string& lang : posts.languages) {
      if (const auto* shelf = posts.blog_shelf(lang)) {
        for (bool published : {false, true}) {
          for (const state::Post& post : published ? shelf->published : shelf->unpublished) {
            Item item = blog_item(site, settings, post, published);
            // Recorded before the age check, so links to a post older than the cutoff still get a
            // fresh label.
            run.labels.insert_or_assign(lib::component_key(post.path),
                                        std::pair{label_of(std::nullopt, post.title, published), item.status});
            if (published && too_old(post.when, cutoff)) continue;
            run.keep.insert(item.id);
            (void)lib::upsert(std::move(item));
          }
        }
      }
      for (state::Channel channel : state::kChannels) {
        const auto* shelf = posts.social_shelf(channel, lang);
        if (!shelf) continue;
        const stdfs::path queue = state::ProjectConfig::resolve_social_paths(settings, site_path, channel, lang).first;
        for (bool published : {false, true}) {
          for (const state::SocialPost& post : published ? shelf->published : shelf->unpublished) {
            Item item = social_item(site, post, published);
            std::string label = label_of(channel, post.topic, published);
            run.labels.insert_or_assign(lib::component_key(post.path), std::pair{label, item.status});
            // Keyed by the path the post would have in the queue under the same name, which is
            // where a link made before publishing would point.
            if (published) run.moved[lib::component_key(queue / post.name)] = post.path;
            // Uses are gathered before the age check, so a post too old for an item of its own
            // still counts as a use of its recording.
            if (post.origin)
              run.uses.emplace_back(stdfs::path(post.origin->repurposed_from),
                                    lib::Link{std::string(kApp), label, lib::lossy_utf8(post.path.native())},
                                    item.status);
            if (published && too_old(post.when, cutoff)) continue;
            run.keep.insert(item.id);
            (void)lib::upsert(std::move(item));
          }
        }
      }
    }

    (void)lib::retain(kApp, "quillary:" + site + "::", run.keep);
    // Done before follow_links loads the items, so that last pass runs over them with the uses
    // already recorded.
    for (const auto& [recording, link, status] : run.uses) (void)lib::used(recording, link, status);
    follow_links(run, site_path);
  } catch (...) {
    // Runs on the pool with nobody to tell; what was written stays.
  }
}

void attached(const stdfs::path& post, state::Channel channel, const std::vector<stdfs::path>& media) {
  try {
    std::string topic;
    if (auto text = platform::fs::read_regular(post, state::kPostFileCap)) {
      auto value = frontmatter::text(frontmatter::fields(*text), "topic");
      if (value && !value->empty()) topic = *value;
    }
    // If the file can't be read, or has no topic or an empty one, the label falls back to the file
    // name's stem.
    if (topic.empty()) topic = lib::lossy_utf8(lib::stem(post).value_or(""));
    const std::string label = label_of(channel, topic, false);
    const lib::Link link{std::string(kApp), label, lib::lossy_utf8(post.native())};
    for (const stdfs::path& file : media) {
      if (lib::same_components(file.parent_path(), post.parent_path())) continue;
      (void)lib::used(file, link, Status::Queued);
    }
  } catch (...) {
  }
}

}  // namespace quillary::library
