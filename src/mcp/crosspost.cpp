// The cross-post tool: a published blog post sent to a blog platform.
#include <string>

#include "crosspost/article.hpp"
#include "crosspost/flow.hpp"
#include "crosspost/target.hpp"
#include "frontmatter/frontmatter.hpp"
#include "mcp/args.hpp"
#include "mcp/dispatch.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"
#include "state/trust.hpp"

namespace quillary::mcp::posts {

using platform::fail;
using platform::rt::Task;

Task<Outcome> crosspost(Json args) {
  auto asked = post_args(args);
  if (!asked) co_return std::move(asked).error();
  const stdfs::path& site = asked->site;
  const state::ProjectConfig& settings = asked->settings;
  const std::string& lang = asked->lang;
  const std::string& name = asked->name;
  auto target_text = text(args, "target");
  if (!target_text) co_return std::move(target_text).error();
  auto target = quillary::crosspost::target_from_key(*target_text);
  if (!target) co_return fail("target is devto, hashnode, wordpress or ghost, not " + *target_text);

  stdfs::path blog_dir = state::ProjectConfig::resolve_paths(settings, site, lang).second;
  auto path = named_inside(site, blog_dir, name);
  if (!path) co_return fail("no published post " + name + " in " + lang);
  // A link out of the site is followed only where the user allowed it in the window.
  if (auto out = state::trust::outside(site, *path)) co_return fail(out->message());
  auto file = state::posts::read_post_file(site, *path);
  if (!file) co_return fail("no published post " + name + " in " + lang);
  auto draft = frontmatter::flag(frontmatter::fields(*file), "draft");
  if (draft && *draft) co_return fail(name + " is a draft; publish it first");

  std::string canonical = state::ProjectConfig::address(settings, lang, name, *file);
  auto article = quillary::crosspost::Article::of(*file, settings.site_url, canonical);
  auto accounts = state::AppConfig::load().crosspost;
  // The task is made first and then awaited: g++ 12 destroys temporaries of a
  // co_await expression twice.
  auto sending = quillary::crosspost::crosspost(accounts, site, lang, name, *target, article);
  auto copy = co_await std::move(sending);
  if (!copy) co_return std::move(copy).error();

  Json out = Json::object();
  out["as_draft"] = accounts.as_draft;
  out["canonical_url"] = article.canonical_url;
  out["target"] = quillary::crosspost::label(*target);
  out["url"] = copy->url;
  co_return out;
}

}  // namespace quillary::mcp::posts
