// The library folder and its item files: one file per item, named by a hash of
// its id, each write replacing the whole file in one step. No index, cache or
// lock; every call reads the folder again and may run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/library/item.hpp"
#include "platform/result.hpp"

namespace kestrum::library {

inline constexpr std::string_view kNoFolder = "no settings folder on this computer";

// ORVENDEL_LIBRARY when set (taken whole; an empty value counts as unset), else
// the per-user configuration folder / "orvendel" / "library"; none without either.
std::optional<stdfs::path> dir();
// The rule of dir() over given values, for callers that already hold them.
std::optional<stdfs::path> dir_from(const char* env_value, const std::optional<stdfs::path>& config_home);

// folder / (16 lower-case hex digits of the id's 64-bit FNV-1a hash) + ".json".
stdfs::path item_file(const stdfs::path& folder, std::string_view id);

// Other apps write the library too: an item file larger than this is not read.
inline constexpr size_t kItemFileCap = size_t{16} << 20;

// Stores the item unchanged (creating missing folders); `updated` is not touched.
platform::Done write(const stdfs::path& folder, const Item& item);
// Stores a copy stamped with now() in the library folder.
platform::Done save(const Item& item);
// The item in the id's file of the library folder; none when absent or malformed.
std::optional<Item> get(std::string_view id);
// Every readable item file of the folder ("*.json"), date descending then
// updated descending; unreadable and malformed files are skipped silently.
std::vector<Item> load_in(const stdfs::path& folder);
std::vector<Item> load_all();
// Deletes the id's file; a missing file or folder is no error.
platform::Done remove(std::string_view id);
platform::Done remove_in(const stdfs::path& folder, std::string_view id);
// A fingerprint of the folder that changes when an entry is added, removed or modified.
std::uint64_t stamp();
std::uint64_t stamp_in(const stdfs::path& folder);

// Unix seconds, 0 before the epoch.
std::uint64_t now();
// The local date, "%Y-%m-%d".
std::string today();

}  // namespace kestrum::library
