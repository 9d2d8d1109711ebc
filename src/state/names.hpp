// Names shown to the user and small text tests shared across the program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillary::state {

// The site's display name: a non-blank "site_name" of its settings file, trimmed,
// else the folder's last component (the whole path when it has none). Reads only.
std::string site_label(const std::filesystem::path& site);

// Two or three lower-case ASCII letters, optionally "-" and 2 to 4 ASCII letters or digits.
bool is_lang_code(std::string_view text);

// The language mark of a post file name (hello.fr.md gives fr): the text after the last
// "." before ".md" or ".mdx" when is_lang_code accepts it; empty for any other name.
std::string language_mark(const std::filesystem::path& path);

// The English name of a language ("pt-BR" gives "Portuguese"), else the code itself.
std::string language_name(std::string_view code);

// Whether a text is kept as a post's public address: over 3 bytes, starting "http".
bool is_post_url(std::string_view text);

// How many words of the text are hashtags ("#" then a letter or digit).
std::size_t hashtags(std::string_view text);

namespace posts {
// A post's slug from its name relative to its folder: the bundle folder, or the
// file stem without a language mark and a leading "YYYY-MM-DD-" date prefix.
std::string slug_of(std::string_view name);
}  // namespace posts

}  // namespace quillary::state
