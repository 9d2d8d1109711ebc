/*
 * Turns a release manifest into an update offer, without any network or file access. newer_than
 * runs the steps in order: parse_manifest checks the JSON, is_newer compares its version with the
 * current one, and choose picks a download for the system. Parsing is strict, so a wrongly typed
 * field that is read discards the manifest, while choosing is lenient and falls back step by step.
 * If no download fits, the offer still stands with the page address alone.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "kestrum/update_check.hpp"
#include "platform/json.hpp"

namespace kestrum::update_check {

namespace {

using platform::json::Json;

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with an optional single leading "+", within 32 bits.
std::optional<std::uint32_t> read_number(std::string_view s) {
  // from_chars does not accept a plus sign. The digit test that follows still rejects "++1" and
  // "-1".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // 4294967296 is reported as out of range here rather than wrapping to 0.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty parts: "a..b" gives three, and an empty text gives one. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Works on text, so digit runs of any length compare without overflow: "2" sorts before "10"
// because it is shorter, and "007" equals "7".
int compare_identifiers(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Numeric identifiers compare by value; strip leading zeros and compare by length first.
    auto strip = [](std::string_view s) {
      while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
      return s;
    };
    a = strip(a), b = strip(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  // A numeric identifier sorts before one with other characters, so "1" comes before "rc".
  if (an != bn) return an ? -1 : 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// One malformed entry fails the whole map, and out may then be partly filled; parse_manifest drops
// it in that case. A missing sha256 is accepted and stays empty.
bool read_artifacts(const Json& value, Artifacts& out) {
  if (!value.is_object()) return false;
  for (const auto& [kind, entry] : value.items()) {
    if (!entry.is_object()) return false;
    auto url = entry.find("url");
    if (url == entry.end() || !url->is_string()) return false;
    Artifact artifact{url->get<std::string>(), {}};
    if (auto sha = entry.find("sha256"); sha != entry.end()) {
      if (!sha->is_string()) return false;
      artifact.sha256 = sha->get<std::string>();
    }
    out.emplace(kind, std::move(artifact));
  }
  return true;
}

const Artifacts* map_for(const LatestJson& m, std::string_view os) {
  if (os == "linux") return &m.platforms.linux;
  if (os == "windows") return &m.platforms.windows;
  if (os == "macos") return &m.platforms.macos;
  return nullptr;
}

// Order matters: choose takes the first kind present in the manifest.
std::vector<std::string_view> preferred_kinds(std::string_view os) {
  if (os == "linux") return {"appimage", "deb", "tarball"};
  if (os == "windows") return {"msi", "exe", "exe_or_msi"};
  if (os == "macos") return {"dmg"};
  return {};
}

}  // namespace

// Needs three dotted numbers. "v1.2.3-rc.1+5" gives 1, 2, 3 and pre "rc.1", while "1.2" gives
// nullopt.
std::optional<Version> parse_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  auto first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  Version v;
  auto major = read_number(text.substr(0, first));
  auto minor = read_number(text.substr(first + 1, second - first - 1));
  if (!major || !minor) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  std::string_view rest = text.substr(second + 1);
  size_t cut = rest.find_first_of("-+.");
  auto patch = read_number(rest.substr(0, cut));
  if (!patch) return std::nullopt;
  v.patch = *patch;
  if (cut != std::string_view::npos && rest[cut] == '-') {
    std::string_view pre = rest.substr(cut + 1);
    pre = pre.substr(0, pre.find('+'));
    // An empty pre-release ("1.2.3-") still sorts before the release.
    v.pre = pre.empty() ? std::string("-") : std::string(pre);
  }
  return v;
}

// Returns -1, 0 or 1. The numbers decide first, then the pre-release parts from left to right.
int compare(const Version& a, const Version& b) {
  const std::array<std::uint32_t, 3> x{a.major, a.minor, a.patch}, y{b.major, b.minor, b.patch};
  if (x != y) return x < y ? -1 : 1;
  // An empty pre marks a release, which outranks its pre-releases: 1.2.0 is above 1.2.0-rc.1.
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;
  }
  auto pa = split_dots(a.pre), pb = split_dots(b.pre);
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (int c = compare_identifiers(pa[i], pb[i]); c != 0) return c;
  }
  if (pa.size() == pb.size()) return 0;
  // With all shared parts equal, the longer list wins: "rc" sorts before "rc.1".
  return pa.size() < pb.size() ? -1 : 1;
}

// False when either version cannot be parsed, so an odd version leads to no offer.
bool is_newer(std::string_view latest, std::string_view current) {
  auto l = parse_version(latest);
  auto c = parse_version(current);
  return l && c && compare(*l, *c) > 0;
}

std::optional<LatestJson> parse_manifest(std::string_view text) {
  auto parsed = platform::json::parse(text);
  // Repeated keys are refused, as it would be unclear which value counts.
  if (!parsed.ok() || !parsed->duplicates.empty()) return std::nullopt;
  const Json& root = parsed->value;
  if (!root.is_object()) return std::nullopt;
  LatestJson m;
  auto version = root.find("version");
  if (version == root.end() || !version->is_string()) return std::nullopt;
  m.version = version->get<std::string>();
  if (auto tag = root.find("tag"); tag != root.end()) {
    if (!tag->is_string()) return std::nullopt;
    m.tag = tag->get<std::string>();
  }
  if (auto platforms = root.find("platforms"); platforms != root.end()) {
    if (!platforms->is_object()) return std::nullopt;
    const std::pair<const char*, Artifacts*> maps[] = {
        {"macos", &m.platforms.macos}, {"windows", &m.platforms.windows}, {"linux", &m.platforms.linux}};
    // Other platform keys are skipped unread, so they cannot spoil the manifest.
    for (const auto& [key, target] : maps) {
      auto it = platforms->find(key);
      if (it != platforms->end() && !read_artifacts(*it, *target)) return std::nullopt;
    }
  }
  return m;
}

// Tries package kinds first, then exact architecture names, then keys containing such a name, then
// a lone entry. For linux on x86_64 with the keys "arm64-rpm" and "amd64-rpm", the first two steps
// find nothing and the third picks "amd64-rpm".
std::optional<Artifact> choose(const LatestJson& manifest, std::string_view os, std::string_view arch) {
  const Artifacts* map = map_for(manifest, os);
  if (!map) return std::nullopt;
  auto exact = [&](std::string_view key) -> std::optional<Artifact> {
    auto it = map->find(std::string(key));
    if (it == map->end()) return std::nullopt;
    return it->second;
  };
  for (auto kind : preferred_kinds(os)) {
    if (auto a = exact(kind)) return a;
  }
  std::vector<std::string_view> names;
  if (arch == "x86_64") names = {"x86_64", "amd64", "x64"};
  if (arch == "aarch64") names = {"aarch64", "arm64"};
  // An architecture without known aliases is matched by its exact name only.
  if (names.empty()) {
    if (auto a = exact(arch)) return a;
  } else {
    for (auto name : names) {
      if (auto a = exact(name)) return a;
    }
    for (auto name : names) {
      for (const auto& [key, artifact] : *map) {
        if (key.find(name) != std::string::npos) return artifact;
      }
    }
  }
  if (map->size() == 1) return map->begin()->second;
  return std::nullopt;
}

// "a.deb" becomes "a.deb?src=updater", and "a.deb?x=1" becomes "a.deb?x=1&src=updater".
std::string with_updater_marker(std::string_view url) {
  std::string out(url);
  out += url.find('?') == std::string_view::npos ? "?" : "&";
  out += "src=updater";
  return out;
}

std::optional<UpdateInfo> newer_than(std::string_view manifest, std::string_view current, std::string_view os,
                                     std::string_view arch, std::string_view page) {
  auto m = parse_manifest(manifest);
  if (!m || !is_newer(m->version, current)) return std::nullopt;
  UpdateInfo info{m->version, m->tag, std::string(page), {}};
  auto artifact = choose(*m, os, arch);
  // The address and its digest are set together, so a digest is not passed on without its
  // download.
  if (artifact && !artifact->url.empty()) {
    info.download_url = with_updater_marker(artifact->url);
    info.sha256 = artifact->sha256;
  }
  return info;
}

}  // namespace kestrum::update_check
