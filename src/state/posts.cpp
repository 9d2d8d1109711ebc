#include "state/posts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <tuple>
#include <unordered_set>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "platform/fs_links.hpp"
#include "state/limits.hpp"
#include "platform/json.hpp"
#include "platform/rt/pool.hpp"
#include "state/names.hpp"
#include "state/post_files.hpp"
#include "state/trust.hpp"
#include "state/text.hpp"
#include "platform/owned.hpp"

namespace quillary::state {

namespace json = platform::json;
using platform::Error;
using platform::Result;

Result<SocialPosts> parse_social_posts(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::move(parsed).error();
  for (const auto& pointer : parsed->duplicates)
    if (pointer == "/linkedin" || pointer == "/twitter") return Error("duplicate field `" + pointer.substr(1) + "`");
  const auto& v = parsed->value;
  auto expected = [](const json::Json& got) {
    return Error("invalid type: " + std::string(got.type_name()) + ", expected struct SocialPosts");
  };
  if (v.is_array()) {
    if (v.size() != 2)
      return Error("invalid length " + std::to_string(v.size()) + ", expected struct SocialPosts with 2 elements");
    if (!v[0].is_string()) return expected(v[0]);
    if (!v[1].is_string()) return expected(v[1]);
    return SocialPosts{v[0].get<std::string>(), v[1].get<std::string>()};
  }
  if (!v.is_object()) return expected(v);
  SocialPosts out;
  for (auto [name, field] : {std::pair{"linkedin", &SocialPosts::linkedin}, {"twitter", &SocialPosts::twitter}}) {
    auto it = v.find(name);
    if (it == v.end()) return Error(std::string("missing field `") + name + "`");
    if (!it->is_string()) return Error("invalid type: " + std::string(it->type_name()) + ", expected a string");
    out.*field = it->get<std::string>();
  }
  return out;
}

namespace {

// UTF-8 check that runs over ASCII eight bytes at a time, the usual case for posts.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return platform::fs::is_utf8(s.substr(i));
}

// An open folder, so post files are opened by their short names below it.
class Folder {
 public:
  explicit Folder(const stdfs::path& path)
      : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  // The folder of `site` opened by the confined walk from it; holds nothing when the way leads out unallowed.
  // A post file in it that is a link out of the site is read at the end of the same walk, so only where the
  // user allowed it.
  Folder(const stdfs::path& site, const stdfs::path& path) : path_(path), site_(site) {
    if (auto opened = platform::fs::open_folder_within(site, path)) fd_ = std::move(*opened);
  }

  // The folder's posts, listed through the descriptor the walk opened; none when it holds nothing.
  posts::Listing list() const {
    if (!fd_) return {};
    return site_.empty() ? posts::list_folder(path_) : posts::list_folder(site_, path_, fd_.get());
  }

  // The whole file as UTF-8 text, read straight into its string; none when it cannot be read.
  std::optional<std::string> read_text(const stdfs::path& file) const {
    const auto& full = file.native();
    const auto& base = path_.native();
    bool under = fd_ && full.size() > base.size() + 1 && full.compare(0, base.size(), base) == 0 &&
                 full[base.size()] == '/';
    if (!under && !site_.empty()) return std::nullopt;
    std::string out;
    if (under) {
      if (!read_text_at(full.substr(base.size() + 1), out)) return std::nullopt;
      return out;
    }
    auto bytes = platform::fs::read_regular(file, kPostFileCap);
    if (!bytes) return std::nullopt;
    out = std::move(*bytes);
    if (!valid_utf8(out)) return std::nullopt;
    return out;
  }

