/*
 * Resolves the site from the call's arguments, then merges three sources into one JSON object: the
 * site's own config, a count of its posts, and the app-wide config that holds the provider region
 * and the list of known sites. An unresolved site ends the call early with its error; past that
 * point the code here returns no other error, and gaps show up as zeros, nulls or defaults. Nested
 * objects and arrays are built first and then moved into the answer, so each is complete before it
 * is attached.
 */
#include "mcp/project.hpp"

#include <string>

#include "kestrum/region.hpp"
#include "mcp/args.hpp"
#include "state/app_config.hpp"
#include "state/names.hpp"
#include "state/posts.hpp"

namespace quillary::mcp {

namespace {

// The gateway region's label; "tovu", the gateway's name, for a region it doesn't know.
std::string mode_label(std::string_view region) {
  auto found = ::kestrum::region::find(region);
  return found ? std::string(found->label) : std::string("tovu");
}

}  // namespace

// The returned pointers are string literals, so callers may keep them without copying. The switch
// has no default, which lets a compiler that checks enum switches point at a newly added preset; a
// value outside the list gives an empty string.
const char* framework_label(state::Preset preset) {
  switch (preset) {
    case state::Preset::quillary: return "Quillary folders";
    case state::Preset::hugo: return "Hugo";
    case state::Preset::jekyll: return "Jekyll";
    case state::Preset::astro: return "Astro";
    case state::Preset::eleventy: return "Eleventy";
    case state::Preset::zola: return "Zola";
    case state::Preset::docusaurus: return "Docusaurus";
    case state::Preset::next: return "Next.js";
    case state::Preset::generic: return "Markdown folder";
  }
  return "";
}

::kestrum::mcp::Outcome project_info(const Json& args) {
  auto site = project_path(args);
  if (!site) return std::move(site).error();
  auto settings = state::ProjectConfig::load(*site);
  auto all = state::posts::count_posts(*site);

  Json langs = Json::object();
  for (const auto& lang : all.languages) {
    Json counts = Json::object();
    // A language with no blog entry still gets a row, with zeros.
    auto blog = all.blog.find(lang);
    counts["drafts"] = blog == all.blog.end() ? 0 : blog->second.unpublished;
    counts["published"] = blog == all.blog.end() ? 0 : blog->second.published;
    for (state::Channel channel : state::kChannels) {
      // Declared inside the loop so one channel's counts can't carry over to the next; it keeps
      // its initial values when the channel or the language has no entry.
      state::ShelfCounts social;
      if (auto c = all.social.find(channel); c != all.social.end())
        if (auto it = c->second.find(lang); it != c->second.end()) social = it->second;
      // The key becomes a prefix, so the channel x gives x_drafts and x_published next to the
      // blog's plain drafts and published.
      const std::string key(channel.key());
      counts[key + "_drafts"] = social.unpublished;
      counts[key + "_published"] = social.published;
    }
    langs[lang] = std::move(counts);
  }

  auto config = state::AppConfig::load();
  Json others = Json::array();
  // Kept as text because the list of known sites is matched against it below, which leaves this
  // site out of its own other_sites.
  const std::string here = site->string();
  for (const auto& other : state::AppConfig::sites(config)) {
    if (other == here) continue;
    others.push_back(Json::object({{"project", other}, {"site_name", state::site_label(other)}}));
  }

  Json networks = Json::array();
  for (state::Channel channel : state::ProjectConfig::networks(settings)) networks.push_back(channel.key());
  Json tags = Json::array();
  for (const auto& t : settings.default_tags) tags.push_back(t);

  Json out = Json::object();
  out["author"] = settings.author;
  out["blog"] = settings.blog;
  out["default_tags"] = std::move(tags);
  // Null rather than a missing key when no preset is set, so the answer has the same shape for
  // every site.
  out["framework"] = settings.preset ? Json(framework_label(*settings.preset)) : Json(nullptr);
  out["languages"] = std::move(langs);
  out["mode"] = mode_label(config.provider.region);
  out["networks"] = std::move(networks);
  out["other_sites"] = std::move(others);
  out["project"] = here;
  out["publish_command"] = settings.publish_command;
  out["site_name"] = settings.site_name;
  out["site_url"] = settings.site_url;
  out["social_teasers"] = settings.social_enabled;
  out["title_heading"] = settings.title_heading;
  out["writing_brief"] = settings.system_prompt;
  return out;
}

}  // namespace quillary::mcp
