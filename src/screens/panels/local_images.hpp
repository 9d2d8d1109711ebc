// Images of a post's own site shown in the window: the file an image source names, confined to the site (or,
// without a site, to the post's folder), as a data address, or served from the app's own scheme so that the
// preview neither re-reads nor re-encodes an image on every keystroke.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillary::screens::panels {

namespace stdfs = std::filesystem;

// Larger images are left as they are.
inline constexpr std::uintmax_t kLargestImage = 8u * 1024 * 1024;

// The media type by the extension (any case): png, jpg, jpeg, gif, webp, svg, avif; none otherwise.
std::optional<std::string> image_type(const stdfs::path& file);

// The file an image source names: "/…" through the site's images folder and address prefix, then public/,
// static/ and the site folder; anything else beside the post. Addresses with "://", data addresses and empty
// sources give none; so does a file whose real path (links followed) lies outside the site folder, or outside
// the post's folder when no site is given.
std::optional<stdfs::path> local_image_file(std::string_view source, const stdfs::path& post, const stdfs::path& site,
                                            std::string_view images_dir, std::string_view prefix);

// "data:{type};base64,{bytes}" of that file, when it is a known image type of at most 8 MiB that reads.
std::optional<std::string> local_image(std::string_view source, const stdfs::path& post, const stdfs::path& site,
                                       std::string_view images_dir, std::string_view prefix);

// The preview's address for a confined image file: "/local-image/{token}?v={stamp}", the token random and
// handed out once per file for the page loaded now, the stamp changing with the file's size and time, so the page loads
// it once and again only when it changed. None for a file that is not a known image type of at most 8 MiB.
std::optional<std::string> image_address(const stdfs::path& file, const stdfs::path& root);

// The app scheme's answer for "local-image/{token}" (the path without its leading "/"): (type, bytes) of a file
// that image_address handed out, read at the time of asking through a descriptor walk from its root, so a file
// since replaced by a link out of the site is refused; none for anything else.
std::optional<std::pair<std::string, std::string>> serve_local_image(const std::string& path);

// The page that was handed the addresses has gone: none of them is served again, and the next page gets new ones.
void forget_image_addresses();

// Every `<img src="…">` of the HTML whose source names a local image gets the preview's address for it.
std::string rewrite_images(std::string_view html, const stdfs::path& post, const stdfs::path& site,
                           std::string_view images_dir, std::string_view prefix);

}  // namespace quillary::screens::panels
