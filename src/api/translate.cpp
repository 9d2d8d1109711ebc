/*
 * Turns a post into a draft in another language. It works out the translation's file name, stops
 * if that name is in use, and asks the model for the body and the title in two parallel calls. The
 * replies are then put into a copy of the original, so its front matter carries over. No file or
 * folder is created until both replies have arrived and the title reply has parsed as JSON, and
 * the name is guarded again at that point because the calls take time.
 */
#include "api/translate.hpp"

#include <system_error>

#include "api/generate.hpp"
#include "api/queue.hpp"
#include "api/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "platform/rt/spawn.hpp"
#include "state/config.hpp"
#include "state/names.hpp"

namespace quillary::api::files {

using frontmatter::Field;
using platform::Error;
using platform::Result;
namespace stdfs = std::filesystem;

namespace {

Error already_has(std::string_view target, std::string_view name) {
  return Error(state::language_name(target) + " already has " + std::string(name));
}

bool occupied(const stdfs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still occupies the
  // name.
  return stdfs::exists(stdfs::symlink_status(path, ec));
}

}  // namespace

Result<platform::json::Json> read_title_reply(std::string_view reply) {
  // The fence with "json" is dropped before the bare one; the other way round, the word "json"
  // would stay in front of the object and the parse would fail.
  constexpr std::string_view fence = "```";
  std::string_view s = text::trim(reply);
  while (s.starts_with("```json")) s.remove_prefix(7);
  while (s.starts_with(fence)) s.remove_prefix(3);
  while (s.ends_with(fence)) s.remove_suffix(3);
  s = text::trim(s);
  auto parsed = platform::json::parse(s);
  if (!parsed) return std::move(parsed).error().context("the model's title and description weren't JSON");
  return std::move(parsed->value);
}

platform::rt::Task<Result<stdfs::path>> translate_post(stdfs::path site, Source post, std::string target,
                                                       state::LlmProvider provider, std::string key) {
  auto settings = state::ProjectConfig::load(site);
  // The file is read afresh so that edits saved since the editor loaded it are translated too.
  std::string original = queue::read_post(site, post.path).value_or(post.text);
  auto [queue, blog] = state::ProjectConfig::resolve_paths(settings, site, target);
  std::string name = state::ProjectConfig::counterpart(settings, post.lang, post.name, target);
  // Checked before the model is asked, so a name already in use costs no calls. The blog folder
  // counts as well as the queue.
  if (occupied(queue / name) || occupied(blog / name)) co_return already_has(target, name);

  auto fields = frontmatter::fields(original);
  // The key is taken from the original because the translated description has to go back under the
  // same one, for example "summary".
  std::string description_key = queue::description_key(original);
  std::string title = frontmatter::text(fields, "title").value_or("");
  std::string description = frontmatter::text(fields, description_key).value_or("");
  std::string body(frontmatter::body(original));

  std::string from = state::language_name(post.lang);
  std::string into = state::language_name(target);
  std::string system = "You translate blog posts from " + from + " into " + into + ", as a native " + into +
                       " writer would put them: natural, not word for word, with the same tone, structure and "
                       "markdown. Keep code, commands, URLs, image paths and product names as they are. " +
                       settings.system_prompt;
  std::string body_prompt = "Translate this markdown into " + into + ". Output ONLY the translated markdown.\n\n" +
                            body;
  std::string title_prompt = "Translate this blog post's title and description into " + into +
                             ". Reply with ONLY a JSON object (no markdown fences): {\"title\": \"...\", "
                             "\"description\": \"...\"}\n\nTitle: " +
                             title + "\nDescription: " + description;

  // Both requests at once; the body's failure is the one reported first.
  auto body_call = platform::rt::spawn(generate::call(provider, key, system, std::move(body_prompt)));
  auto title_call = platform::rt::spawn(generate::call(provider, key, system, std::move(title_prompt)));
  // Both replies are awaited before either is judged, so a failed body doesn't return while the
  // title call is still running.
  auto body_reply = co_await std::move(body_call);
  auto title_reply = co_await std::move(title_call);
  if (!body_reply) co_return std::move(body_reply).error();
  if (!title_reply) co_return std::move(title_reply).error();
  auto translated = read_title_reply(*title_reply);
  if (!translated) co_return std::move(translated).error();

  auto parts = frontmatter::split(original);
  // The post's own front matter format wins; the project's setting is used only when the post has
  // no front matter to split off.
  auto syntax = parts ? parts->format : settings.front_matter;
  std::string out = original;
  auto set = [&](std::string_view key_name, Field value) {
    out = frontmatter::edit(out, key_name, std::move(value), syntax);
  };
  const auto& json = *translated;
  // A reply that is JSON but lacks a usable title or description is no error: the original wording
  // stays in the draft.
  if (json.is_object()) {
    if (auto it = json.find("title"); it != json.end() && it->is_string()) set("title", Field::Text{*it});
    // The description is written only where the original has that key, so a post without one
    // doesn't gain one.
    if (auto it = json.find("description"); it != json.end() && it->is_string() && fields.contains(description_key))
      set(description_key, Field::Text{*it});
  }
  for (std::string_view lang_key : {"lang", "locale", "language"})
    if (fields.contains(lang_key)) set(lang_key, Field::Text{target});
  set("date", Field::Text{queue::today_like(frontmatter::text(fields, "date").value_or(""))});
  if (settings.drafts == state::Drafts::flag) {
    set("draft", Field::Bool{true});
  } else {
    set("status", Field::Text{"draft"});
  }
  out = frontmatter::with_body(out, *body_reply);

  // The slow calls gave another writer time: create the file only if it is still free.
  stdfs::path path = queue / name;
  // Only the blog folder needs asking again here; the queue name is settled by create_new below,
  // which leaves no gap between looking and creating.
  if (occupied(blog / name)) co_return already_has(target, name);
  std::error_code ec;
  // The name may hold subfolders, so the folder made is the file's own parent and not just the
  // queue.
  stdfs::create_directories(path.parent_path(), ec);
  if (ec) co_return Error(text::lossy(path.parent_path()) + ": " + ec.message());
  bool taken = false;
  if (auto created = platform::fs::create_new(path, out, &taken); !created) {
    // A name lost to another writer gets the same message as the early check; other failures keep
    // their own error.
    if (taken) co_return already_has(target, name);
    co_return std::move(created).error();
  }
  co_return path;
}

}  // namespace quillary::api::files
