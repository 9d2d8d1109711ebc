/*
 * Creates queued drafts and edits or deletes them in place. Saving resolves the queue folder,
 * passes it through open_queue, builds the text and claims a free name by creating it, counting up
 * from the bare stem. The setters read through read_post, change one part of the text and replace
 * the file, bound to the site. Deleting a social post takes its media files along and drops its
 * plan entry. today_like and read_post also serve the publishing code.
 */
#include "api/queue.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "api/files.hpp"
#include "api/names.hpp"
#include "api/text.hpp"
#include "plan/plan.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "state/limits.hpp"
#include "state/trust.hpp"

namespace quillary::api::queue {

namespace fm = quillary::frontmatter;
namespace fs = platform::fs;
using platform::Done;
using platform::Error;
using platform::Result;
using state::ProjectConfig;

namespace {

Error fs_error(const stdfs::path& path, const std::error_code& ec) {
  return Error(path.string() + ": " + ec.message());
}

Done make_folder(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return fs_error(folder, ec);
  return {};
}

// Follows links, so a dangling one reads as free. save_to_queue doesn't rely on this answer alone:
// mkdir still fails with EEXIST there and the count goes on.
bool taken(const stdfs::path& candidate) {
  std::error_code ec;
  auto st = stdfs::status(candidate, ec);
  return !ec && st.type() != stdfs::file_type::not_found;
}

// The first try is the bare stem and the numbers start at 2: "hello.md", "hello-2.md",
// "hello-3.md".
std::string candidate_name(std::string_view stem, std::size_t n, std::string_view extension) {
  std::string name(stem);
  if (n > 1) name += "-" + std::to_string(n);
  return name + "." + std::string(extension);
}

std::string today_text() { return platform::dates::format(platform::dates::now_local().date, "%Y-%m-%d"); }

// A queue folder that new drafts may be made in: made when missing, refused while the way to it leads out of the
// site to a place the user has not allowed.
Done open_queue(const stdfs::path& site, const stdfs::path& queue) {
  // Asked before the folder is made, since create_directories would follow a link and build
  // folders outside the site.
  if (auto out = state::trust::outside(site, queue)) return platform::fail(out->message());
  return make_folder(queue);
}

}  // namespace

// With an empty site there is nothing to measure a link against, so the file is read directly
// under the size cap. Otherwise the link check comes first, so its message is the one returned.
Result<std::string> read_post(const stdfs::path& site, const stdfs::path& path) {
  if (site.empty()) return fs::read_regular_text(path, state::kPostFileCap);
  if (auto out = state::trust::outside(site, path)) return platform::fail(out->message());
  return state::posts::read_post_file(site, path);
}

// This finds a name and reserves nothing; another writer can take it before it is used.
// create_free is the form that claims it.
stdfs::path free_path(const stdfs::path& folder, std::string_view stem, std::string_view extension) {
  if (stem.empty()) stem = "post";
  if (extension.empty()) extension = "md";
  for (std::size_t n = 1;; ++n) {
    stdfs::path candidate = folder / candidate_name(stem, n, extension);
    if (!taken(candidate)) return candidate;
  }
}

Result<stdfs::path> create_free(const stdfs::path& folder, std::string_view stem, std::string_view extension,
                                std::string_view bytes) {
  if (stem.empty()) stem = "post";
  if (extension.empty()) extension = "md";
  for (std::size_t n = 1;; ++n) {
    stdfs::path candidate = folder / candidate_name(stem, n, extension);
    if (taken(candidate)) continue;
    // Tells a lost race from a real failure: when another writer took the name the count goes on,
    // while an error such as a full disk is returned instead of being retried for ever.
    bool exists = false;
    Done made = fs::create_new(candidate, bytes, &exists);
    if (made) return candidate;
    if (!exists) return std::move(made).error();
  }
}

std::size_t bundle_posts(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  // An unreadable or missing folder counts as 0, and an error midway ends the count with what was
  // found so far. Folders below aren't entered.
  if (ec) return 0;
  std::size_t n = 0;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_index_name(text::lossy(it->path().filename()))) ++n;
  }
  return n;
}

