// The path of a post file, kept as its text alone: std::filesystem::path keeps a copy of
// every component beside its text, which for a site of thousands of posts is more than
// their heads. Converts to and from std::filesystem::path; equal as paths are, component
// by component.
#pragma once

#include <compare>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

namespace quillary::state {

class PostPath {
 public:
  PostPath() = default;
  PostPath(const std::filesystem::path& path) : text_(path.native()) {}  // NOLINT(implicit)
  PostPath(std::string text) : text_(std::move(text)) {}                 // NOLINT(implicit)
  PostPath(const char* text) : text_(text) {}                            // NOLINT(implicit)

  operator std::filesystem::path() const { return text_; }  // NOLINT(implicit)
  std::filesystem::path fs() const { return text_; }

  const std::string& native() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  std::string string() const { return text_; }
  bool empty() const { return text_.empty(); }

  std::filesystem::path filename() const { return fs().filename(); }
  std::filesystem::path parent_path() const { return fs().parent_path(); }
  bool has_parent_path() const { return fs().has_parent_path(); }
  std::filesystem::path extension() const { return fs().extension(); }
  std::filesystem::path stem() const { return fs().stem(); }
  std::filesystem::path lexically_normal() const { return fs().lexically_normal(); }
  std::filesystem::path operator/(const std::filesystem::path& rest) const { return fs() / rest; }

  // The same text is the same path. Texts without a doubled separator spell their components one way only, so
  // two such texts that differ are different paths; only the rest are compared as paths.
  friend bool operator==(const PostPath& a, const PostPath& b) { return same(a.text_, b.text_); }
  friend bool operator==(const PostPath& a, const std::filesystem::path& b) { return same(a.text_, b.native()); }
  friend bool operator==(const PostPath& a, const std::string& b) { return a == std::filesystem::path(b); }
  friend bool operator==(const PostPath& a, const char* b) { return a == std::filesystem::path(b); }
  friend std::strong_ordering operator<=>(const PostPath& a, const PostPath& b) {
    if (a.text_ == b.text_) return std::strong_ordering::equal;
    return a.fs() <=> b.fs();
  }
  friend std::strong_ordering operator<=>(const PostPath& a, const std::filesystem::path& b) {
    if (a.text_ == b.native()) return std::strong_ordering::equal;
    return a.fs() <=> b;
  }
  friend std::ostream& operator<<(std::ostream& out, const PostPath& path) { return out << path.fs(); }

 private:
  static bool same(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (a.find("//") == std::string::npos && b.find("//") == std::string::npos) return false;
    return std::filesystem::path(a) == std::filesystem::path(b);
  }

  std::string text_;
};

}  // namespace quillary::state
