// This application's side of the shared media library: the open site's posts
// mirrored as items of the app "quillary", and the links other apps' items hold
// to those posts kept current.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrum/library/item.hpp>

#include "plan/when.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::library {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kApp = "quillary";

// Mirrors the site's posts into the library, removes this site's items whose post
// is gone, marks the recordings social posts were made from as used, and follows
// other apps' links to the site's posts. `site` is the folder exactly as given: it
// prefixes every id ("quillary:{site}::"), so it also bounds what a run removes.
// Never fails: every failure on the way is dropped.
void sync(const std::string& site, const state::ProjectPosts& posts);

// Records on the library items holding them that a social post now carries these
// media files (files beside the post are its own and are passed over).
void attached(const stdfs::path& post, state::Channel channel, const std::vector<stdfs::path>& media);

// "Blog post: {topic}", "Blog draft: {topic}", "{Network} post: {topic}", "{Network} draft: {topic}".
std::string label_of(std::optional<state::Channel> channel, std::string_view topic, bool published);
// "" for none, "%Y-%m-%d" for a date, "%Y-%m-%dT%H:%M" for a date and time.
std::string date_of(const std::optional<plan::When>& when);
// Other apps' items that have a day, in the given order.
std::vector<::kestrum::library::Item> calendar_media(const std::vector<::kestrum::library::Item>& items);

// The item a post stands for in the library (not stored).
::kestrum::library::Item blog_item(const std::string& site, const state::ProjectConfig& settings,
                                   const state::Post& post, bool published);
::kestrum::library::Item social_item(const std::string& site, const state::SocialPost& post, bool published);

}  // namespace quillary::library