  // The file `name` below the folder (a post file, or a bundle's "{bundle}/{index}") as UTF-8 text, into
  // `out`; false when it cannot be read.
  bool read_text_at(const std::string& name, std::string& out) const {
    if (!fd_) return false;
    const auto slash = name.find('/');
    if (slash == std::string::npos) return read_file_at(fd_.get(), name, name, out);
    // The index is opened from the bundle folder's own descriptor, so a bundle swapped for a link since it was
    // listed is followed only as the walk from the site allows.
    const std::string bundle_name = name.substr(0, slash);
    platform::Fd bundle(::openat(fd_.get(), bundle_name.c_str(),
                                 O_RDONLY | O_DIRECTORY | (site_.empty() ? 0 : O_NOFOLLOW) | O_CLOEXEC));
    if (!bundle && !site_.empty() && (errno == ELOOP || errno == ENOTDIR)) {
      if (auto walked = platform::fs::open_folder_within(site_, path_ / bundle_name)) bundle = std::move(*walked);
    }
    if (!bundle) return false;
    return read_file_at(bundle.get(), name.substr(slash + 1), name, out);
  }

  // The descriptor of the open folder; -1 when it did not open.
  int fd() const { return fd_ ? fd_.get() : -1; }

 private:
  // The file `leaf` of the open folder `dir_fd` (which is `name` below this folder) as UTF-8 text, into `out`.
  bool read_file_at(int dir_fd, const std::string& leaf, const std::string& name, std::string& out) const {
    if (platform::fs::read_regular_at_into(dir_fd, leaf.c_str(), kPostFileCap, out)) return valid_utf8(out);
    if (site_.empty() || !leads_out(name)) return false;
    auto bytes = platform::fs::read_within(site_, path_ / name, kPostFileCap);
    if (!bytes) return false;
    out = std::move(*bytes);
    return valid_utf8(out);
  }

  // Whether the entry is a link that leads out of the site; one to another place in the site names another
  // post, and is not read as this one.
  bool leads_out(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::error_code ec;
    const stdfs::path real_site = stdfs::weakly_canonical(site_, ec);
    if (ec) return false;
    const stdfs::path real = stdfs::weakly_canonical(path_ / name, ec);
    return !ec && !platform::fs::inside(real_site, real);
  }

