#include "state/post_files.hpp"

#include <algorithm>
#include <system_error>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "platform/text.hpp"

namespace quillary::state::posts {
namespace {

// The path's named components: empty ones (a trailing "/") and "." dropped.
std::vector<std::string> components(const stdfs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

// Path order component by component, on the text: "/" sorts below every byte, so
// "a/b" comes before "a.md" as comparing the components "a" and "a.md" gives.
// Only for paths listed under one folder, which share its spelling as a prefix.
bool listed_before(const stdfs::path& a, const stdfs::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    if (x[i] == y[i]) continue;
    if (x[i] == '/') return true;
    if (y[i] == '/') return false;
    return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
  }
  return x.size() < y.size();
}

// Whether every component of a relative or absolute path text is a plain name:
// no empty or "." components that the component-wise comparison would skip.
bool plain_components(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() == '/') s.remove_prefix(1);
  if (s.empty()) return false;
  size_t begin = 0;
  for (;;) {
    size_t slash = s.find('/', begin);
    std::string_view part = s.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
    if (part.empty() || part == ".") return false;
    if (slash == std::string_view::npos) return true;
    begin = slash + 1;
  }
}

// A directory listing; entries that cannot be read are left out.
template <class F>
void each_entry(const stdfs::path& folder, F&& visit) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec), end;
  if (ec) return;
  while (it != end) {
    visit(*it);
    it.increment(ec);
    if (ec) return;
  }
}

}  // namespace

bool is_bundle_index(std::string_view name) {
  return name.size() >= 6 && name.starts_with("index.") && (name.ends_with(".md") || name.ends_with(".mdx"));
}

std::vector<stdfs::path> bundle_files(const stdfs::path& folder) {
  std::vector<stdfs::path> out;
  each_entry(folder, [&](const stdfs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec) || ec) return;
    const std::string name = entry.path().filename().native();
    if (platform::fs::is_utf8(name) && is_bundle_index(name)) out.push_back(entry.path());
  });
  std::sort(out.begin(), out.end(), listed_before);
  return out;
}

std::vector<stdfs::path> post_files(const stdfs::path& folder) {
  std::vector<stdfs::path> out;
  each_entry(folder, [&](const stdfs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_directory(ec) && !ec) {
      auto inner = bundle_files(entry.path());
      out.insert(out.end(), inner.begin(), inner.end());
      return;
    }
    const stdfs::path& p = entry.path();
    const std::string ext = p.extension().native();
    const std::string name = p.filename().native();
    if ((ext == ".md" || ext == ".mdx") && !name.starts_with("index.") && !name.starts_with("_index."))
      out.push_back(p);
  });
  std::sort(out.begin(), out.end(), listed_before);
  return out;
}

std::optional<std::string> post_name(const stdfs::path& folder, const stdfs::path& path) {
  // The usual case, a path listed under the folder, without splitting both into components.
  const std::string& f = folder.native();
  const std::string& p = path.native();
  if (p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/' && plain_components(f) &&
      plain_components(std::string_view(p).substr(f.size() + 1))) {
    std::string name = platform::text::lossy_utf8(std::string_view(p).substr(f.size() + 1));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }
  auto base = components(folder);
  auto full = components(path);
  if (folder.is_absolute() != path.is_absolute() || full.size() < base.size() ||
      !std::equal(base.begin(), base.end(), full.begin()))
    return std::nullopt;
  std::string name;
  for (size_t i = base.size(); i < full.size(); ++i) {
    if (!name.empty()) name += '/';
    name += full[i];
  }
  name = platform::text::lossy_utf8(name);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool dir_has_posts(const stdfs::path& folder) {
  auto files = post_files(folder);
  if (files.empty()) return false;
  auto text = platform::fs::read_regular_text(files.front(), kPostFileCap);
  return text && frontmatter::split(*text).has_value();
}

}  // namespace quillary::state::posts
