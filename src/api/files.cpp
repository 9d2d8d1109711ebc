/*
 * Turns text into slugs, deletes queued posts and copies images in for posts to use. delete_queued
 * finds the queue folder through ProjectConfig, removes the post with what belongs to it, and then
 * has the plan forget it. add_image names its copy with slugify, puts it beside a bundle's post or
 * in the project's images folder, and returns the text that refers to it.
 */
#include "api/files.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "api/names.hpp"
#include "api/queue.hpp"
#include "api/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "plan/plan.hpp"
#include "platform/fs.hpp"

namespace quillary::api::files {

namespace fm = quillary::frontmatter;
namespace fs = platform::fs;
using platform::Done;
using platform::Error;
using platform::Result;
using state::ProjectConfig;

// Works in two passes: the first maps separators to hyphens, folds the listed accents and drops
// what is neither a hyphen nor alphanumeric, and the second tidies the hyphens. Lowercasing comes
// first because the table lists only lowercase letters. "été 2024 / v1.2" becomes
// "ete-2024---v1-2" and then "ete-2024-v1-2".
std::string slugify(std::string_view input) {
  std::string lowered = text::lower(input);
  std::string kept;
  kept.reserve(lowered.size());
  std::size_t at = 0;
  while (at < lowered.size()) {
    char32_t c = text::next(lowered, at);
    switch (c) {
      case U' ':
      case U'.':
      case U'/':
      case U'_': c = U'-'; break;
      case U'à':
      case U'á':
      case U'â':
      case U'ã':
      case U'ä':
      case U'å': c = U'a'; break;
      case U'ç': c = U'c'; break;
      case U'è':
      case U'é':
      case U'ê':
      case U'ë': c = U'e'; break;
      case U'ì':
      case U'í':
      case U'î':
      case U'ï': c = U'i'; break;
      case U'ñ': c = U'n'; break;
      case U'ò':
      case U'ó':
      case U'ô':
      case U'õ':
      case U'ö':
      case U'ø': c = U'o'; break;
      case U'ù':
      case U'ú':
      case U'û':
      case U'ü': c = U'u'; break;
      case U'ý':
      case U'ÿ': c = U'y'; break;
      default: break;
    }
    if (c == U'-' || text::is_alnum(c)) text::append_utf8(kept, c);
  }
  std::string slug;
  std::size_t start = 0;
  // Joins the non-empty pieces between hyphens, which removes leading, trailing and doubled ones.
  // The result is empty if no piece is left.
  while (start <= kept.size()) {
    std::size_t end = kept.find('-', start);
    if (end == std::string::npos) end = kept.size();
    if (end > start) {
      if (!slug.empty()) slug += '-';
      slug.append(kept, start, end - start);
    }
    start = end + 1;
  }
  return slug;
}

Done delete_queued(const stdfs::path& site, std::string_view lang, std::string_view name,
                   const ProjectConfig& settings) {
  // Must come before any path is built, since name is joined to the queue folder and can lead to
  // remove_all below.
  if (Done inside = inside_folder(name); !inside) return inside;
  stdfs::path queue = ProjectConfig::resolve_paths(settings, site, lang).first;
  stdfs::path file = queue / name;
  if (settings.drafts == state::Drafts::flag) {
    auto text = queue::read_post(site, file);
    if (!text) return std::move(text).error();
    // A post without the flag counts as published, so only an explicit true lets the deletion go
    // on.
    if (fm::flag(fm::fields(*text), "draft") != true)
      return platform::fail(std::string(name) + " is published, not a draft");
  }
  std::size_t slash = name.find('/');
  if (slash != std::string_view::npos) {
    stdfs::path folder = queue / name.substr(0, slash);
    std::error_code ec;
    // A folder shared by several posts loses only this file. Otherwise the whole folder goes,
    // images included: for trip/index.md that is trip.
    if (queue::bundle_posts(folder) > 1) {
      if (::unlink(file.c_str()) != 0) return fs::os_error(file, errno);
    } else {
      stdfs::remove_all(folder, ec);
      if (ec) return Error(folder.string() + ": " + ec.message());
    }
  } else {
    if (::unlink(file.c_str()) != 0) return fs::os_error(file, errno);
    stdfs::path companion = file;
    companion.replace_extension(".social.json");
    // The companion of post.md is post.social.json. It may not exist, and failing to remove it
    // does not fail the deletion.
    std::error_code ignored;
    stdfs::remove(companion, ignored);
  }
  // Reached only once the post is gone, so a failed deletion leaves the plan as it was.
  plan::forget(site, lang, name);
  return {};
}

Result<std::string> add_image(const stdfs::path& site, const ProjectConfig& settings, const stdfs::path& image,
                              const stdfs::path& post) {
  std::string extension;
  std::string raw_ext = image.extension().native();
  if (!raw_ext.empty() && fs::is_utf8(raw_ext)) extension = text::lower(std::string_view(raw_ext).substr(1));
  static constexpr std::string_view kAccepted[] = {"png", "jpg", "jpeg", "gif", "webp", "svg", "avif"};
  bool accepted = false;
  for (auto a : kAccepted) accepted = accepted || extension == a;
  if (!accepted)
    return platform::fail(image.string() + " is not an image Quillary adds (png, jpg, gif, webp, svg, avif)");

  std::string stem = slugify(text::lossy(image.stem()));
  // A name such as !!!.png has nothing left after slugify, and the copy still needs a stem.
  if (stem.empty()) stem = "image";

  auto copy_into = [&](const stdfs::path& folder) -> Result<stdfs::path> {
    // Never a link's target or a pipe.
    auto bytes = fs::read_regular(image, kLargestTaken);
    if (!bytes) return std::move(bytes).error();
    auto made = queue::create_free(folder, stem, extension, *bytes);
    if (!made) return std::move(made).error().context(image.string());
    return made;
  };

  std::string post_name = post.filename().native();
  if (fs::is_utf8(post_name) && is_index_name(post_name)) {
    if (post.parent_path().empty()) return platform::fail("a bundle's post is in a folder");
    auto target = copy_into(post.parent_path());
    if (!target) return std::move(target).error();
    return text::lossy(target->filename());
  }

  auto [folder_text, prefix] = ProjectConfig::images(settings, site);
  auto relative = state::native(folder_text);
  if (!relative) return platform::fail("the images folder " + folder_text + " may not contain \"..\"");
  stdfs::path folder = site / *relative;
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return Error(folder.string() + ": " + ec.message());
  auto target = copy_into(folder);
  if (!target) return std::move(target).error();
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // Trailing slashes were trimmed so that exactly one joins the parts: /images/ gives
  // /images/cat.png. The name is taken from the path create_free returned, not rebuilt from the
  // stem.
  return prefix + "/" + text::lossy(target->filename());
}

}  // namespace quillary::api::files