  stdfs::path path_;
  stdfs::path site_;
  platform::Fd fd_;
};

// The companion of the post `name` of the open folder, read from the same descriptors as the post itself.
std::optional<SocialPosts> read_companion(const Folder& open_folder, const std::string& name,
                                          const std::unordered_set<std::string>& top_level) {
  const std::string companion = stdfs::path(name).replace_extension("social.json").native();
  if (companion.find('/') == std::string::npos && !top_level.count(companion)) return std::nullopt;
  std::string content;
  if (!open_folder.read_text_at(companion, content)) return std::nullopt;
  auto parsed = parse_social_posts(content);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// A post's status as read_posts reads it.
std::string status_of(const frontmatter::Fields& fields, bool flag_mode, bool from_queue) {
  auto status = frontmatter::text(fields, "status");
  if (flag_mode)
    return (frontmatter::flag(fields, "draft").value_or(false) || status == "draft") ? "draft" : "published";
  return status ? *status : from_queue ? "draft" : "published";
}

// How the posts of one folder are read.
struct PostReading {
  const stdfs::path& folder;
  std::string_view lang;
  bool from_queue = false;
  bool flag_mode = false;
  const std::unordered_set<std::string>& companions;
  posts::Contents contents = posts::Contents::whole;
};

// The post of the file `content` was read from; `content` is taken for `text` when the
// whole post is kept.
Post post_of(const Folder& open_folder, const PostReading& how, stdfs::path path, std::string name,
             std::string& content) {
  Post p;
  auto fields = frontmatter::fields(content);
  // A head that reads has fields: only a head without any is parsed again for its fault.
  if (fields.empty()) p.head_error = frontmatter::head_error(content).value_or("");
  p.title = frontmatter::text(fields, "title").value_or(posts::slug_of(name));
  auto description = frontmatter::text(fields, "description");
  if (!description) description = frontmatter::text(fields, "summary");
  if (!description) description = frontmatter::text(fields, "excerpt");
  p.description = description.value_or("");
  p.date = frontmatter::text(fields, "date").value_or("");
  p.tags = frontmatter::list(fields, "tags");
  p.status = status_of(fields, how.flag_mode, how.from_queue);
  p.when = plan::When::of_post(fields);
  p.lang = std::string(how.lang);
  p.social = read_companion(open_folder, name, how.companions);
  p.path = std::move(path);
  p.name = std::move(name);
  if (how.contents == posts::Contents::whole || (how.contents == posts::Contents::drafts && p.is_draft())) {
    p.text = std::move(content);
  }
  return p;
}

std::optional<Post> read_post(const Folder& open_folder, const stdfs::path& path, const PostReading& how) {
  auto name = posts::post_name(how.folder, path);
  if (!name) return std::nullopt;
  auto content = open_folder.read_text(path);
  if (!content) return std::nullopt;
  return post_of(open_folder, how, path, std::move(*name), *content);
}

// The post listed as `listed` (relative to the folder).
std::optional<Post> read_listed_post(const Folder& open_folder, const std::string& listed, const PostReading& how) {
  stdfs::path path = how.folder / listed;
  auto name = posts::post_name(how.folder, path);
  if (!name) return std::nullopt;
  if (how.contents != posts::Contents::heads) {
    std::string content;
    if (!open_folder.read_text_at(listed, content)) return std::nullopt;
    return post_of(open_folder, how, std::move(path), std::move(*name), content);
  }
  // Only the head is kept: each thread reads its files into one buffer.
  thread_local std::string buffer;
  bool read = open_folder.read_text_at(listed, buffer);
  std::optional<Post> out;
  if (read) out = post_of(open_folder, how, std::move(path), std::move(*name), buffer);
  if (buffer.capacity() > (std::size_t{1} << 20)) buffer = std::string();
  return out;
}

// Fills `out[i]` from `files[i]` for every i, on the worker pool; entries that cannot be read stay empty.
template <class P, class Read>
void read_all(std::vector<std::optional<P>>& out, const std::vector<stdfs::path>& files, const Read& read) {
  out.resize(files.size());
  platform::rt::parallel_for(files.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out[i] = read(files[i]);
  });
}

bool dated_before(const std::optional<plan::When>& a, const std::optional<plan::When>& b) {
  if (a.has_value() != b.has_value()) return a.has_value();
  if (!a) return false;
  if (a->day() != b->day()) return a->day() > b->day();
  if (a->has_time() != b->has_time()) return a->has_time();
  if (a->has_time()) return a->start() > b->start();
  return false;
}

// The language mark of a post file name (hello.fr.md gives fr) when it is one of `marks`.
std::string file_mark(const stdfs::path& path, const std::vector<std::string>& marks) {
  std::string mark = language_mark(path);
  if (std::find(marks.begin(), marks.end(), mark) == marks.end()) return {};
  return mark;
}

bool plain_entry(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// `folder / rel` (one or two names below it) when post_files(folder) lists that path; none otherwise.
std::optional<stdfs::path> listed_post(const stdfs::path& folder, const std::vector<std::string>& rel) {
  struct stat st {};
  auto followed_type = [&](const stdfs::path& p) { return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0; };
  for (const auto& name : rel)
    if (!plain_entry(name)) return std::nullopt;
  if (rel.size() == 1) {
    stdfs::path path = folder / rel[0];
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (followed_type(path) == S_IFDIR) return std::nullopt;  // a bundle folder, never a post itself
    auto ext = stdfs::path(rel[0]).extension().native();
    if ((ext != ".md" && ext != ".mdx") || text::starts_with(rel[0], "index.") || text::starts_with(rel[0], "_index."))
      return std::nullopt;
    return path;
  }
  if (rel.size() == 2) {
    stdfs::path dir = folder / rel[0];
    if (::lstat(dir.c_str(), &st) != 0 || followed_type(dir) != S_IFDIR) return std::nullopt;
    if (!platform::fs::is_utf8(rel[1]) || !posts::is_bundle_index(rel[1])) return std::nullopt;
    stdfs::path path = dir / rel[1];
    if (followed_type(path) != S_IFREG) return std::nullopt;
    return path;
  }
  return std::nullopt;
}

// The names of `wanted` (lexically normal) below `folder`'s lexically normal form; none when it is not below.
std::optional<std::vector<std::string>> names_below(const stdfs::path& folder, const stdfs::path& wanted) {
  stdfs::path base = folder.lexically_normal();
  std::vector<stdfs::path> parts(base.begin(), base.end());
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  auto it = wanted.begin();
  for (const auto& part : parts) {
    if (it == wanted.end() || *it != part) return std::nullopt;
    ++it;
  }
  std::vector<std::string> rest;
  for (; it != wanted.end(); ++it) rest.push_back(it->native());
  return rest;
}

// The language marks of the site's file names (the "fr" of hello.fr.md).
std::vector<std::string> language_marks(const ProjectConfig& settings) {
  std::vector<std::string> marks;
  if (settings.content_paths)
    for (const auto& [code, paths] : settings.content_paths->langs)
      if (!paths.suffix.empty()) marks.push_back(paths.suffix);
  return marks;
}

// The mark of `lang`'s own file names; empty when it has none.
std::string own_mark(const ProjectConfig& settings, const std::string& lang) {
  if (!settings.content_paths) return {};
  auto it = settings.content_paths->langs.find(lang);
  return it == settings.content_paths->langs.end() ? std::string() : it->second.suffix;
}

// What load_posts reads for one language's blog shelves.
struct BlogSetup {
  stdfs::path queue, blog;
  bool flag_mode = false;
  std::vector<std::string> marks;
  std::string own_suffix;
};

std::optional<BlogSetup> blog_setup(const ProjectConfig& settings, const stdfs::path& site, std::string_view lang) {
  auto langs = ProjectConfig::languages(settings);
  if (std::find(langs.begin(), langs.end(), lang) == langs.end()) return std::nullopt;
  BlogSetup out;
  std::tie(out.queue, out.blog) = ProjectConfig::resolve_paths(settings, site, lang);
  out.flag_mode = settings.drafts == Drafts::flag;
  out.marks = language_marks(settings);
  out.own_suffix = own_mark(settings, std::string(lang));
  return out;
}

// The post at a listed path of `folder`, as read_posts reads it; none when read_posts has none or
// the post belongs to another language.
std::optional<Post> read_listed(const stdfs::path& site, const BlogSetup& setup, const stdfs::path& folder,
                                const stdfs::path& path, std::string_view lang, bool from_queue,
                                posts::Contents contents) {
  // Without draft flags a folder's posts are all drafts or all published.
  if (contents == posts::Contents::drafts && !setup.flag_mode)
    contents = from_queue ? posts::Contents::whole : posts::Contents::heads;
  std::unordered_set<std::string> companions;
  auto companion = path;
  companion.replace_extension("social.json");
  struct stat st {};
  if (::lstat(companion.c_str(), &st) == 0) companions.insert(companion.filename().native());
  Folder open_folder(site, folder);
  auto post = read_post(open_folder, path,
                        {.folder = folder,
                         .lang = lang,
                         .from_queue = from_queue,
                         .flag_mode = setup.flag_mode,
                         .companions = companions,
                         .contents = contents});
  if (post && !setup.marks.empty() && file_mark(post->path, setup.marks) != setup.own_suffix) return std::nullopt;
  return post;
}

void plan_draft(const stdfs::path& site, std::string_view lang, Post& post) {
  auto plan = plan::Plan::load(site);
  auto it = plan.drafts.find(plan::post_key(lang, post.name));
  if (it == plan.drafts.end()) return;
  post.stage = it->second.stage;
  post.publish_at = it->second.publish_at;
}

template <class P>
P copy_or_empty(const P* p) {
  return p ? *p : P{};
}

}  // namespace

std::string_view Post::body() const { return frontmatter::body(text); }

Shelf<Post> ProjectPosts::blog(const ProjectPosts& posts, std::string_view lang) {
  return copy_or_empty(posts.blog_shelf(lang));
}

Shelf<SocialPost> ProjectPosts::social(const ProjectPosts& posts, Channel channel, std::string_view lang) {
  return copy_or_empty(posts.social_shelf(channel, lang));
}

const Shelf<Post>* ProjectPosts::blog_shelf(std::string_view lang) const {
  auto it = blog_shelves.find(std::string(lang));
  return it == blog_shelves.end() ? nullptr : &it->second;
}

const Post* ProjectPosts::blog_post(std::string_view lang, const stdfs::path& path) const {
  const auto* shelf = blog_shelf(lang);
  if (!shelf) return nullptr;
  for (const auto* list : {&shelf->unpublished, &shelf->published})
    for (const auto& post : *list)
      if (post.path == path) return &post;
  return nullptr;
}

const Shelf<SocialPost>* ProjectPosts::social_shelf(Channel channel, std::string_view lang) const {
  auto c = social_shelves.find(channel);
  if (c == social_shelves.end()) return nullptr;
  auto it = c->second.find(std::string(lang));
  return it == c->second.end() ? nullptr : &it->second;
}

namespace posts {

Post without_text(const Post& p) {
  return Post{.path = p.path,
              .name = p.name,
              .title = p.title,
              .description = p.description,
              .date = p.date,
              .when = p.when,
              .lang = p.lang,
              .status = p.status,
              .tags = p.tags,
              .text = {},
              .social = p.social,
              .stage = p.stage,
              .publish_at = p.publish_at,
              .head_error = p.head_error};
}

std::optional<Post> without_text(const std::optional<Post>& post) {
  if (!post) return std::nullopt;
  return without_text(*post);
}

namespace {

// The posts of a folder as read, in no order, and the positions of those read in
// their order: newest date first (undated before all), then by name.
struct ReadFolder {
  std::vector<std::optional<Post>> read;
  std::vector<size_t> order;
};

// With `site`, the folder is listed and opened by the confined walk from it.
ReadFolder read_folder(const stdfs::path& folder, std::string_view lang, ReadPosts how, const stdfs::path& site = {}) {
  ReadFolder out;
  // The folder is opened once, by its walk from the site; the listing and the reading both go through it.
  Folder open_folder = site.empty() ? Folder(folder) : Folder(site, folder);
  auto listing = open_folder.list();
  if (listing.posts.empty()) return out;
  PostReading reading{.folder = folder,
                      .lang = lang,
                      .from_queue = how.from_queue,
                      .flag_mode = how.flag_mode,
                      .companions = listing.companions,
                      .contents = how.contents};
  out.read.resize(listing.posts.size());
  platform::rt::parallel_for(out.read.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out.read[i] = read_listed_post(open_folder, listing.posts[i], reading);
  });
  // Sorted by keys side by side rather than through the scattered posts.
  struct Key {
    std::string_view date, name;
    size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(out.read.size());
  for (size_t i = 0; i < out.read.size(); ++i)
    if (out.read[i]) keys.push_back({out.read[i]->date, out.read[i]->name, i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.date.empty() != b.date.empty()) return a.date.empty();
    if (a.date != b.date) return a.date > b.date;
    return a.name < b.name;
  });
  out.order.reserve(keys.size());
  for (const auto& key : keys) out.order.push_back(key.at);
  return out;
}

// The posts at `positions` of `read`, moved out in parallel: posts are large, and
// each is moved once.
std::vector<Post> gather(std::vector<std::optional<Post>>& read, const std::vector<size_t>& positions) {
  std::vector<Post> out(positions.size());
  platform::rt::parallel_for(positions.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out[i] = std::move(*read[positions[i]]);
  });
  return out;
}

// A folder of a site that marks drafts in their heads, as the shelf of its drafts and
// its published posts.
Shelf<Post> read_flagged_shelf(const stdfs::path& site, const stdfs::path& folder, std::string_view lang,
                               Contents contents) {
  auto folder_read = read_folder(folder, lang, {.flag_mode = true, .contents = contents}, site);
  std::vector<size_t> drafts, published;
  for (size_t i : folder_read.order) (folder_read.read[i]->is_draft() ? drafts : published).push_back(i);
  Shelf<Post> shelf;
  shelf.unpublished = gather(folder_read.read, drafts);
  shelf.published = gather(folder_read.read, published);
  return shelf;
}

// A folder of the site is read only when its way stays in the site or goes where the user allowed.
bool open_way(const stdfs::path& site, const stdfs::path& folder) { return !trust::outside(site, folder); }

// The social post read from the file at `path`, whose text is `content`.
SocialPost social_post_of(const stdfs::path& path, std::string_view content, Channel channel, std::string_view lang,
                          Contents contents) {
  auto fields = frontmatter::fields(content);
  SocialPost p;
  p.channel = channel;
  p.path = path;
  p.name = text::lossy(path.filename());
  p.topic = frontmatter::text(fields, "topic").value_or(p.name);
  p.lang = std::string(lang);
  p.status = frontmatter::text(fields, "status").value_or("draft");
  p.date = frontmatter::text(fields, "date").value_or("");
  p.when = plan::When::of_post(fields);
  if (contents == Contents::whole) p.body = std::string(frontmatter::body(content));
  p.media = frontmatter::list(fields, "media");
  p.origin = repurpose::Origin::of(fields);
  if (auto url = frontmatter::text(fields, "url"); url && is_post_url(*url)) p.url = std::move(*url);
  return p;
}

// The social posts read, sorted by their time, latest first.
std::vector<SocialPost> sorted_social(std::vector<std::optional<SocialPost>>& read) {
  std::vector<SocialPost> out;
  out.reserve(read.size());
  for (auto& post : read)
    if (post) out.push_back(std::move(*post));
  std::stable_sort(out.begin(), out.end(), [](const SocialPost& a, const SocialPost& b) {
    if (dated_before(a.when, b.when)) return true;
    if (dated_before(b.when, a.when)) return false;
    return a.date > b.date;
  });
  return out;
}

// The social posts of a folder of the site, listed and read through the confined walk: a social post file that
// is a link out of the site is read only where the user allowed it.
std::vector<SocialPost> read_site_social_posts(const stdfs::path& site, const stdfs::path& folder, Channel channel,
                                               std::string_view lang, Contents contents) {
  const Folder open_folder(site, folder);
  if (open_folder.fd() < 0) return {};
  std::vector<stdfs::path> files;
  for (const auto& entry : entries_at(open_folder.fd()))
    if (is_social_file_name(entry.name)) files.push_back(folder / entry.name);
  std::vector<std::optional<SocialPost>> read;
  read_all(read, files, [&](const stdfs::path& path) -> std::optional<SocialPost> {
    std::string content;
    if (!open_folder.read_text_at(path.filename().native(), content)) return std::nullopt;
    return social_post_of(path, content, channel, lang, contents);
  });
  return sorted_social(read);
}

// The posts of a folder of the site, listed and read through the confined walk.
std::vector<Post> read_site_posts(const stdfs::path& site, const stdfs::path& folder, std::string_view lang,
                                  ReadPosts how) {
  auto folder_read = read_folder(folder, lang, how, site);
  return gather(folder_read.read, folder_read.order);
}

}  // namespace

