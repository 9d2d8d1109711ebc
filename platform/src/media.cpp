/*
 * Decides whether bytes are the image or video their extension claims, and reads files under that
 * check. read_checked opens and loads a file within a size limit, then passes its bytes to
 * check_kind. That compares leading bytes with the extension's signature and, for images other
 * than SVG, also has gdk-pixbuf decode them when the library and a matching loader are present.
 * Videos are judged by signature alone.
 */
#include "platform/media.hpp"

#include <fcntl.h>
#include <glib-object.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dynamic_library.hpp"
#include "platform/owned.hpp"
#include "platform/text.hpp"

namespace platform::media {

namespace {

// The few gdk-pixbuf functions the check uses; the library is loaded on the first image checked, so the
// headless modes only load it when they take an image in.
struct Pixbuf {
  void* (*loader_new)();
  gboolean (*loader_write)(void*, const guchar*, gsize, GError**);
  gboolean (*loader_close)(void*, GError**);
  void* (*loader_get_format)(void*);
  char** (*format_get_extensions)(void*);
  GSList* (*get_formats)();
};

// A failed load doesn't refuse images: check_kind then settles for the signature.
const Result<Pixbuf>& pixbuf() {
  return dynamic_library::load_once<Pixbuf>("libgdk_pixbuf-2.0.so.0", [](dynamic_library::Library& lib, Pixbuf& p) {
    lib.bind(p.loader_new, "gdk_pixbuf_loader_new");
    lib.bind(p.loader_write, "gdk_pixbuf_loader_write");
    lib.bind(p.loader_close, "gdk_pixbuf_loader_close");
    lib.bind(p.loader_get_format, "gdk_pixbuf_loader_get_format");
    lib.bind(p.format_get_extensions, "gdk_pixbuf_format_get_extensions");
    lib.bind(p.get_formats, "gdk_pixbuf_get_formats");
  });
}

bool format_takes(const Pixbuf& p, void* format, std::string_view extension) {
  char** extensions = p.format_get_extensions(format);
  bool found = false;
  for (char** e = extensions; e && *e; ++e) found = found || extension == *e;
  // The caller owns the extension array, strings included.
  g_strfreev(extensions);
  return found;
}

// Whether gdk-pixbuf has a loader for files of this extension.
bool pixbuf_reads(const Pixbuf& p, std::string_view extension) {
  GSList* formats = p.get_formats();
  bool found = false;
  for (GSList* f = formats; f; f = f->next) found = found || format_takes(p, f->data, extension);
  // Frees only the list; the formats in it belong to gdk-pixbuf.
  g_slist_free(formats);
  return found;
}

// The loader guesses the type from the bytes and decodes them whole; the type it chose must be the claimed one.
bool pixbuf_decodes(const Pixbuf& p, std::string_view bytes, std::string_view extension) {
  GObjectPtr<GObject> held(static_cast<GObject*>(p.loader_new()));
  if (!held) return false;
  void* loader = held.get();
  GError* error = nullptr;
  bool ok = p.loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) != 0;
  g_clear_error(&error);
  // Close comes first in the condition so that it runs even after a failed write: a loader must be
  // closed before its last reference goes. It also reports images that end too early.
  ok = p.loader_close(loader, &error) != 0 && ok;
  g_clear_error(&error);
  if (ok) {
    void* format = p.loader_get_format(loader);
    ok = format && format_takes(p, format, extension);
  }
  return ok;
}

// Input too short for the magic gives false. The magic comes from C literals, so one containing a
// nul byte would be cut there.
bool at(std::string_view bytes, size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// ISO base media files (MP4, MOV, AVIF) open with a box, usually "ftyp"; QuickTime files may open with
// another of the top-level boxes.
bool iso_media(std::string_view bytes, std::initializer_list<std::string_view> boxes) {
  // The type follows the box's four-byte size, hence offset 4.
  return std::any_of(boxes.begin(), boxes.end(), [&](std::string_view box) { return at(bytes, 4, box); });
}

bool image_magic(std::string_view bytes, std::string_view ext) {
  if (ext == "png") return at(bytes, 0, "\x89PNG\r\n\x1a\n");
  if (ext == "jpg" || ext == "jpeg") return at(bytes, 0, "\xff\xd8\xff");
  if (ext == "gif") return at(bytes, 0, "GIF87a") || at(bytes, 0, "GIF89a");
  // Bytes 4 to 7 hold the RIFF size, which varies and is skipped.
  if (ext == "webp") return at(bytes, 0, "RIFF") && at(bytes, 8, "WEBP");
  if (ext == "avif") return at(bytes, 4, "ftyp") && (at(bytes, 8, "avif") || at(bytes, 8, "avis"));
  if (ext == "svg") {
    if (!text::is_utf8(bytes)) return false;
    // The whole text must be UTF-8, but the tag has to begin and end within the first 4096 bytes;
    // a longer preamble gets the file refused.
    auto head = bytes.substr(0, 4096);
    return head.find("<svg") != std::string_view::npos;
  }
  return false;
}

bool video_magic(std::string_view bytes, std::string_view ext) {
  if (ext == "mp4" || ext == "m4v") return iso_media(bytes, {"ftyp"});
  if (ext == "mov") return iso_media(bytes, {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"});
  // Both extensions share this signature, so a file of one kind passes as the other.
  if (ext == "webm" || ext == "mkv") return at(bytes, 0, "\x1a\x45\xdf\xa3");
  if (ext == "avi") return at(bytes, 0, "RIFF") && at(bytes, 8, "AVI ");
  return false;
}

// Entries are lower case because callers lower the extension first. A new one also needs a branch
// in image_magic or video_magic, or its files are all refused.
constexpr std::array kImages = {"png", "jpg", "jpeg", "gif", "webp", "avif", "svg"};
constexpr std::array kVideos = {"mp4", "m4v", "mov", "webm", "mkv", "avi"};

template <size_t N>
bool among(const std::array<const char*, N>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const char* t) { return name == t; });
}

}  // namespace

bool known(std::string_view extension) {
  // Takes "png" and ".PNG" alike; check_kind, by contrast, expects no dot.
  if (extension.starts_with('.')) extension.remove_prefix(1);
  const std::string ext = text::lower_ascii(extension);
  return among(kImages, ext) || among(kVideos, ext);
}

Done check_kind(std::string_view bytes, std::string_view extension) {
  const std::string ext = text::lower_ascii(extension);
  if (among(kVideos, ext)) {
    if (video_magic(bytes, ext)) return {};
    return Error("isn't " + std::string(ext == "avi" ? "an " : "a ") + ext + " video");
  }
  if (!among(kImages, ext)) return Error("isn't an image or a video");
  // Worded to follow a file name, which read_checked puts in front: "a.png isn't a png image".
  const std::string refused = "isn't " + std::string(ext == "avif" ? "an " : "a ") + ext + " image";
  if (!image_magic(bytes, ext)) return Error(refused);
  // SVG is text the loader may not take; the magic check above is all it gets.
  if (ext == "svg") return {};
  const auto& p = pixbuf();
  // Without a loader for this extension the decoding step is skipped rather than failed, so the
  // signature decides.
  if (p && pixbuf_reads(*p, ext)) {
    if (!pixbuf_decodes(*p, bytes, ext)) return Error(refused);
  }
  return {};
}

Result<std::string> read_checked(const std::filesystem::path& file, size_t max_bytes) {
  const std::string named = file.string();
  // O_NONBLOCK keeps the open from hanging on a FIFO. O_NOFOLLOW fails with ELOOP when the last
  // path component is a link; links among its directories are still followed.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int e = errno;
    if (e == ELOOP) return Error(named + " is a link: only the file itself can be taken");
    return Error(named + ": " + std::strerror(e));
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the answers hold for the file being read even if
  // the path is replaced.
  if (::fstat(fd.get(), &st) != 0) return Error(named + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Error(named + " is not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > max_bytes)
    return Error(named + ": larger than " + std::to_string(max_bytes) + " bytes");
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t used = 0;
  for (;;) {
    // A full buffer doesn't prove the end, since the file may have grown or reported size 0. With
    // a 100-byte file and a large limit, the buffer grows to 4296, the next read returns 0, and
    // the result is trimmed back to 100. Growth stops at max_bytes, and a read is never asked for
    // zero bytes, which would look like the end.
    if (used == out.size()) {
      if (used >= max_bytes) break;
      out.resize(std::min(max_bytes, out.size() * 2 + 4096));
    }
    ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(named + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  std::string ext = file.extension().string();
  // extension() includes the dot. A file without an extension reaches check_kind with an empty one
  // and is refused.
  if (!ext.empty()) ext.erase(0, 1);
  if (auto ok = check_kind(out, ext); !ok) return Error(named + " " + ok.error().message());
  return out;
}

}  // namespace platform::media
