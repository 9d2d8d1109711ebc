// The one step that makes a post's HTML safe to show inside the window: an allow-list of tags and attributes,
// re-written from scratch, so nothing in a post can run, reach the page's script bridge, restyle the window or
// navigate it.
#pragma once

#include <string>
#include <string_view>

namespace quillary::screens::panels {

// Parses the HTML as a browser would (HTML5 tree building) and writes back only plain document tags
// (paragraphs, headings, lists, tables, quotes, code, emphasis, links, images) with a few plain attributes.
// Dropped whole, content included: script, style, iframe, object, embed, svg, math, forms' fields and the like;
// one of them whose end tag never comes drops only its start tag, and the rest of the post is read on.
// Dropped attributes: every on* handler, the framework's own marks (data-*), id, style, and every class but a
// code block's "language-…". Link targets must be http, https or mailto addresses or a place in the post
// ("#…"); other relative ones are made absolute against `base_url` (the post's own address) when that is a web
// address, else dropped. Image sources may also be relative or a raster data address. Comments go; stray "<"
// becomes text.
std::string sanitize_post_html(std::string_view html, std::string_view base_url = {});

}  // namespace quillary::screens::panels
