/*
 * Brings image files into the site and links them in the open post. A pasted image arrives as a
 * base64 message on the editor script's channel, is written to a private folder, and then goes
 * through insert_images like any other list of paths. For each path insert_images has the site
 * take the image and puts a Markdown link to the returned address into the text. Failures go to
 * the status text and don't end the paste loop, unless the channel itself fails.
 */
#include "editor/images.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "api/files.hpp"
#include "editor/editor.hpp"
#include "editor/format.hpp"
#include "platform/dates.hpp"
#include "platform/dirs.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/media.hpp"
#include "state/config.hpp"

namespace quillary::editor {

namespace {

// File names may hold arbitrary bytes, so each one that doesn't fit a UTF-8 sequence becomes
// U+FFFD and the scan moves on by a single byte. For example, E2 28 A1 gives U+FFFD, "(", U+FFFD:
// the valid "(" after the broken lead byte survives.
std::string lossy_utf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (!ok) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(s, i, n);
    i += n;
  }
  return out;
}

// Handles one message at a time until the channel ends. Two layers are told apart in each answer:
// an error means the channel failed, an empty value means it closed.
platform::rt::Task<> take_pastes(ImageCells c) {
  auto channel = c.page.channel(kEditorScript);
  for (;;) {
    auto waiting = channel.next();
    auto next = co_await waiting;
    if (!next) {
      c.status_text.set("The editor's tools didn't start: " + next.error().message());
      co_return;
    }
    if (!*next) co_return;  // the page went
    auto kept = keep_pasted(**next);
    if (!kept) continue;
    if (!*kept) {
      c.status_text.set("Couldn't keep the pasted image: " + kept->error().message());
      continue;
    }
    // The waiting file is removed whether or not the image could be added, and a failed removal is
    // ignored.
    insert_images(c, {**kept});
    std::error_code ec;
    stdfs::remove(**kept, ec);
  }
}

}  // namespace

// "my-trip_01.png" gives "my trip 01"; a path without a file name gives an empty text.
std::string alt_text(const stdfs::path& file) {
  std::string stem = lossy_utf8(file.filename().empty() ? std::string() : file.stem().string());
  for (auto& ch : stem)
    if (ch == '-' || ch == '_') ch = ' ';
  return stem;
}

std::string pasted_extension(const ui::Json& type) {
  if (!type.is_string()) return "png";
  const auto& t = type.get_ref<const std::string&>();
  if (t == "image/gif") return "gif";
  if (t == "image/svg+xml") return "svg";
  if (t == "image/jpeg") return "jpg";
  if (t == "image/webp") return "webp";
  return "png";
}

::kestrum::library::pick::Want image_want(const std::optional<state::Post>& post) {
  std::string topic;
  if (post) {
    topic = post->title + " ";
    // A post titled "Rome" with the tags "travel" and "food" gives "Rome travel food".
    for (size_t i = 0; i < post->tags.size(); ++i) topic += (i ? " " : "") + post->tags[i];
  }
  using ::kestrum::library::Role;
  auto want = ::kestrum::library::pick::Want::make("quillary", "Images for this post")
                  .with_roles({Role::Image, Role::Thumbnail})
                  .with_extensions({"png", "jpg", "jpeg", "gif", "webp", "svg", "avif"})
                  .about(topic);
  want.many = true;  // several images go in at once, in path order
  return want;
}

void insert_images(const ImageCells& c, const std::vector<stdfs::path>& paths) {
  const stdfs::path site = c.config.peek().project_path.value_or("");
  const auto settings = state::ProjectConfig::load(site);
  const stdfs::path post = c.loaded_path.peek().value_or(stdfs::path());
  for (const auto& path : paths) {
    // A file picked, dropped or pasted is taken only as the image it claims to be, never through a link.
    if (auto taken = platform::media::read_checked(path, api::files::kLargestTaken);
        !taken && platform::media::known(path.extension().string())) {
      c.status_text.set("Couldn't add the image: " + taken.error().full());
      continue;
    }
    // A failure skips just this image and the later ones are still tried. With no post loaded, the
    // post path passed here is empty.
    auto address = api::files::add_image(site, settings, path, post);
    if (!address) {
      c.status_text.set(address.error().full());
      continue;
    }
    insert_block(c.page, "![" + alt_text(path) + "](" + *address + ")");
    c.status_text.set("Added " + *address);
  }
}

platform::Result<stdfs::path> pasted_folder() {
  auto base = platform::dirs::runtime();
  if (!base) base = platform::dirs::cache_home();
  if (!base) return platform::fail("no folder of the user's own for pasted images");
  stdfs::path folder = *base / "quillary-pasted";
  std::error_code ec;
  // The error is dropped here because the mkdir below fails and reports the reason if the base
  // folder is still missing.
  stdfs::create_directories(*base, ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return platform::fail(folder.string() + ": " + std::generic_category().message(errno));
  struct stat st {};
  // mkdir accepts a name that already exists, so what is there must be examined; lstat doesn't
  // follow a link, which therefore fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0)
    return platform::fail(folder.string() + ": " + std::generic_category().message(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return platform::fail(folder.string() + " isn't a folder of this user's own");
  // An existing folder with wider rights, such as 0755, is narrowed to 0700 before use.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return platform::fail(folder.string() + ": " + std::generic_category().message(errno));
  return folder;
}

// An empty optional means the message is to be ignored silently; an error inside it is one the
// user should hear about.
std::optional<platform::Result<stdfs::path>> keep_pasted(const ui::Json& message) {
  if (!message.is_object()) return std::nullopt;
  auto data = message.find("data");
  if (data == message.end() || !data->is_string()) return std::nullopt;
  auto bytes = platform::encoding::base64_decode(data->get_ref<const std::string&>());
  if (!bytes) return std::nullopt;
  auto folder = pasted_folder();
  if (!folder) return platform::Result<stdfs::path>(std::move(folder).error());
  const std::string ext = pasted_extension(message.value("type", ui::Json()));
  const std::string stem = "pasted-" + platform::dates::format(platform::dates::now_local(), "%Y%m%d-%H%M%S");
  // Pastes within the same second share a stem, so the second file gets "-2", the third "-3", up
  // to "-999". Only a taken name leads to another try; another failure is returned at once.
  for (int n = 1; n < 1000; ++n) {
    stdfs::path file = *folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + "." + ext);
    bool exists = false;
    auto made = platform::fs::create_new(file, *bytes, &exists, 0600);
    if (made) return platform::Result<stdfs::path>(file);
    if (!exists) return platform::Result<stdfs::path>(std::move(made).error());
  }
  return platform::Result<stdfs::path>(platform::fail("no free name for the pasted image"));
}

void use_pasted_images(ui::Scope& s, const ImageCells& c) {
  s.spawn([c] { return take_pastes(c); });
}

}  // namespace quillary::editor