std::vector<Post> read_posts(const stdfs::path& folder, std::string_view lang, ReadPosts how) {
  auto folder_read = read_folder(folder, lang, how);
  return gather(folder_read.read, folder_read.order);
}

bool read_whole(Post& post) {
  auto content = platform::fs::read_regular_text(post.path, kPostFileCap);
  if (!content) return false;
  post.text = std::move(*content);
  return true;
}

Result<std::string> read_post_file(const stdfs::path& site, const stdfs::path& path) {
  auto bytes = platform::fs::read_within(site, path, kPostFileCap);
  if (bytes && !valid_utf8(*bytes)) return Error(path.string() + ": stream did not contain valid UTF-8");
  return bytes;
}

std::optional<Post> find_post(const stdfs::path& site, std::string_view lang, const stdfs::path& path,
                              Contents contents) {
  auto settings = ProjectConfig::load(site);
  auto setup = blog_setup(settings, site, lang);
  if (!setup) return std::nullopt;
  stdfs::path wanted = path.lexically_normal();
  auto from = [&](const stdfs::path& folder, bool from_queue) -> std::optional<Post> {
    auto rel = names_below(folder, wanted);
    if (!rel || !open_way(site, folder)) return std::nullopt;
    auto listed = listed_post(folder, *rel);
    if (!listed || !open_way(site, listed->parent_path())) return std::nullopt;
    return read_listed(site, *setup, folder, *listed, lang, from_queue, contents);
  };
  std::optional<Post> found;
  bool draft = true;
  if (setup->flag_mode) {
    found = from(setup->blog, false);
    draft = found && found->is_draft();
  } else if (!(found = from(setup->queue, true))) {
    found = from(setup->blog, false);
    draft = false;
  }
  if (found && draft) plan_draft(site, lang, *found);
  return found;
}

