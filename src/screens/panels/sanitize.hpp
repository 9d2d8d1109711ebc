// The one step that makes a post's HTML safe to show inside the window: an allow-list of tags and attributes,
// re-written from scratch, so nothing in a post can run, reach the page's script bridge, restyle the window or
// navigate it.
#pragma once

#include <string>
#include <string_view>

namespace quillary::screens::panels {

// Keeps only plain document tags (paragraphs, headings, lists, tables, quotes, code, emphasis, links, images)
// with a few plain attributes. Dropped whole, content included: script, style, iframe, object, svg, forms and
// the like. Dropped attributes: every on* handler, the framework's own marks (data-*), id, class, style.
// Link targets must be http, https or mailto addresses (relative ones are made absolute with `site_url` when
// that is a web address, else dropped); image sources may also be relative or a raster data address. Comments
// go; stray "<" becomes text.
std::string sanitize_post_html(std::string_view html, std::string_view site_url = {});

}  // namespace quillary::screens::panels
