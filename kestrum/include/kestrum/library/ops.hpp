// The operations through which every app of the maker changes the shared media
// library. Each reads what it needs when called, writes each changed item as one
// whole-file replacement and holds nothing between calls; no lock is taken, so a
// change another process writes to the same item between our read and our write
// is lost (the last replacement wins).
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/library/item.hpp"
#include "platform/result.hpp"

namespace kestrum::library {

// Merges an app's own view of an item into the stored one: the user's and other
// apps' tags, links, notes and address survive, and for media a status set by hand
// or raised by use survives a report the app repeats. Writes nothing when the
// result equals the stored item. A stored file that does not parse counts as absent.
platform::Result<Item> upsert(Item item);
platform::Result<Item> upsert_in(const stdfs::path& folder, Item item);

// Records that a work used the file: the first item (load order) holding it gets
// the link (matched by target) and at least that status. False when no item holds it.
platform::Result<bool> used(const stdfs::path& path, Link link, Status status);
platform::Result<bool> used_in(const stdfs::path& folder, const stdfs::path& path, Link link, Status status);

// Hand edits of one item by id.
platform::Done set_status(std::string_view id, Status status);
// "2026-11-05" or "2026-11-05T09:00" (trimmed); media items only.
platform::Done set_date(std::string_view id, std::string_view date);
platform::Done set_tags(std::string_view id, const std::vector<std::string>& tags);
platform::Done set_notes(std::string_view id, std::string_view notes);

// New "library:{path}" items, status ready, for the video, audio and picture files
// among the paths that no item holds yet; the items added, in path order.
platform::Result<std::vector<Item>> add_files(const std::vector<stdfs::path>& paths);

// Equal component by component, else equal once both are resolved on disk.
bool same_file(const stdfs::path& a, const stdfs::path& b);

// Plans an idea: id "plan:{unix seconds}-{slug of the title}", app "library", status planned.
platform::Result<Item> plan(Kind kind, std::string_view title, std::string_view date, std::string_view notes,
                            std::vector<std::string> tags);
platform::Result<Item> plan_in(const stdfs::path& folder, Kind kind, std::string_view title, std::string_view date,
                               std::string_view notes, std::vector<std::string> tags);
// The lower-cased title with every character that is not a letter or digit made "-".
std::string slug(std::string_view title);

// Hands a planned idea's notes, tags and links to the item made for it and deletes the idea.
platform::Result<Item> fulfil(std::string_view idea_id, std::string_view item_id);
platform::Result<Item> fulfil_in(const stdfs::path& folder, std::string_view idea_id, std::string_view item_id);

// Removes the app's items whose id has the prefix and is not kept.
platform::Done retain(std::string_view app, std::string_view prefix, const std::set<std::string>& keep);
platform::Done retain_in(const stdfs::path& folder, std::string_view app, std::string_view prefix,
                         const std::set<std::string>& keep);

// The merge of upsert_in without any I/O: the new item (its auto already set)
// merged with the stored one.
Item merge(Item incoming, const Item& stored);

}  // namespace kestrum::library