std::string today_like(std::string_view previous, const platform::dates::LocalDateTime& now) {
  // The new date keeps the form of the old: "2024-05-01T09:00" asks for date, time and offset,
  // while "2024-05-01" or nothing gives the plain day.
  if (previous.find('T') != std::string_view::npos) return platform::dates::format(now, "%Y-%m-%dT%H:%M:%S%:z");
  return platform::dates::format(now.date, "%Y-%m-%d");
}

std::string today_like(std::string_view previous) { return today_like(previous, platform::dates::now_local()); }

std::string description_key(std::string_view text) {
  fm::Fields f = fm::fields(text);
  for (const char* key : {"description", "summary", "excerpt"})
    if (f.count(key) > 0) return key;
  return "description";
}

// Author and tags are left out when empty, and lang appears from two languages up. The status or
// draft field marks the post unpublished, and publish::published_text later turns the same field
// to "published" or false.
std::string draft_text(std::string_view title, std::string_view description, std::string_view lang,
                       std::string_view body, const ProjectConfig& settings, const platform::dates::Date& today) {
  ExtraPairs pairs;
  pairs.emplace_back("title", fm::Field::Text{std::string(title)});
  pairs.emplace_back("description", fm::Field::Text{std::string(description)});
  pairs.emplace_back("date", fm::Field::Text{platform::dates::format(today, "%Y-%m-%d")});
  if (!settings.author.empty()) pairs.emplace_back("author", fm::Field::Text{settings.author});
  if (!settings.default_tags.empty()) pairs.emplace_back("tags", fm::Field::List{settings.default_tags});
  if (ProjectConfig::languages(settings).size() >= 2) pairs.emplace_back("lang", fm::Field::Text{std::string(lang)});
  if (settings.drafts == state::Drafts::folder) pairs.emplace_back("status", fm::Field::Text{"draft"});
  if (settings.drafts == state::Drafts::flag) pairs.emplace_back("draft", fm::Field::Bool{true});
  std::string full_body = settings.title_heading ? "# " + std::string(title) + "\n\n" + std::string(body)
                                                 : std::string(body);
  return fm::build(settings.front_matter, pairs, full_body);
}

