// The post tools that only read: list_posts, get_post and post_now.
#include <algorithm>
#include <string>
#include <vector>

#include "checks/checks.hpp"
#include "frontmatter/frontmatter.hpp"
#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "mcp/args.hpp"
#include "mcp/posts.hpp"
#include "platform/fs.hpp"
#include "platform/rt/pool.hpp"
#include "state/trust.hpp"
#include "state/posts.hpp"
#include "state/limits.hpp"

namespace quillary::mcp::posts {

namespace {

using platform::fail;

// Reads a count from the arguments. Zero is kept; a negative number, a fraction, text or null
// gives the fallback, so a limit of -3 becomes 10 in list_posts.
std::size_t count_or(const Json& v, std::size_t fallback) {
  if (v.is_number_unsigned()) return v.get<std::size_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::size_t>(v.get<std::int64_t>());
  return fallback;
}

// The page of published rows and the number of published posts.
std::pair<Json, std::size_t> published_page(const state::ProjectPosts& all, const std::string& lang, PostKind kind,
                                            std::size_t offset, std::size_t limit) {
  Json rows = Json::array();
  // Makes rows for one page but returns the size of the whole list. With 25 posts, offset 20 and
  // limit 10 it makes rows 20 to 24 and returns 25. The test is i - offset < limit because offset
  // + limit could overflow for a huge limit; i starts at offset, so the difference can't wrap.
  auto take = [&](const auto& list, auto row_of) {
    for (std::size_t i = offset; i < list.size() && i - offset < limit; ++i) {
      Json row = row_of(list[i]);
      // The page leaves descriptions out to keep the answer short; the queue's rows keep theirs.
      row.erase("description");
      rows.push_back(std::move(row));
    }
    return list.size();
  };
  // A language without a shelf isn't an error: it gives no rows and a total of 0.
  std::size_t total = 0;
  if (kind) {
    if (const auto* shelf = all.social_shelf(*kind, lang)) total = take(shelf->published, social_row);
  } else if (const auto* shelf = all.blog_shelf(lang)) {
    total = take(shelf->published, post_row);
  }
  return {std::move(rows), total};
}

// Rejects what would lead away from the post's folder once joined to it: a path with a slash, the
// folder itself or its parent.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

}  // namespace quillary::mcp::posts

namespace quillary::mcp {

std::vector<Json> rows_of(const state::ProjectPosts& posts, std::string_view lang, PostKind kind, bool published) {
  std::vector<Json> rows;
  if (kind) {
    if (const auto* shelf = posts.social_shelf(*kind, lang))
      for (const auto& p : published ? shelf->published : shelf->unpublished) rows.push_back(social_row(p));
  } else if (const auto* shelf = posts.blog_shelf(lang)) {
    // Word counts of whole posts add up on a large queue: rows are made on the pool.
    const auto& list = published ? shelf->published : shelf->unpublished;
    // The rows are sized beforehand so that each worker writes only to its own indexes: no lock is
    // needed and shelf order is kept.
    rows.resize(list.size());
    platform::rt::parallel_for(list.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) rows[i] = post_row(list[i]);
    });
  }
  return rows;
}

// Loads the site's posts on every call; a caller that needs several languages or sides should load
// once and use rows_of.
std::vector<Json> posts_in(const stdfs::path& site, std::string_view lang, PostKind kind, bool published) {
  return rows_of(state::posts::load_posts(site), lang, kind, published);
}

}  // namespace quillary::mcp

