/*
 * Turns the text of a post file into the article that goes out. Title, description and tags come
 * from the front matter; the rest becomes the body, whose addresses are then rewritten in place.
 * Root-relative addresses are completed first with the site's address, then the links still
 * relative get the post's own.
 */
#include "crosspost/article.hpp"

#include "api/queue.hpp"
#include "checks/checks.hpp"
#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"

namespace quillary::crosspost {

namespace fm = quillary::frontmatter;

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Goes on after the inserted text, so a replacement that contains the searched text is not
    // matched again.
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
  a.description = fm::text(fields, api::queue::description_key(text)).value_or("");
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

  // A canonical address ending in /post/ and the target pic.png give one ending in /post/pic.png.
  std::string base = strip_slashes(canonical_url);
  if (!base.empty()) {
    for (const auto& link : checks::links(body)) {
      const std::string& target = link.target;
      // A colon marks a target that names its scheme; it stays as it is, like one from the root or
      // within the page.
      if (target.empty() || target.find(':') != std::string::npos || target.starts_with('/') || target.starts_with('#'))
        continue;
      replace_all(body, "](" + target, "](" + base + "/" + target);
    }
  }
  a.body = std::move(body);
  a.canonical_url = std::string(canonical_url);
  return a;
}

}  // namespace quillary::crosspost
