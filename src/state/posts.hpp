// A site's posts and social posts, read fresh from disk on every call.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan.hpp"
#include "plan/when.hpp"
#include "platform/result.hpp"
#include "repurpose/origin.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/post_path.hpp"

namespace quillary::state {

namespace stdfs = std::filesystem;

// The short companion texts of a blog post, in the file beside it ("hello.social.json").
struct SocialPosts {
  std::string linkedin;
  std::string twitter;  // the post for X

  bool operator==(const SocialPosts&) const = default;
};

// Reads the companion form: an object with the texts "linkedin" and "twitter", or an
// array of exactly two texts. Errors: "missing field `linkedin`", "duplicate field
// `twitter`", "invalid type: ..., expected struct SocialPosts".
platform::Result<SocialPosts> parse_social_posts(std::string_view text);

struct Post {
  PostPath path;
  std::string name;  // relative to its folder, "/"-joined (my-post/index.md)
  std::string title;
  std::string description;
  std::string date;  // front-matter "date" as written
  std::optional<plan::When> when;
  std::string lang;
  std::string status;  // "draft", "published" or the front-matter status text
  std::vector<std::string> tags;
  std::string text;  // the whole file
  std::optional<SocialPosts> social;
  plan::Stage stage;
  std::optional<std::string> publish_at;
  std::string head_error;  // why the front matter doesn't read ("line N: …"); empty when it reads

  bool is_draft() const { return status == "draft"; }
  // The text after the front matter (the whole text when it has none), a view into `text`.
  std::string_view body() const;
  bool operator==(const Post&) const = default;
};

struct SocialPost {
  Channel channel = Channel::LinkedIn;
  stdfs::path path;
  std::string name;  // file name with extension
  std::string topic;
  std::string lang;
  std::string status;
  std::string date;
  std::optional<plan::When> when;
  std::optional<std::string> publish_at;
  std::string body;
  std::vector<std::string> media;
  std::optional<repurpose::Origin> origin;
  std::optional<std::string> url;

  bool operator==(const SocialPost&) const = default;
};

template <class P>
struct Shelf {
  std::vector<P> unpublished;
  std::vector<P> published;

  bool operator==(const Shelf&) const = default;
};

struct ProjectPosts {
  std::vector<std::string> languages;
  std::map<std::string, Shelf<Post>> blog_shelves;
  std::map<Channel, std::map<std::string, Shelf<SocialPost>>> social_shelves;

  bool operator==(const ProjectPosts&) const = default;

  // Copies of one shelf; empty when absent.
  static Shelf<Post> blog(const ProjectPosts& posts, std::string_view lang);
  static Shelf<SocialPost> social(const ProjectPosts& posts, Channel channel, std::string_view lang);
  // The same without copying.
  const Shelf<Post>* blog_shelf(std::string_view lang) const;
  const Shelf<SocialPost>* social_shelf(Channel channel, std::string_view lang) const;
  // The blog post of `lang` stored at exactly `path`; null when there is none.
  const Post* blog_post(std::string_view lang, const stdfs::path& path) const;
};

// How many posts each shelf of `posts::load_posts(site)` holds.
struct ShelfCounts {
  std::size_t unpublished = 0;
  std::size_t published = 0;
  bool operator==(const ShelfCounts&) const = default;
};

struct ProjectCounts {
  std::vector<std::string> languages;
  std::map<std::string, ShelfCounts> blog;
  std::map<Channel, std::map<std::string, ShelfCounts>> social;
  bool operator==(const ProjectCounts&) const = default;
};

namespace posts {

// A post without its text, for what shows only its other parts.
Post without_text(const Post& post);
std::optional<Post> without_text(const std::optional<Post>& post);

// What a load keeps of each file. With `heads` the same posts come back in the same order,
// but `Post::text` and `SocialPost::body` stay empty: for callers that need
// only the front matter of a large site. With `drafts` the unpublished blog posts keep their
// texts and everything else is read as with `heads`.
enum class Contents { whole, heads, drafts };

// Settings, plan, blog posts and social posts of a site; never fails. Files are read in
// parallel on the worker pool.
ProjectPosts load_posts(const stdfs::path& site, Contents contents = Contents::whole);
// The sizes of `load_posts(site)`'s shelves, counted without keeping the posts.
ProjectCounts count_posts(const stdfs::path& site);
// How read_posts reads a folder's posts.
struct ReadPosts {
  bool from_queue = false;              // the drafts folder: a post without a status is a draft
  bool flag_mode = false;               // the site marks drafts with `draft: true`, not with a status
  Contents contents = Contents::whole;  // `drafts`: the texts of the posts read as drafts only
};
// The posts of one folder, sorted (undated first, then date text descending, then name).
std::vector<Post> read_posts(const stdfs::path& folder, std::string_view lang, ReadPosts how = {});
// The social posts directly in one folder, sorted by their time, latest first.
std::vector<SocialPost> read_social_posts(const stdfs::path& folder, Channel channel, std::string_view lang,
                                          Contents contents = Contents::whole);
// The blog post of `lang` at `path`, exactly as `load_posts(site, contents)` has it in that
// language's shelves (drafts first); none where the load has none. Reads only that post.
std::optional<Post> find_post(const stdfs::path& site, std::string_view lang, const stdfs::path& path,
                              Contents contents = Contents::whole);
// The first unpublished blog post of `lang` named `name`, exactly as `load_posts(site, contents)` has
// it; none where the load has none. Reads only that post unless several files go by the name.
std::optional<Post> find_draft(const stdfs::path& site, std::string_view lang, std::string_view name,
                               Contents contents = Contents::whole);
// Fills `text` of a post loaded with `Contents::heads` from its file; false when
// the file can no longer be read as text.
bool read_whole(Post& post);
// The post file `path` of `site` as UTF-8 text, read at the end of the confined walk from the site: a link
// on the way, the file itself included, is followed only where it stays in the site or leads where the user
// allowed ("{path} leads outside the site" otherwise). Other errors as read_regular_text() names them.
platform::Result<std::string> read_post_file(const stdfs::path& site, const stdfs::path& path);

}  // namespace posts
}  // namespace quillary::state