namespace quillary::mcp::posts {

std::string compose_url(state::Channel channel) {
  switch (channel) {
    case state::Channel::LinkedIn: return "https://www.linkedin.com/feed/?shareActive=true";
    case state::Channel::X: return "https://x.com/compose/post";
    case state::Channel::Instagram: return "https://www.instagram.com/";
    case state::Channel::TikTok: return "https://www.tiktok.com/tiktokstudio/upload";
  }
  // For a channel value outside the cases above.
  return "";
}

// Counted in code points where post_now compares a text with it.
std::size_t char_limit(state::Channel channel) {
  switch (channel) {
    case state::Channel::LinkedIn: return 3000;
    case state::Channel::X: return 280;
    case state::Channel::Instagram: return 2200;
    case state::Channel::TikTok: return 4000;
  }
  // A channel value outside the cases gets 0, which makes any text that isn't empty count as too
  // long.
  return 0;
}

// Lists the posts of one kind by language, with the queue in full and the published side a page at
// a time. The site is loaded once, the page's blog posts are read whole, and the rows are then
// made from that one load.
Outcome list_posts(const Json& args) {
  auto site = project_path(args);
  if (!site) return std::move(site).error();
  auto settings = state::ProjectConfig::load(*site);
  auto k = kind(args);
  if (!k) return std::move(k).error();
  std::vector<std::string> langs;
  // A lang that isn't a string is treated as absent, and all the site's languages are listed.
  if (arg(args, "lang").is_string()) {
    auto lang = language(args, settings);
    if (!lang) return std::move(lang).error();
    langs.push_back(*lang);
  } else {
    langs = state::ProjectConfig::languages(settings);
  }
  // Each word switches off the other side; "all" and a where that isn't a string leave both on.
  bool queue = true, shown = true;
  if (const Json& w = arg(args, "where"); w.is_string()) {
    const auto& where = w.get_ref<const std::string&>();
    if (where == "queue") shown = false;
    else if (where == "published") queue = false;
    else if (where != "all") return fail("where is queue, published or all, not " + where);
  }
  // Both apply to each language on its own, and to published posts only.
  std::size_t limit = count_or(arg(args, "limit"), 10);
  std::size_t offset = count_or(arg(args, "offset"), 0);

  // One read serves every language and side: the answer is the same as reading per
  // language, and a large site is read once. Blog drafts are read whole, published posts
  // for their heads; only the page of published rows shown reads its text back, for its
  // word count.
  auto all = state::posts::load_posts(*site, *k ? state::posts::Contents::whole : state::posts::Contents::drafts);
  // Network posts were loaded whole above, so only published blog posts need their text read. This
  // must come before the rows are made, since those hold the word count.
  if (!*k && shown) {
    // These point into all, so its shelves must not grow or move until the reading is done.
    std::vector<state::Post*> shown_rows;
    for (const auto& lang : langs) {
      auto it = all.blog_shelves.find(lang);
      if (it == all.blog_shelves.end()) continue;
      for (std::size_t i = offset; i < it->second.published.size() && i - offset < limit; ++i)
        shown_rows.push_back(&it->second.published[i]);
    }
    // Each post once: two threads never fill the same one.
    std::sort(shown_rows.begin(), shown_rows.end());
    // The same language listed twice would give the same pointers twice. Sorting by address only
    // brings equals together for unique; the order of the answer comes from the shelves.
    shown_rows.erase(std::unique(shown_rows.begin(), shown_rows.end()), shown_rows.end());
    platform::rt::parallel_for(shown_rows.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) state::posts::read_whole(*shown_rows[i]);
    });
  }
  Json by_lang = Json::object();
  for (const auto& lang : langs) {
    Json entry = Json::object();
    if (queue) {
      Json rows = Json::array();
      for (auto& row : rows_of(all, lang, *k, false)) rows.push_back(std::move(row));
      entry["queue"] = std::move(rows);
    }
    if (shown) {
      // Rows only for the page: a large blog has thousands of published posts.
      auto [shelf, total] = published_page(all, lang, *k, offset, limit);
      // With 25 posts, offset 10 and 10 rows shown, 5 are left and the hint says to pass offset
      // 20. The comparison comes first because the numbers are unsigned: with 5 posts and offset 8
      // the subtraction would wrap to a huge count. It also has to run before shelf is moved into
      // the entry.
      std::size_t after = total > offset + shelf.size() ? total - offset - shelf.size() : 0;
      entry["published_total"] = total;
      if (after > 0)
        entry["published_older"] = std::to_string(after) + " more; pass offset " + std::to_string(offset + limit);
      entry["published"] = std::move(shelf);
    }
    by_lang[lang] = std::move(entry);
  }
  // The rows are finished and hold their own values, so the loaded posts can go. Freeing a large
  // site takes time, and the pool does it while the answer is returned; all must not be used after
  // this.
  for (auto& [lang, shelf] : all.blog_shelves) {
    platform::rt::release_items_on_pool(std::move(shelf.published));
    platform::rt::release_items_on_pool(std::move(shelf.unpublished));
  }
  platform::rt::release_on_pool(std::move(all));
  Json out = Json::object();
  out["kind"] = std::string(kind_key(*k));
  out["posts"] = std::move(by_lang);
  return out;
}

