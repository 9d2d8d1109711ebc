// The shared vocabulary of the assistant tools: argument readers that give a value
// or an error text for the assistant, the site's folders and files a call names,
// and the rows in which tools describe posts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/when.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::mcp {

namespace stdfs = std::filesystem;
using Json = platform::json::Json;
using platform::Result;

// Blog is no network.
using PostKind = std::optional<state::Channel>;

// A member of the arguments; null when absent or when the arguments are no object.
const Json& arg(const Json& args, std::string_view key);
// The member when it is JSON true.
bool flag(const Json& args, std::string_view key);
// The member as text when it is one, trimmed; empty otherwise.
std::string trimmed(const Json& args, std::string_view key);

Result<stdfs::path> project_path(const Json& args);
Result<PostKind> kind(const Json& args);
Result<std::string> text(const Json& args, std::string_view key);
Result<std::string> filename(const Json& args);
Result<std::string> language(const Json& args, const state::ProjectConfig& settings);
Result<std::optional<plan::When>> when(const Json& args, std::string_view key);
Result<std::optional<std::vector<std::string>>> media(const Json& args);
Result<bool> published(const Json& args);

// What the tools about one post read first, in this order: the site, its settings,
// the language and the file name.
struct PostArgs {
  stdfs::path site;
  state::ProjectConfig settings;
  std::string lang;
  std::string name;
};
Result<PostArgs> post_args(const Json& args);

// "blog" or the network's key.
std::string_view kind_key(PostKind kind);

stdfs::path folder(const stdfs::path& site, const state::ProjectConfig& settings, std::string_view lang, PostKind kind,
                   bool published);
// The folder joined with a post's file name, when the result stays inside the folder
// once symbolic links are resolved; none when it would lead out of it.
std::optional<stdfs::path> inside(const stdfs::path& folder, std::string_view name);
// The same, but the file or its bundle folder may also be a link that leads out of the site: for callers that
// read and write it at the end of the site's confined walk, which follows such a link only where the user
// allowed it. Names with "..", "." or a root are never taken.
std::optional<stdfs::path> named_inside(const stdfs::path& site, const stdfs::path& folder, std::string_view name);
// The unpublished post `name` of the language's drafts folder; a link out of the site on the way that the user
// hasn't allowed is refused with the sentence that says where it leads.
Result<stdfs::path> draft_path(const stdfs::path& site, const state::ProjectConfig& settings, std::string_view lang,
                               PostKind kind, std::string_view name);

// From the start of the text through the closing delimiter line, without line
// breaks at its end; none without front matter.
std::optional<std::string> split_front_matter(std::string_view text);
std::size_t words(std::string_view text);
std::size_t characters(std::string_view text);

Json post_row(const state::Post& post);
Json social_row(const state::SocialPost& post);
// The rows of one shelf side, in shelf order.
std::vector<Json> rows_of(const state::ProjectPosts& posts, std::string_view lang, PostKind kind, bool published);
// The same over a fresh read of the site.
std::vector<Json> posts_in(const stdfs::path& site, std::string_view lang, PostKind kind, bool published);
// `limit` rows after the first `offset`, each without its description.
Json page(const std::vector<Json>& rows, std::size_t offset, std::size_t limit);

// The pre-publication findings of a blog post as rows of level and message.
Json check_rows(const state::Post& post, const stdfs::path& site, const state::ProjectConfig& settings);

// Whether the name is a bundle's index file: "index." ... ".md" or ".mdx".
bool is_bundle_index(std::string_view name);

}  // namespace quillary::mcp