std::optional<Post> find_draft(const stdfs::path& site, std::string_view lang, std::string_view name,
                               Contents contents) {
  auto settings = ProjectConfig::load(site);
  auto setup = blog_setup(settings, site, lang);
  if (!setup) return std::nullopt;
  if (!platform::fs::is_utf8(name)) return std::nullopt;  // names are always text
  const stdfs::path& folder = setup->flag_mode ? setup->blog : setup->queue;
  if (!open_way(site, folder)) return std::nullopt;
  // Names spell a backslash in a file name as "/" and bytes that are not UTF-8 as U+FFFD. Every
  // spelling of the name a listed file may have: one name, or a bundle folder and its index.
  bool lossy = name.find("\xEF\xBF\xBD") != std::string_view::npos;
  std::vector<stdfs::path> matches;
  if (!lossy && name.find('\\') == std::string_view::npos) {
    auto spelled = [](std::string_view part) {
      std::string out(part);
      std::replace(out.begin(), out.end(), '/', '\\');
      return out;
    };
    std::vector<std::vector<std::string>> spellings{{spelled(name)}};
    for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1))
      spellings.push_back({spelled(name.substr(0, slash)), spelled(name.substr(slash + 1))});
    for (const auto& rel : spellings)
      if (auto listed = listed_post(folder, rel); listed && open_way(site, listed->parent_path()))
        matches.push_back(std::move(*listed));
  }
  std::optional<Post> found;
  if (lossy || matches.size() > 1) {
    // Several files go by this name: the load's order decides.
    auto all = load_posts(site, contents);
    if (const auto* shelf = all.blog_shelf(lang))
      for (const auto& p : shelf->unpublished)
        if (p.name == name) return p;
    return std::nullopt;
  }
  if (matches.empty()) return std::nullopt;
  found = read_listed(site, *setup, folder, matches.front(), lang, !setup->flag_mode, contents);
  if (!found || (setup->flag_mode && !found->is_draft())) return std::nullopt;
  plan_draft(site, lang, *found);
  return found;
}