Result<std::string> save_to_queue(const stdfs::path& site, std::string_view title, std::string_view description,
                                  std::string_view lang, std::string_view body, const ProjectConfig& settings) {
  auto today = platform::dates::now_local().date;
  stdfs::path queue = ProjectConfig::resolve_paths(settings, site, lang).first;
  if (Done open = open_queue(site, queue); !open) return std::move(open).error();
  std::string text = draft_text(title, description, lang, body, settings, today);

  // With suffix "en" and extension "md" this becomes "en.md", giving "hello.en.md" for a single
  // file or "index.en.md" in a bundle.
  std::string extension = settings.extension;
  if (settings.content_paths) {
    auto entry = settings.content_paths->langs.find(std::string(lang));
    if (entry != settings.content_paths->langs.end() && !entry->second.suffix.empty())
      extension = entry->second.suffix + "." + settings.extension;
  }
  // The bundle branch needs this: with an empty stem the first folder tried would be the queue
  // itself and the next "-2".
  std::string stem = files::slugify(title);
  if (stem.empty()) stem = "post";

  if (!settings.bundles) {
    auto path = create_free(queue, stem, extension, text);
    if (!path) return std::move(path).error();
    return text::lossy(*path);
  }

  std::string index = "index." + (extension.empty() ? std::string("md") : extension);
  for (std::size_t n = 1;; ++n) {
    stdfs::path folder = queue / (n == 1 ? stem : stem + "-" + std::to_string(n));
    if (taken(folder)) continue;
    // The folder itself is the claim: mkdir fails when another writer made it first.
    if (::mkdir(folder.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return fs::os_error(folder, errno);
    }
    stdfs::path path = folder / index;
    if (Done made = fs::create_new(path, text); !made) return std::move(made).error();
    return text::lossy(path);
  }
}

Done save_social(const stdfs::path& site, const stdfs::path& post, const state::SocialPosts& texts) {
  platform::json::Ordered doc;
  doc["linkedin"] = texts.linkedin;
  doc["twitter"] = texts.twitter;
  // Swaps the last extension, as companion_of in the publishing code does, so that
  // "hello.social.json" is found and moved along with "hello.md".
  stdfs::path companion = post;
  companion.replace_extension(".social.json");
  return fs::replace(companion, platform::json::pretty(doc), {.within = site});
}

Result<std::string> save_social_with(const stdfs::path& site, const ProjectConfig& settings, state::Channel channel,
                                     std::string_view lang, std::string_view topic, std::string_view body,
                                     const ExtraPairs& extra) {
  std::string today = today_text();
  stdfs::path queue = ProjectConfig::resolve_social_paths(settings, site, channel, lang).first;
  if (Done open = open_queue(site, queue); !open) return std::move(open).error();
  ExtraPairs pairs;
  pairs.emplace_back("topic", fm::Field::Text{std::string(topic)});
  pairs.emplace_back("date", fm::Field::Text{today});
  pairs.emplace_back("lang", fm::Field::Text{std::string(lang)});
  pairs.emplace_back("status", fm::Field::Text{"draft"});
  pairs.insert(pairs.end(), extra.begin(), extra.end());
  std::string text = fm::build(fm::Format::yaml, pairs, body);
  // A topic whose slug is empty gets create_free's own fallback name, "post".
  auto path = create_free(queue, files::slugify(topic), "md", text);
  if (!path) return std::move(path).error();
  return text::lossy(*path);
}

Done delete_social_queued(const stdfs::path& site, const ProjectConfig& settings, state::Channel channel,
                          std::string_view lang, std::string_view file_name) {
  if (Done inside = inside_folder(file_name); !inside) return inside;
  stdfs::path file = ProjectConfig::resolve_social_paths(settings, site, channel, lang).first / file_name;
  // An unreadable post gives an empty text and so an empty media list: no media is deleted, and
  // the unlink below decides whether the call fails.
  std::string text = read_post(site, file).value_or("");
  for (const std::string& media : fm::list(fm::fields(text), "media")) {
    // The list is text from the file, so an entry such as "../a.jpg" or "other.md" is passed over
    // and can't reach another folder or another post.
    if (!media_name(media)) continue;
    std::error_code ignored;
    // A media file already gone or not removable doesn't stop the deletion of the post.
    stdfs::remove(file.parent_path() / media, ignored);
  }
  if (::unlink(file.c_str()) != 0) return fs::os_error(file, errno);
  plan::forget_social(site, channel, lang, file_name);
  return {};
}

Done set_url(const stdfs::path& site, const stdfs::path& path, std::string_view address) {
  auto text = read_post(site, path);
  if (!text) return std::move(text).error();
  return fs::replace(path, fm::edit(*text, "url", fm::Field::Text{std::string(address)}, fm::Format::yaml),
                     {.within = site});
}

Done set_body(const stdfs::path& site, const stdfs::path& path, std::string_view body) {
  auto text = read_post(site, path);
  if (!text) return std::move(text).error();
  return fs::replace(path, fm::with_body(*text, body), {.within = site});
}

Done set_date(const stdfs::path& site, const stdfs::path& path, bool social, const plan::When& time,
              fm::Format syntax) {
  auto text = read_post(site, path);
  if (!text) return std::move(text).error();
  // Read before the edit because a blog date is formed after the one it replaces; a social date
  // doesn't look at it. The syntax comes from the caller, while set_url is fixed to yaml.
  std::string previous = fm::text(fm::fields(*text), "date").value_or("");
  std::string date = social ? time.social_date() : time.blog_date(previous);
  return fs::replace(path, fm::edit(*text, "date", fm::Field::Text{date}, syntax), {.within = site});
}

}  // namespace quillary::api::queue
