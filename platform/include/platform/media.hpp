// Image and video files taken in from elsewhere: read without following a final link, only when they are
// regular files, and only when their bytes are the kind their name claims.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::media {

// Whether check_kind knows the extension (".png", "png", any case) as an image or video type.
bool known(std::string_view extension);

// Whether `bytes` are an image or video of the kind the extension names (without its dot, any case): images
// are decoded by gdk-pixbuf where it has a loader for the type (its magic bytes otherwise), videos are known
// by their container's signature (MP4/MOV "ftyp", WebM/MKV EBML, AVI "RIFF…AVI "). An unknown extension
// fails. Errors: "isn't a {ext} image" / "isn't a {ext} video" / "isn't an image or a video".
Done check_kind(std::string_view bytes, std::string_view extension);

// The bytes of `file` once opened with O_NOFOLLOW, found a regular file (fstat on the descriptor) of at most
// `max_bytes`, and checked by check_kind for its own extension. Errors say why, naming the file:
// "{file} is a link: only the file itself can be taken", "{file} is not a regular file",
// "{file} isn't a png image", "{file}: larger than {n} bytes".
Result<std::string> read_checked(const std::filesystem::path& file, size_t max_bytes);

}  // namespace platform::media