std::vector<SocialPost> read_social_posts(const stdfs::path& folder, Channel channel, std::string_view lang,
                                          Contents contents) {
  std::vector<stdfs::path> files;
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (is_social_file_name(path.filename().native())) files.push_back(path);
  }
  std::vector<std::optional<SocialPost>> read;
  read_all(read, files, [&](const stdfs::path& path) -> std::optional<SocialPost> {
    auto content = platform::fs::read_regular_text(path, kPostFileCap);
    if (!content) return std::nullopt;
    return social_post_of(path, *content, channel, lang, contents);
  });
  return sorted_social(read);
}

ProjectPosts load_posts(const stdfs::path& site, Contents contents) {
  ProjectPosts out;
  auto settings = ProjectConfig::load(site);
  out.languages = ProjectConfig::languages(settings);
  // Social posts keep their texts only in a whole load.
  Contents social_contents = contents == Contents::whole ? Contents::whole : Contents::heads;
  auto marks = language_marks(settings);

  auto read_shelves = [&] {
    for (const auto& lang : out.languages) {
      auto [queue, blog] = ProjectConfig::resolve_paths(settings, site, lang);
      Shelf<Post> shelf;
      bool drafts_only = contents == Contents::drafts;
      // A posts folder whose way leads out unallowed doesn't open, and so lists nothing.
      if (settings.drafts == Drafts::flag) {
        shelf = read_flagged_shelf(site, blog, lang, contents);
      } else {
        shelf.unpublished = read_site_posts(site, queue, lang,
                                            {.from_queue = true, .contents = drafts_only ? Contents::whole : contents});
        shelf.published = read_site_posts(site, blog, lang, {.contents = drafts_only ? Contents::heads : contents});
      }
      if (!marks.empty()) {
        std::string own_suffix = own_mark(settings, lang);
        auto foreign = [&](const Post& p) { return file_mark(p.path, marks) != own_suffix; };
        std::erase_if(shelf.unpublished, foreign);
        std::erase_if(shelf.published, foreign);
      }
      out.blog_shelves[lang] = std::move(shelf);

      for (Channel channel : kChannels) {
        auto [social_queue, published] = ProjectConfig::resolve_social_paths(settings, site, channel, lang);
        Shelf<SocialPost> social;
        if (open_way(site, social_queue))
          social.unpublished = read_site_social_posts(site, social_queue, channel, lang, social_contents);
        if (open_way(site, published))
          social.published = read_site_social_posts(site, published, channel, lang, social_contents);
        out.social_shelves[channel][lang] = std::move(social);
      }
    }
  };
  // The plan is read while the posts are.
  plan::Plan plan;
  platform::rt::parallel_for(2, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i == 0) read_shelves();
      else plan = plan::Plan::load(site);
    }
  });

  for (const auto& lang : out.languages) {
    for (auto& p : out.blog_shelves[lang].unpublished) {
      auto it = plan.drafts.find(plan::post_key(lang, p.name));
      if (it == plan.drafts.end()) continue;
      p.stage = it->second.stage;
      p.publish_at = it->second.publish_at;
    }
    for (Channel channel : kChannels) {
      const auto& planned = plan.social(channel);
      for (auto& p : out.social_shelves[channel][lang].unpublished) {
        auto it = planned.find(plan::post_key(lang, p.name));
        if (it != planned.end()) p.publish_at = it->second.publish_at;
      }
    }
  }
  return out;
}

