/*
 * Looks up a tool by its name and runs it, and holds two tools that may wait on the language
 * model: queue_post, which files a new blog draft, and set_social, which stores the LinkedIn and X
 * teasers of an existing post. Both read and check the arguments first and return at the first
 * error, so a bad argument costs no model call and writes nothing. Text then comes from the
 * arguments or from the gateway, and goes to disk through api::queue. queue_post saves the draft
 * before it deals with teasers, because both the address and the stored teasers need the draft's
 * path.
 */
#include "mcp/dispatch.hpp"

#include <string_view>

#include "api/queue.hpp"
#include "frontmatter/frontmatter.hpp"
#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "mcp/args.hpp"
#include "mcp/gateway.hpp"
#include "mcp/posts.hpp"
#include "mcp/tools.hpp"
#include "platform/fs.hpp"
#include "state/trust.hpp"

namespace quillary::mcp {

using platform::fail;
using platform::rt::Task;

// g++ 12 destroys temporaries of a co_await expression twice, so every task here
// is made first and awaited as a named value.
Task<Outcome> run(std::string name, Json args) {
  // The name must be known before args is moved into the tool; an unknown name returns here and
  // runs nothing.
  const tools::Tool* tool = tools::find(name);
  if (!tool) co_return fail("no tool " + name);
  auto running = tool->run(std::move(args));
  Outcome outcome = co_await std::move(running);
  co_return outcome;
}

namespace posts {

namespace {

Json teaser_json(const state::SocialPosts& s) {
  return Json::object({{"linkedin", s.linkedin}, {"twitter", s.twitter}});
}

// arg gives null for an absent member, so a missing member and one that isn't a string both become
// empty text instead of an error.
std::string member_text(const Json& object, const char* key) {
  const Json& v = arg(object, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

Task<Outcome> queue_post(Json args) {
  auto site = project_path(args);
  if (!site) co_return std::move(site).error();
  auto settings = state::ProjectConfig::load(*site);
  auto lang = language(args, settings);
  if (!lang) co_return std::move(lang).error();
  auto title = text(args, "title");
  if (!title) co_return std::move(title).error();
  auto summary = text(args, "summary");
  if (!summary) co_return std::move(summary).error();

  // A body of nothing but blanks counts as not given. A body with text wins over generate: the
  // model is asked only when the trimmed body is empty and generate is true.
  std::string body = trimmed(args, "body");
  if (body.empty()) {
    if (!flag(args, "generate")) co_return fail("give body, or generate: true to have Quillary's model write it");
    auto writing = gateway::post_body(settings, *lang, *title, *summary);
    auto written = co_await std::move(writing);
    if (!written) co_return std::move(written).error();
    body = std::move(*written);
  }

  // From here on the draft exists on disk. Later failures therefore carry its path in the error,
  // rather than reading as if nothing had happened.
  auto saved = api::queue::save_to_queue(*site, *title, *summary, *lang, body, settings);
  if (!saved) co_return std::move(saved).error();
  const std::string path = *saved;

  std::optional<state::SocialPosts> teasers;
  // Teasers in the call win over generate_social. With {"linkedin": "Hi"} the twitter teaser
  // becomes empty text; with neither social nor generate_social nothing is stored and the answer's
  // social is null.
  const Json& social = arg(args, "social");
  if (social.is_object()) {
    teasers = state::SocialPosts{member_text(social, "linkedin"), member_text(social, "twitter")};
  } else if (flag(args, "generate_social")) {
    // The address is worked out from the saved file, so this can't move above save_to_queue.
    std::string url = post_url(*site, settings, *lang, path);
    auto writing = gateway::teasers(*title, *summary, *lang, url);
    auto written = co_await std::move(writing);
    // The draft stays queued: say so, so a retry does not queue it twice.
    if (!written)
      co_return std::move(written).error().context("the draft " + path +
                                                   " was queued, but its teasers weren't written");
    teasers = std::move(*written);
  }
  if (teasers) {
    auto stored = api::queue::save_social(*site, path, *teasers);
    if (!stored)
      co_return std::move(stored).error().context("the draft " + path + " was queued, but its teasers weren't written");
  }

  Json out = Json::object();
  out["queued"] = path;
  out["social"] = teasers ? teaser_json(*teasers) : Json(nullptr);
  out["words"] = words(body);
  co_return out;
}

// Stores the teasers of a blog post, queued or published, and answers with both as stored. The
// post has to exist already; the teasers come from the model, or from the stored pair with the
// call's changes laid over it.
Task<Outcome> set_social(Json args) {
  auto asked = post_args(args);
  if (!asked) co_return std::move(asked).error();
  const stdfs::path& site = asked->site;
  const state::ProjectConfig& settings = asked->settings;
  const std::string& lang = asked->lang;
  const std::string& name = asked->name;
  auto side = published(args);
  if (!side) co_return std::move(side).error();

  stdfs::path dir = folder(site, settings, lang, PostKind{}, *side);
  // This joined path serves the error text. The file that is read and written is the one
  // named_inside returns, which replaces it below.
  stdfs::path path = dir / name;
  auto found = named_inside(site, dir, name);
  std::error_code ec;
  if (!found || !stdfs::is_regular_file(*found, ec))
    co_return fail("no post " + name + " there (" + path.string() + ")");
  path = *found;
  // A link out of the site is followed only where the user allowed it in the window.
  if (auto out = state::trust::outside(site, path)) co_return fail(out->message());

  state::SocialPosts teasers;
  if (flag(args, "generate")) {
    auto bytes = api::queue::read_post(site, path);
    // A post that can't be read gives no fields, so title and summary fall back to empty text and
    // the model is still asked.
    auto fields = frontmatter::fields(bytes ? *bytes : std::string());
    std::string url = post_url(site, settings, lang, path);
    std::string title = frontmatter::text(fields, "title").value_or("");
    std::string summary = frontmatter::text(fields, "description").value_or("");
    auto writing = gateway::teasers(title, summary, lang, url);
    auto written = co_await std::move(writing);
    if (!written) co_return std::move(written).error();
    teasers = std::move(*written);
  } else {
    stdfs::path companion = path;
    // The teasers live beside the post: hello.md has hello.social.json. The stored pair is loaded
    // first so that a call naming one network keeps the other's teaser; no file, or one that
    // doesn't parse, starts from two empty texts.
    companion.replace_extension("social.json");
    if (auto bytes = platform::fs::read_regular_text(companion, state::kPostFileCap))
      if (auto stored = state::parse_social_posts(*bytes)) teasers = *stored;
    // An empty string counts as given and clears the teaser; an absent member leaves the stored
    // one.
    if (const Json& v = arg(args, "linkedin"); v.is_string()) teasers.linkedin = v.get<std::string>();
    if (const Json& v = arg(args, "twitter"); v.is_string()) teasers.twitter = v.get<std::string>();
  }
  // Counted in code points, not bytes, so an accented letter stored as one code point counts once.
  // 280 passes and 281 is refused, for generated teasers too, before anything is written.
  std::size_t x_chars = platform::text::count_code_points(teasers.twitter);
  if (x_chars > 280) co_return fail("the X teaser is " + std::to_string(x_chars) + " characters; X takes 280");
  auto stored = api::queue::save_social(site, path, teasers);
  if (!stored) co_return std::move(stored).error();
  Json out = Json::object();
  out["post"] = path.string();
  out["social"] = teaser_json(teasers);
  co_return out;
}

}  // namespace posts
}  // namespace quillary::mcp
