// Which library files a screen is offered when it asks for some, and in which order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/library/item.hpp"

namespace kestrum::library::pick {

// What a screen asks for. Built as one chain: Want::make(app, title).with_roles(...).about(...).
struct Want {
  std::string title;
  std::vector<Role> roles;              // in order of preference; empty: any
  std::vector<std::string> extensions;  // lower case, no dot; empty: any
  std::vector<std::string> words;       // topic words, no repeats
  std::optional<stdfs::path> near;      // a recording: its item's files rank first, it is not offered
  std::vector<stdfs::path> exclude;
  std::string app;
  bool many = false;

  bool operator==(const Want&) const = default;

  static Want make(std::string app, std::string title);
  Want with_roles(std::vector<Role> preferred) &&;
  Want with_extensions(const std::vector<std::string>& accepted) &&;
  Want about(std::string_view text) &&;
  Want with_near(stdfs::path recording) &&;
  Want with_exclude(const std::vector<stdfs::path>& paths) &&;
  // ".png,.jpg" for a file chooser; empty without extensions.
  std::string accept() const;
};

struct Candidate {
  stdfs::path path;
  std::string id;
  std::string app;
  std::string title;
  std::string meta;  // role label, network, tags
  std::string day;
  std::vector<std::string> used_in;
  std::optional<std::string> reason;
  std::int32_t score = 0;
  Kind kind = Kind::Video;
  Status status = Status::Planned;
  Role role = Role::Other;

  bool operator==(const Candidate&) const = default;

  // Every word of the query occurs in the title, meta line, app or file name.
  bool matches(std::string_view query) const;
};

// Every fitting existing file of every item, best first. `now` is Unix seconds.
std::vector<Candidate> candidates(const std::vector<Item>& items, const Want& want, std::uint64_t now);
// Topic words: lower-cased alphanumeric runs of three or more characters, no stop
// words, each once, in order of first appearance.
std::vector<std::string> words(std::string_view text);
// The existing file of that role in the first item that holds the file.
std::optional<stdfs::path> companion(const std::vector<Item>& items, const stdfs::path& path, Role role);

}  // namespace kestrum::library::pick
