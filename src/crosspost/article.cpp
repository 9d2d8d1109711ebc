#include "crosspost/article.hpp"

#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"

namespace quillary::crosspost {

namespace fm = quillary::frontmatter;

namespace {

// The key holding a post's description: the first of these the head has.
std::string description_key(const fm::Fields& fields) {
  for (const char* k : {"description", "summary", "excerpt"})
    if (fields.count(k) != 0) return k;
  return "description";
}

// Targets of the Markdown links and images outside ``` fences: "[", then the
// first "](" on the line, then the first ")"; a title after the address dropped.
std::vector<std::string> link_targets(std::string_view text) {
  std::vector<std::string> out;
  bool in_fence = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (fm::detail::trim_start(line).starts_with("```")) {
      in_fence = !in_fence;
    } else if (!in_fence) {
      size_t pos = 0;
      while (true) {
        size_t open = line.find('[', pos);
        if (open == std::string_view::npos) break;
        size_t mid = line.find("](", open + 1);
        if (mid == std::string_view::npos) break;
        size_t close = line.find(')', mid + 2);
        if (close == std::string_view::npos) break;
        std::string_view inside = line.substr(mid + 2, close - mid - 2);
        inside = fm::detail::trim_start(inside);
        size_t cut = 0;
        while (cut < inside.size() && !fm::detail::trim_start(inside.substr(cut)).empty() &&
               fm::detail::trim_start(inside.substr(cut)).size() == inside.size() - cut)
          ++cut;
        out.emplace_back(inside.substr(0, cut));
        pos = close + 1;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

std::string strip_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

Article Article::of(std::string_view text, std::string_view site_url, std::string_view canonical_url) {
  Article a;
  fm::Fields fields = fm::fields(text);
  a.title = fm::text(fields, "title").value_or("");
  a.description = fm::text(fields, description_key(fields)).value_or("");
  a.tags = fm::list(fields, "tags");
  std::string body(fm::body(text));

  std::string heading = "# " + a.title;
  if (body.starts_with(heading)) {
    size_t cut = heading.size();
    while (cut < body.size() && (body[cut] == '\r' || body[cut] == '\n')) ++cut;
    body.erase(0, cut);
  }

  std::string site = strip_slashes(site_url);
  if (!fm::detail::is_blank(site)) {
    replace_all(body, "](/", "](" + site + "/");
    replace_all(body, "src=\"/", "src=\"" + site + "/");
    replace_all(body, "href=\"/", "href=\"" + site + "/");
  }

  std::string base = strip_slashes(canonical_url);
  if (!base.empty()) {
    for (const std::string& target : link_targets(body)) {
      if (target.empty() || target.find(':') != std::string::npos || target.starts_with('/') ||
          target.starts_with('#'))
        continue;
      replace_all(body, "](" + target, "](" + base + "/" + target);
    }
  }
  a.body = std::move(body);
  a.canonical_url = std::string(canonical_url);
  return a;
}

}  // namespace quillary::crosspost
