/*
 * Turns the JSON arguments of tool calls into checked values, locates drafts on disk and shapes
 * posts into JSON rows. Argument readers go through arg, so a missing key and an explicit null
 * look the same to them. Bad input comes back as a Result error with a message for the caller.
 * post_args combines the site, its settings, the language and the file name, while draft_path uses
 * folder and named_inside to find a draft before reading its front matter.
 */
#include "mcp/args.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <memory>
#include <system_error>

#include "frontmatter/frontmatter.hpp"
#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "platform/fs.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"
#include "state/trust.hpp"

namespace quillary::mcp {

namespace text_ = ::kestrum::mcp::text;
using platform::fail;

namespace {

// The static null gives arg something to return by reference when there is no such key.
const Json& null_json() {
  static const Json null;
  return null;
}

bool is_folder(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

bool is_file(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

Json strings(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& s : items) out.push_back(s);
  return out;
}

Json optional_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

Json time_of(const std::optional<plan::When>& when) {
  if (!when || !when->has_time()) return nullptr;
  return platform::dates::format(when->start(), "%H:%M");
}

}  // namespace

const Json& arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return null_json();
  auto it = args.find(key);
  return it == args.end() ? null_json() : *it;
}

// Only a JSON true counts: the string "true" and the number 1 both read as false.
bool flag(const Json& args, std::string_view key) {
  const Json& v = arg(args, key);
  return v.is_boolean() && v.get<bool>();
}

// A value of another type gives the same empty string as a missing one, so callers can't tell them
// apart.
std::string trimmed(const Json& args, std::string_view key) {
  const Json& v = arg(args, key);
  return v.is_string() ? std::string(platform::text::trim_unicode(v.get_ref<const std::string&>())) : std::string();
}

// The project argument wins; without one, the path in the app config is used. Both go through the
// same check, so a relative path or a deleted folder fails either way.
Result<stdfs::path> project_path(const Json& args) {
  std::string candidate = trimmed(args, "project");
  if (candidate.empty()) {
    auto config = state::AppConfig::load();
    if (!config.project_path || config.project_path->empty())
      return fail("no site is open in Quillary: pass project, the site's folder");
    candidate = *config.project_path;
  }
  stdfs::path p(candidate);
  if (!p.is_absolute() || !is_folder(p)) return fail(candidate + " is not a folder (an absolute path)");
  return p;
}

// An empty PostKind stands for a blog post and a set one for a social channel. Blog is also the
// result when kind is absent or isn't a string, but an unknown string is an error.
Result<PostKind> kind(const Json& args) {
  const Json& v = arg(args, "kind");
  if (!v.is_string()) return PostKind{};
  const auto& k = v.get_ref<const std::string&>();
  if (k == "blog") return PostKind{};
  if (auto channel = state::Channel::from_key(k)) return PostKind{*channel};
  return fail("kind is blog, linkedin, x, instagram or tiktok, not " + k);
}

Result<std::string> text(const Json& args, std::string_view key) {
  std::string value = trimmed(args, key);
  if (value.empty()) return fail(std::string(key) + " is required");
  return value;
}

// The two tests may share a dot: index.md passes, and so does index.en.md, but indexes.md does
// not.
bool is_bundle_index(std::string_view name) {
  return name.substr(0, 6) == "index." && (name.ends_with(".md") || name.ends_with(".mdx"));
}

// Allows a single file, or one folder holding an index file. Refusing a leading dot in the first
// part also rules out .. as the folder, and a second slash is refused, so a/b/index.md fails.
Result<std::string> filename(const Json& args) {
  auto name = text(args, "filename");
  if (!name) return name;
  const std::string& n = *name;
  auto plain = [](std::string_view part) {
    return !part.empty() && part.front() != '.' && part.find('\\') == std::string_view::npos;
  };
  bool ok = false;
  auto slash = n.find('/');
  if (slash == std::string::npos) {
    ok = plain(n) && (n.ends_with(".md") || n.ends_with(".mdx"));
  } else {
    std::string_view dir(n.data(), slash);
    std::string_view rest = std::string_view(n).substr(slash + 1);
    ok = plain(dir) && rest.find('/') == std::string_view::npos && is_bundle_index(rest);
  }
  if (!ok) return fail(n + " is not a post's file name (like my-post.md, or my-post/index.md for a bundle)");
  return name;
}

// The argument is lowercased but the site's codes are compared as they stand, so EN finds en.
Result<std::string> language(const Json& args, const state::ProjectConfig& settings) {
  auto code = text(args, "lang");
  if (!code) return code;
  std::string wanted = platform::text::lower_unicode(*code);
  auto codes = state::ProjectConfig::languages(settings);
  for (const auto& c : codes)
    if (c == wanted) return wanted;
  return fail("no language " + wanted + " in this site; it has " + join(codes, ", "));
}

// The order matters: settings load from the checked site, and the language is matched against
// those settings. The first failure is returned and later arguments aren't looked at.
Result<PostArgs> post_args(const Json& args) {
  auto site = project_path(args);
  if (!site) return std::move(site).error();
  PostArgs post{*site, state::ProjectConfig::load(*site), {}, {}};
  auto lang = language(args, post.settings);
  if (!lang) return std::move(lang).error();
  post.lang = *lang;
  auto name = filename(args);
  if (!name) return std::move(name).error();
  post.name = *name;
  return post;
}

// The result has two layers: an absent or blank value succeeds with an empty optional, while text
// that doesn't parse is an error.
Result<std::optional<plan::When>> when(const Json& args, std::string_view key) {
  std::string value = trimmed(args, key);
  if (value.empty()) return std::optional<plan::When>{};
  if (auto parsed = plan::When::parse(value)) return std::optional<plan::When>{*parsed};
  return fail(std::string(key) + " is a date like 2026-10-16, or with its local time like 2026-10-16T09:00, not " +
              value);
}

// No media argument gives an empty optional while [] gives an empty list, so callers can tell the
// two apart. One bad entry fails the whole list.
Result<std::optional<std::vector<std::string>>> media(const Json& args) {
  const Json& v = arg(args, "media");
  if (v.is_null()) return std::optional<std::vector<std::string>>{};
  if (!v.is_array()) return fail("media is a list of file paths");
  std::vector<std::string> out;
  for (const auto& entry : v) {
    std::string item = entry.is_string()
                           ? std::string(platform::text::trim_unicode(entry.get_ref<const std::string&>()))
                           : "";
    stdfs::path p(item);
    // A bare name has no slash, so clip.png and /v/clip.png pass but v/clip.png is refused.
    // Whether the file exists isn't checked here.
    bool bare = !item.empty() && item.find('/') == std::string::npos && item != "." && item != "..";
    if (item.empty() || !(p.is_absolute() || bare))
      return fail(text_::quoted(item) + " in media is neither an absolute path nor the name of a file the post has");
    out.push_back(item);
  }
  return std::optional<std::vector<std::string>>{std::move(out)};
}

Result<bool> published(const Json& args) {
  const Json& v = arg(args, "where");
  if (!v.is_string()) return false;
  const auto& w = v.get_ref<const std::string&>();
  if (w == "queue") return false;
  if (w == "published") return true;
  return fail("where is queue or published, not " + w);
}

std::string_view kind_key(PostKind kind) { return kind ? kind->key() : std::string_view("blog"); }

stdfs::path folder(const stdfs::path& site, const state::ProjectConfig& settings, std::string_view lang, PostKind kind,
                   bool published) {
  auto pair = kind ? state::ProjectConfig::resolve_social_paths(settings, site, *kind, lang)
                   : state::ProjectConfig::resolve_paths(settings, site, lang);
  // The pair holds the queue folder first and the published one second.
  return published ? pair.second : pair.first;
}

// Both paths are resolved through links before they are compared, and weakly_canonical accepts a
// tail that doesn't exist. The result is the joined path, not the resolved one.
std::optional<stdfs::path> inside(const stdfs::path& dir, std::string_view name) {
  stdfs::path joined = dir / stdfs::path(std::string(name));
  std::error_code ec;
  stdfs::path base = stdfs::weakly_canonical(dir, ec);
  if (ec) return std::nullopt;
  stdfs::path real = stdfs::weakly_canonical(joined, ec);
  if (ec) return std::nullopt;
  auto rel = platform::fs::inside(base, real);
  if (!rel || *rel == ".") return std::nullopt;  // outside, or the folder itself
  return joined;
}

// Walks the name step by step when its resolved path leaves the folder. If queue/a.md links to a
// file outside the site, the path is still returned and the caller must judge it; if it links to
// another folder of the site, the result is empty.
std::optional<stdfs::path> named_inside(const stdfs::path& site, const stdfs::path& dir, std::string_view name) {
  if (auto found = inside(dir, name)) return found;
  const stdfs::path rel{std::string(name)};
  if (rel.empty() || rel.is_absolute()) return std::nullopt;
  std::error_code ec;
  const stdfs::path real_site = stdfs::weakly_canonical(site, ec);
  if (ec) return std::nullopt;
  const stdfs::path real_dir = stdfs::weakly_canonical(dir, ec);
  if (ec) return std::nullopt;
  // Each step of the name is an entry of the folder, or of a place a link led out of the site to: a link to
  // another folder of the site names another post, and only a link that leads out is the user's to allow.
  stdfs::path at = dir;
  for (const auto& part : rel) {
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    at /= part;
    const stdfs::path real = stdfs::weakly_canonical(at, ec);
    if (ec) return std::nullopt;
    if (!platform::fs::inside(real_site, real)) continue;
    auto in_dir = platform::fs::inside(real_dir, real);
    if (!in_dir || *in_dir == ".") return std::nullopt;
  }
  return dir / rel;
}

Result<stdfs::path> draft_path(const stdfs::path& site, const state::ProjectConfig& settings, std::string_view lang,
                               PostKind kind, std::string_view name) {
  auto missing = [&] { return fail("no draft " + std::string(name) + " in " + std::string(lang)); };
  auto path = named_inside(site, folder(site, settings, lang, kind, false), name);
  if (!path) return missing();
  // Asked before the file is looked at or read, so a path refused here gets its own message
  // instead of the missing-draft one.
  if (auto out = state::trust::outside(site, *path)) return fail(out->message());
  if (!is_file(*path)) return missing();
  // With this setting, lying in the folder doesn't make a blog post a draft: its front matter must
  // set draft to true, and an absent flag counts as no draft.
  if (!kind && settings.drafts == state::Drafts::flag) {
    auto bytes = state::posts::read_post_file(site, *path);
    if (!bytes) return missing();
    auto draft = frontmatter::flag(frontmatter::fields(*bytes), "draft");
    if (!draft || !*draft) return missing();
  }
  return *path;
}

std::optional<std::string> split_front_matter(std::string_view text) {
  auto parts = frontmatter::split(text);
  if (!parts) return std::nullopt;
  // Cutting at the body's offset keeps the delimiter lines in the block. "---\na: 1\n---\nhi" has
  // its body at 13 and gives "---\na: 1\n---".
  std::string_view block = text.substr(0, static_cast<std::size_t>(parts->body.data() - text.data()));
  while (!block.empty() && (block.back() == '\n' || block.back() == '\r')) block.remove_suffix(1);
  return std::string(block);
}

std::size_t words(std::string_view text) { return text_::words(text); }
std::size_t characters(std::string_view text) {
  return platform::text::count_code_points(platform::text::trim_unicode(text));
}

Json post_row(const state::Post& post) {
  Json row = Json::object();
  row["date"] = post.date;
  row["description"] = post.description;
  row["filename"] = post.name;
  row["has_social"] = post.social.has_value();
  row["publish_at"] = optional_text(post.publish_at);
  row["stage"] = post.status == "draft" ? Json(std::string(post.stage.key())) : Json(nullptr);
  row["status"] = post.status;
  row["tags"] = strings(post.tags);
  row["time"] = time_of(post.when);
  row["title"] = post.title;
  row["words"] = words(post.body());
  return row;
}

Json social_row(const state::SocialPost& post) {
  Json row = Json::object();
  row["characters"] = characters(post.body);
  row["date"] = post.date;
  row["filename"] = post.name;
  row["media"] = strings(post.media);
  row["publish_at"] = optional_text(post.publish_at);
  row["status"] = post.status;
  row["time"] = time_of(post.when);
  row["topic"] = post.topic;
  row["words"] = words(post.body);
  return row;
}

Json page(const std::vector<Json>& rows, std::size_t offset, std::size_t limit) {
  Json out = Json::array();
  // Comparing i - offset avoids the sum offset + limit, which could wrap for a very large limit.
  // With 5 rows, offset 3 and limit 10, the rows at 3 and 4 are returned; an offset past the end
  // gives an empty array.
  for (std::size_t i = offset; i < rows.size() && i - offset < limit; ++i) {
    Json row = rows[i];
    // Erases from the copy, so the caller's rows keep their description.
    if (row.is_object()) row.erase("description");
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace quillary::mcp
