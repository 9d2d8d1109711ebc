// `.env` files: KEY=VALUE lines, a few of them for the process environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::dotenv {

namespace stdfs = std::filesystem;

// The assignments of a .env text in file order. Accepted lines:
//   KEY=value            (trimmed; a " #" starts a comment)
//   export KEY=value
//   KEY="a\nb"           (escapes \n \t \r \" \\ and \$; may span lines)
//   KEY='literal'        (no escapes; may span lines)
// Keys are [A-Za-z_][A-Za-z0-9_.]*. Blank lines and "#" comments are skipped,
// and so is any malformed line; the lines after it still count.
std::vector<std::pair<std::string, std::string>> parse(std::string_view text);

// The first `.env` file in `folder` or one of its parents, if any.
std::optional<stdfs::path> find(const stdfs::path& folder);

// Variables a .env never sets, whoever wrote it: the loader's and the shell's
// (LD_*, PATH, SHELL, HOME, XDG_*, GIO_*, GTK_*) and proxies (*_proxy in any case).
bool guarded(std::string_view key);

struct Loaded {
  std::optional<stdfs::path> file;  // the file read; none when there was none or it could not be read
  // Its other variables, in file order, that the environment does not hold:
  // for the environment of the children that may have them, never for this process.
  std::vector<std::pair<std::string, std::string>> rest;
};

// Finds the nearest .env from `folder` and sets those of its variables named in
// `own` that the environment does not already hold (set variables keep their
// value, even empty ones). guarded() ones and those named in `refused` are
// dropped; every other variable goes to `rest`.
Loaded load(const stdfs::path& folder, const std::vector<std::string_view>& own,
            const std::vector<std::string_view>& refused = {});

}  // namespace platform::dotenv