ProjectCounts count_posts(const stdfs::path& site) {
  ProjectCounts out;
  auto settings = ProjectConfig::load(site);
  out.languages = ProjectConfig::languages(settings);
  auto marks = language_marks(settings);
  bool flag_mode = settings.drafts == Drafts::flag;
  for (const auto& lang : out.languages) {
    auto [queue, blog] = ProjectConfig::resolve_paths(settings, site, lang);
    std::string own_suffix = own_mark(settings, lang);
    // What read_posts would make of each listed file: none, a published post or a draft.
    enum : char { none, published, draft };
    auto count = [&](const stdfs::path& folder, bool from_queue) {
      Folder open_folder(site, folder);
      auto listing = open_folder.list();
      std::vector<char> seen(listing.posts.size(), none);
      platform::rt::parallel_for(seen.size(), [&](size_t begin, size_t end) {
        thread_local std::string buffer;
        for (size_t i = begin; i < end; ++i) {
          stdfs::path path = folder / listing.posts[i];
          if (!marks.empty() && file_mark(path, marks) != own_suffix) continue;
          if (!posts::post_name(folder, path) || !open_folder.read_text_at(listing.posts[i], buffer)) continue;
          seen[i] = from_queue || (flag_mode && status_of(frontmatter::fields(buffer), flag_mode, false) == "draft")
                        ? draft
                        : published;
        }
        if (buffer.capacity() > (std::size_t{1} << 20)) buffer = std::string();
      });
      ShelfCounts counts;
      for (char s : seen) {
        counts.unpublished += s == draft;
        counts.published += s == published;
      }
      return counts;
    };
    ShelfCounts& shelf = out.blog[lang];
    if (flag_mode) {
      shelf = count(blog, false);
    } else {
      shelf.unpublished = count(queue, true).unpublished;
      shelf.published = count(blog, false).published;
    }
    for (Channel channel : kChannels) {
      auto [social_queue, posted] = ProjectConfig::resolve_social_paths(settings, site, channel, lang);
      ShelfCounts& social = out.social[channel][lang];
      if (open_way(site, social_queue))
        social.unpublished = read_site_social_posts(site, social_queue, channel, lang, Contents::heads).size();
      if (open_way(site, posted))
        social.published = read_site_social_posts(site, posted, channel, lang, Contents::heads).size();
    }
  }
  return out;
}

}  // namespace posts
}  // namespace quillary::state
