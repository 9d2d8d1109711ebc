/*
 * Turns image sources in a post's HTML into addresses the window can load, without letting a
 * source reach outside the site. A source is first resolved to a real file within its root, then
 * given a random token held in a shared, locked table; when the page asks for that token, the file
 * is looked up and read afresh under the same root. Embedding as a data address takes the same
 * resolving and reading steps but skips the table. Tokens last until the table is cleared, after
 * which old addresses find nothing.
 */
#include "screens/panels/local_images.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/crypto.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"

namespace quillary::screens::panels {

namespace {

// Has no leading slash, because requests arrive without one; image_address adds it when it builds
// the address.
constexpr std::string_view kRoute = "local-image/";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The candidate's real path when it is a regular file inside `root`'s real path.
std::optional<stdfs::path> confined(const stdfs::path& candidate, const stdfs::path& root) {
  std::error_code ec;
  // Follows links, so a link to a regular file passes here; the real path compared below decides
  // whether it may be used.
  if (!stdfs::is_regular_file(candidate, ec)) return std::nullopt;
  auto real = stdfs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  // An empty root arises for a bare "a.md" without a site, and canonical would fail on it, so the
  // current folder stands in.
  auto real_root = stdfs::canonical(root.empty() ? stdfs::path(".") : root, ec);
  // Both sides are resolved first, so "../" steps and links count by where they lead, and a site
  // folder that is itself reached through a link still matches its own files.
  if (ec || !platform::fs::inside(real_root, real)) return std::nullopt;
  return real;
}

// Joining a path that starts with a slash discards the left side: on POSIX, "site" / "/a.png" is
// "/a.png". Stripping keeps the result under the folder.
std::string_view strip_leading_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

// Judges by extension and size without opening the file. Exactly 8 MiB still passes, and `size` is
// written only on success.
bool known_small_image(const stdfs::path& file, std::uintmax_t* size = nullptr) {
  if (!image_type(file)) return false;
  std::error_code ec;
  auto bytes = stdfs::file_size(file, ec);
  if (ec || bytes > kLargestImage) return false;
  if (size) *size = bytes;
  return true;
}

// A file handed out to the page, with the folder it must still lie in when the page asks for it.
struct Handed {
  stdfs::path file;
  stdfs::path root;
};

// Files handed out to the page loaded now, by token. UI thread and the scheme handler (also the UI thread);
// locked anyway.
struct Served {
  std::mutex mu;
  // A path cannot contain a NUL, so two different pairs of file and root cannot join into the same
  // key.
  std::map<std::string, std::string> token_of;  // file, then root, joined by a NUL
  // The way back from token to file. Entries are added to and cleared from both maps under one
  // lock, so a token found in one is known to the other.
  std::map<std::string, Handed> files;
};
Served& served() {
  static Served s;
  return s;
}

// 128 random bits as hex, so that a page cannot name a file it was not given; empty when the system gives none.
std::string fresh_token() {
  auto bytes = platform::crypto::random_bytes(16);
  return bytes ? platform::encoding::hex_encode(*bytes) : std::string();
}

// The bytes of a confined file, read again through the site's descriptor walk: a file replaced by a link that
// leads out of `root` since it was found is refused.
std::optional<std::string> read_confined(const stdfs::path& file, const stdfs::path& root) {
  // Callers rely on this check: once bytes come back, image_type of the same file has a value and
  // can be dereferenced.
  if (!image_type(file)) return std::nullopt;
  auto bytes = platform::fs::read_within(root, file, kLargestImage);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Finding and reading must use the same root, so both get it from here.
stdfs::path root_of(const stdfs::path& post, const stdfs::path& site) {
  return site.empty() ? post.parent_path() : site;
}

}  // namespace

// Goes by the name alone, not the content: "Photo.JPG" becomes ".jpg" and gives image/jpeg.
std::optional<std::string> image_type(const stdfs::path& file) {
  auto ext = lower(file.extension().string());
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".avif") return "image/avif";
  return std::nullopt;
}

std::optional<stdfs::path> local_image_file(std::string_view source, const stdfs::path& post, const stdfs::path& site,
                                            std::string_view images_dir, std::string_view prefix) {
  if (source.empty() || source.find("://") != std::string_view::npos || source.starts_with("data:"))
    return std::nullopt;
  // Drops a query or fragment: "a.png?w=2#x" looks for "a.png", and a bare "#x" leaves nothing and
  // gives none.
  std::string_view path = source.substr(0, source.find_first_of("?#"));
  if (path.empty()) return std::nullopt;
  if (path.front() == '/') {
    std::vector<stdfs::path> candidates;
    // With images_dir "assets/img" and prefix "/images/", the prefix shrinks to "/images" and
    // "/images/a.png" is tried as assets/img/a.png in the site. An empty prefix matches every
    // path, so the images folder is then always tried first.
    std::string_view pre = prefix;
    while (!pre.empty() && pre.back() == '/') pre.remove_suffix(1);
    if (path.starts_with(pre))
      candidates.push_back(site / stdfs::path(images_dir) / strip_leading_slashes(path.substr(pre.size())));
    const auto rest = path.substr(1);
    candidates.push_back(site / "public" / rest);
    candidates.push_back(site / "static" / rest);
    candidates.push_back(site / rest);
    const stdfs::path root = root_of(post, site);
    // The order decides when several files match. A candidate that is missing or lies outside the
    // root is passed over, and the next is tried.
    for (const auto& c : candidates)
      if (auto real = confined(c, root)) return real;
    return std::nullopt;
  }
  if (!post.has_parent_path()) return std::nullopt;
  // With a site, "../img/a.png" may climb out of the post's folder as long as it stays in the
  // site; without one, the same source is refused.
  return confined(post.parent_path() / path, root_of(post, site));
}

std::optional<std::string> local_image(std::string_view source, const stdfs::path& post, const stdfs::path& site,
                                       std::string_view images_dir, std::string_view prefix) {
  auto file = local_image_file(source, post, site, images_dir, prefix);
  if (!file) return std::nullopt;
  auto bytes = read_confined(*file, root_of(post, site));
  if (!bytes) return std::nullopt;
  return "data:" + *image_type(*file) + ";base64," + platform::encoding::base64_encode(*bytes);
}

std::optional<std::string> image_address(const stdfs::path& file, const stdfs::path& root) {
  std::uintmax_t size = 0;
  if (!known_small_image(file, &size)) return std::nullopt;
  std::error_code ec;
  auto time = stdfs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  std::string token;
  {
    auto& s = served();
    std::lock_guard lock(s.mu);
    // The NUL must be added as a char: as the string literal "\0" it would append nothing.
    std::string key = file.string() + '\0' + root.string();
    auto it = s.token_of.find(key);
    if (it == s.token_of.end()) {
      std::string fresh = fresh_token();
      // Nothing has been stored yet, so a later call can try again for the same file.
      if (fresh.empty()) return std::nullopt;
      // `fresh` is copied here and moved on the next line; the other way round, the file would be
      // stored under a moved-from token.
      s.files.emplace(fresh, Handed{file, root});
      it = s.token_of.emplace(std::move(key), std::move(fresh)).first;
    }
    token = it->second;
  }
  // The token stays the same while the file is edited; only the part after "?v=" changes, which
  // makes the page fetch it again.
  return "/" + std::string(kRoute) + token + "?v=" + std::to_string(size) + "-" +
         std::to_string(time.time_since_epoch().count());
}

// Both maps must go together: a leftover entry in `token_of` would keep handing out a token that
// `files` no longer knows.
void forget_image_addresses() {
  auto& s = served();
  std::lock_guard lock(s.mu);
  s.token_of.clear();
  s.files.clear();
}

std::optional<std::pair<std::string, std::string>> serve_local_image(const std::string& path) {
  if (!path.starts_with(kRoute)) return std::nullopt;
  std::string token = path.substr(kRoute.size());
  // The stamp is cut off and not compared, so an address with an older stamp gets the file's
  // present bytes.
  token = token.substr(0, token.find_first_of("?#"));
  Handed handed;
  {
    auto& s = served();
    std::lock_guard lock(s.mu);
    auto it = s.files.find(token);
    if (it == s.files.end()) return std::nullopt;
    // Copied out so that the lock is released before the disk is read.
    handed = it->second;
  }
  auto bytes = read_confined(handed.file, handed.root);
  if (!bytes) return std::nullopt;
  return std::make_pair(*image_type(handed.file), std::move(*bytes));
}

std::string rewrite_images(std::string_view html, const stdfs::path& post, const stdfs::path& site,
                           std::string_view images_dir, std::string_view prefix) {
  // Matches this exact spelling only; an img tag with another attribute first, or with single
  // quotes, passes through unchanged.
  constexpr std::string_view kOpen = "<img src=\"";
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  for (;;) {
    size_t at = html.find(kOpen, i);
    if (at == std::string_view::npos) break;
    size_t start = at + kOpen.size();
    size_t close = html.find('"', start);
    // A source without a closing quote ends the search, and the rest is copied as it stands after
    // the loop.
    if (close == std::string_view::npos) break;
    out.append(html.substr(i, start - i));
    std::string_view source = html.substr(start, close - start);
    std::optional<std::string> address;
    if (auto file = local_image_file(source, post, site, images_dir, prefix))
      address = image_address(*file, root_of(post, site));
    if (address) {
      out += *address;
    } else {
      out.append(source);
    }
    // Resumes at the closing quote, which the next append copies. For `<img src="a.png">`, start
    // is 10 and close is 15: the first ten characters go out, then the address, then the text from
    // 15 on.
    i = close;
  }
  out.append(html.substr(i));
  return out;
}

}  // namespace quillary::screens::panels