// Answers with one post in full: its text, front matter, stored teasers and, for a blog post, the
// findings of its checks.
Outcome get_post(const Json& args) {
  auto asked = post_args(args);
  if (!asked) return std::move(asked).error();
  const stdfs::path& site = asked->site;
  const state::ProjectConfig& settings = asked->settings;
  const std::string& lang = asked->lang;
  const std::string& name = asked->name;
  auto k = kind(args);
  if (!k) return std::move(k).error();
  auto side = published(args);
  if (!side) return std::move(side).error();

  stdfs::path dir = folder(site, settings, lang, *k, *side);
  stdfs::path path = dir / name;
  // An unfit name and a file that can't be read give the same sentence, with the plain joined path
  // in it.
  auto no_post = [&] { return fail("no post " + name + " there (" + path.string() + ")"); };
  auto safe = named_inside(site, dir, name);
  if (!safe) return no_post();
  // A link out of the site is followed only where the user allowed it in the window.
  if (auto out = state::trust::outside(site, *safe)) return fail(out->message());
  auto text = state::posts::read_post_file(site, *safe);
  if (!text) return no_post();

  Json social = nullptr;
  // Teasers sit beside the post, hello.social.json for hello.md. Having none is normal, so a
  // missing or unparsable file leaves social null and the call still succeeds.
  stdfs::path companion = *safe;
  companion.replace_extension("social.json");
  if (auto bytes = platform::fs::read_regular_text(companion, state::kPostFileCap)) {
    if (auto teasers = state::parse_social_posts(*bytes))
      social = Json::object({{"linkedin", teasers->linkedin}, {"twitter", teasers->twitter}});
  }

  Json front = Json::object();
  for (const auto& [key, value] : frontmatter::fields(*text)) front[key] = value;

  // Stays an empty list for network posts, which aren't checked here, and when find_post returns
  // nothing.
  Json checks = Json::array();
  if (!*k) {
    // Only this post is read, the way the whole site's load has it.
    if (auto found = state::posts::find_post(site, lang, *safe)) checks = check_rows(*found, site, settings);
  }

  Json out = Json::object();
  out["checks"] = std::move(checks);
  out["content"] = *text;
  out["front_matter"] = std::move(front);
  out["path"] = safe->string();
  out["social"] = std::move(social);
  out["words"] = words(*text);
  return out;
}

// Prepares a queued network post for the user to put up by hand: the text, the media paths, the
// page to write it on and what still stands in the way. It changes nothing. Problems with media or
// length are listed in missing rather than returned as errors, so the assistant sees them
// together.
Outcome post_now(const Json& args) {
  auto asked = post_args(args);
  if (!asked) return std::move(asked).error();
  const stdfs::path& site = asked->site;
  const std::string& lang = asked->lang;
  const std::string& name = asked->name;
  auto k = kind(args);
  if (!k) return std::move(k).error();
  if (!*k) return fail("kind is the network: linkedin, x, instagram or tiktok");
  state::Channel channel = **k;
  const std::string label(channel.label());

  // post points into this load, so all has to live until the answer is built.
  auto all = state::posts::load_posts(site);
  const state::SocialPost* post = nullptr;
  if (const auto* shelf = all.social_shelf(channel, lang))
    for (const auto& p : shelf->unpublished)
      if (p.name == name) {
        post = &p;
        break;
      }
  if (!post) return fail("no queued " + label + " draft " + name + " in " + lang);

  // The trimmed text is both what is counted and what is returned, so blanks at the ends don't use
  // up the limit.
  std::string body(platform::text::trim_unicode(post->body));
  Json media = Json::array();
  Json missing = Json::array();
  for (const auto& m : post->media) {
    // Names come from the file's front matter: only a plain name beside the post is a
    // file of the post; anything else is reported rather than followed.
    if (!plain_name(m)) {
      missing.push_back(m + " is not the name of a file beside the post");
      continue;
    }
    stdfs::path p = post->path.parent_path() / m;
    // A file that has gone is still listed under media; the entry in missing is what tells the
    // caller about it.
    media.push_back(p.string());
    std::error_code ec;
    // The error_code form doesn't throw, so a path that can't be examined counts as gone.
    if (!stdfs::is_regular_file(p, ec)) missing.push_back(p.string() + " isn't there any more");
  }
  // Asks whether the post names any media at all; names that are unfit or gone were reported in
  // the loop.
  if ((channel == state::Channel::Instagram || channel == state::Channel::TikTok) && post->media.empty())
    missing.push_back(label + " needs a photo or a video: attach one with update_post first");
  // A text exactly at the limit passes: 280 characters on X are fine, 281 are reported.
  if (platform::text::count_code_points(body) > char_limit(channel))
    missing.push_back("the text is longer than the " + std::to_string(char_limit(channel)) + " characters " + label +
                      " takes");

  Json out = Json::object();
  out["after"] = "Once it is up: publish_post with kind, filename and the post's url.";
  out["compose_url"] = compose_url(channel);
  out["media"] = std::move(media);
  out["missing"] = std::move(missing);
  out["network"] = label;
  out["planned"] = post->publish_at ? Json(*post->publish_at) : Json(nullptr);
  out["text"] = body;
  return out;
}

}  // namespace quillary::mcp::posts

namespace quillary::mcp {

// Keeps the order in which the checks report; a post without findings gives an empty list, not
// null.
Json check_rows(const state::Post& post, const stdfs::path& site, const state::ProjectConfig& settings) {
  Json rows = Json::array();
  for (const auto& issue : checks::check(post, site, settings))
    rows.push_back(Json::object({{"level", std::string(checks::level_name(issue.level))}, {"message", issue.message}}));
  return rows;
}

}  // namespace quillary::mcp
