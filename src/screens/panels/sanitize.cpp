#include "screens/panels/sanitize.hpp"

#include <gio/gio.h>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"

namespace quillary::screens::panels {

namespace {

constexpr std::array kKeptTags = {
    "a",     "abbr",  "b",  "blockquote", "br",    "caption",    "cite",   "code",   "dd",   "del",     "details",
    "dfn",   "div",   "dl", "dt",         "em",    "figcaption", "figure", "h1",     "h2",   "h3",      "h4",
    "h5",    "h6",    "hr", "i",          "img",   "ins",        "kbd",    "li",     "mark", "ol",      "p",
    "pre",   "q",     "s",  "samp",       "small", "span",       "strike", "strong", "sub",  "summary", "sup",
    "table", "tbody", "td", "tfoot",      "th",    "thead",      "time",   "tr",     "u",    "ul",
};
// Dropped together with everything inside them.
constexpr std::array kDroppedWhole = {"script",   "style", "iframe",   "object", "embed",     "template", "noscript",
                                      "textarea", "title", "svg",      "math",   "select",    "xmp",      "noembed",
                                      "noframes", "frame", "frameset", "applet", "plaintext", "head"};
constexpr std::array kVoidTags = {"br", "hr", "img"};

template <size_t N>
bool among(const std::array<const char*, N>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const char* t) { return name == t; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The scheme of an address as a browser reads it: control characters and blanks inside it do not count.
std::optional<std::string> scheme_of(std::string_view address) {
  std::string cleaned;
  for (char c : address)
    if (static_cast<unsigned char>(c) > 0x20) cleaned += c;
  auto colon = cleaned.find(':');
  auto stop = cleaned.find_first_of("/?#");
  if (colon == std::string::npos || (stop != std::string::npos && stop < colon)) return std::nullopt;
  return lower(cleaned.substr(0, colon));
}

bool web_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::optional<std::string> safe_src(const std::string& value) {
  auto scheme = scheme_of(value);
  if (!scheme) return value;
  if (web_scheme(*scheme)) return value;
  if (*scheme == "data") {
    std::string head = lower(value.substr(0, 32));
    for (const char* ok :
         {"data:image/png;", "data:image/jpeg;", "data:image/gif;", "data:image/webp;", "data:image/avif;"})
      if (head.rfind(ok, 0) == 0) return value;
  }
  return std::nullopt;
}

// An address relative to the post, made absolute against the post's own address. None for an address that
// leads to another host without saying which scheme ("//host/…"): it would follow the app's own.
std::optional<std::string> resolved(const std::string& value, std::string_view base) {
  if (value.rfind("//", 0) == 0) return std::nullopt;
  auto base_scheme = scheme_of(base);
  if (!base_scheme || !web_scheme(*base_scheme)) return std::nullopt;
  const std::string base_text(base);
  std::unique_ptr<char, decltype(&g_free)> out(
      g_uri_resolve_relative(base_text.c_str(), value.c_str(), G_URI_FLAGS_NONE, nullptr), g_free);
  if (!out) return std::nullopt;
  std::string absolute(out.get());
  auto scheme = scheme_of(absolute);
  if (!scheme || !web_scheme(*scheme)) return std::nullopt;
  return absolute;
}

std::optional<std::string> safe_href(const std::string& value, std::string_view base) {
  auto scheme = scheme_of(value);
  if (scheme) {
    if (web_scheme(*scheme) || *scheme == "mailto") return value;
    return std::nullopt;
  }
  if (value.empty()) return std::nullopt;
  // A place in the same post stays one; any other relative address would navigate the window inside the app.
  if (value[0] == '#') return value;
  return resolved(value, base);
}

// Only the language marks a code block's fence gives ("language-cpp"), nothing that could restyle the window.
std::optional<std::string> language_classes(std::string_view value) {
  std::string out;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() &&
           (value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\f' || value[i] == '\r'))
      ++i;
    size_t start = i;
    while (i < value.size() &&
           !(value[i] == ' ' || value[i] == '\t' || value[i] == '\n' || value[i] == '\f' || value[i] == '\r'))
      ++i;
    std::string_view word = value.substr(start, i - start);
    constexpr std::string_view kLanguage = "language-";
    if (word.size() <= kLanguage.size() || !word.starts_with(kLanguage)) continue;
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
             c == '+' || c == '#' || c == '.';
    });
    if (!plain) continue;
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

struct Attr {
  std::string name;
  std::string value;
};

// The attributes a kept tag may carry, in the order they are written.
std::vector<Attr> kept_attrs(const std::string& tag, const GumboVector& attrs, std::string_view base) {
  auto find = [&](const char* name) -> const char* {
    const GumboAttribute* a = gumbo_get_attribute(&attrs, name);
    return a ? a->value : nullptr;
  };
  std::vector<Attr> out;
  auto keep = [&](const char* name) {
    if (const char* v = find(name)) out.push_back({name, v});
  };
  if (tag == "img") {
    if (const char* v = find("src"))
      if (auto ok = safe_src(v)) out.push_back({"src", *ok});
    keep("alt");
    keep("width");
    keep("height");
  } else if (tag == "a") {
    if (const char* v = find("href"))
      if (auto ok = safe_href(v, base)) out.push_back({"href", *ok});
  } else if (tag == "ol") {
    keep("start");
  } else if (tag == "td" || tag == "th") {
    keep("colspan");
    keep("rowspan");
    keep("align");
  } else if (tag == "time") {
    keep("datetime");
  } else if (tag == "code") {
    if (const char* v = find("class"))
      if (auto ok = language_classes(v)) out.push_back({"class", *ok});
  }
  keep("title");
  keep("lang");
  return out;
}

// Deeper markup than this is dropped, so a hostile post cannot exhaust the stack.
constexpr int kDeepest = 256;
// How many times the rest of a post is parsed again after an element left open (below); beyond that the rest
// is dropped, so a post of many open tags cannot make the preview slow.
constexpr int kReparses = 16;

// One parse of a post's HTML: where it came from and what is kept of it.
struct Writing {
  std::string_view source;  // the text this parse's positions count in
  std::string_view base;
  int& reparses;  // left for this post
  std::string& out;
};

void write_children(const GumboNode& node, const Writing& w, int depth);
void write_document(std::string_view html, std::string_view base, int& reparses, std::string& out);

// An element dropped with its contents whose end tag never comes holds the rest of the post: the parser put
// everything after it inside (an <object>'s children, a <textarea>'s or <script>'s text). Only its start tag is
// dropped then, and the rest is read as a post of its own. Markup of another namespace (SVG, MathML) needs none
// of this: the parser ends it where plain markup starts, so what it holds is its own.
bool holds_the_rest(const GumboNode& node, const Writing& w) {
  const GumboElement& el = node.v.element;
  return (node.parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) != 0 && el.tag_namespace == GUMBO_NAMESPACE_HTML &&
         el.original_tag.length > 0 && el.end_pos.offset >= w.source.size() &&
         el.start_pos.offset + el.original_tag.length <= w.source.size();
}

void write_rest(const GumboNode& node, const Writing& w, int depth) {
  if (depth >= kDeepest || w.reparses <= 0) return;
  --w.reparses;
  const GumboElement& el = node.v.element;
  write_document(w.source.substr(el.start_pos.offset + el.original_tag.length), w.base, w.reparses, w.out);
}

void write_node(const GumboNode& node, const Writing& w, int depth) {
  std::string& out = w.out;
  switch (node.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE: out += platform::ui::escape_text(node.v.text.text); return;
    case GUMBO_NODE_ELEMENT: break;
    case GUMBO_NODE_TEMPLATE:
      if (holds_the_rest(node, w)) write_rest(node, w, depth);
      return;
    default:  // comments, CDATA and the document itself
      return;
  }
  const GumboElement& el = node.v.element;
  // Markup of another namespace (SVG, MathML) is dropped whole, whatever its names.
  if (el.tag_namespace != GUMBO_NAMESPACE_HTML) return;
  std::string name;
  if (el.tag == GUMBO_TAG_UNKNOWN) {
    GumboStringPiece original = el.original_tag;
    gumbo_tag_from_original_text(&original);
    name = lower(std::string_view(original.data, original.length));
  } else {
    name = gumbo_normalized_tagname(el.tag);
  }
  if (among(kDroppedWhole, name)) {
    if (holds_the_rest(node, w)) write_rest(node, w, depth);
    return;
  }
  if (!among(kKeptTags, name)) {
    write_children(node, w, depth);
    return;
  }
  out += '<';
  out += name;
  for (const auto& a : kept_attrs(name, el.attributes, w.base)) {
    out += ' ';
    out += a.name;
    out += "=\"";
    out += platform::ui::escape_attr(a.value);
    out += '"';
  }
  if (name == "a") out += " rel=\"noopener noreferrer\"";
  out += '>';
  if (among(kVoidTags, name)) return;
  write_children(node, w, depth);
  out += "</";
  out += name;
  out += '>';
}

void write_children(const GumboNode& node, const Writing& w, int depth) {
  if (depth >= kDeepest) return;
  const GumboVector& children = node.v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    write_node(*static_cast<const GumboNode*>(children.data[i]), w, depth + 1);
}

void write_document(std::string_view html, std::string_view base, int& reparses, std::string& out) {
  // Parsed as a whole document rather than a fragment: this parser leaves a paragraph inside an unclosed
  // <svg> or <math> in fragment mode, where a browser (and its document mode) closes them first.
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  if (!parsed || !parsed->root || parsed->root->type != GUMBO_NODE_ELEMENT) return;
  const Writing w{.source = html, .base = base, .reparses = reparses, .out = out};
  const GumboVector& top = parsed->root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto& node = *static_cast<const GumboNode*>(top.data[i]);
    if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE) continue;
    if (node.v.element.tag == GUMBO_TAG_BODY) {
      write_children(node, w, 0);
    } else if (node.v.element.tag == GUMBO_TAG_HEAD) {
      // Nothing kept lands in the head; only an element there left open can hold the rest of the post.
      const GumboVector& inside = node.v.element.children;
      for (unsigned j = 0; j < inside.length; ++j) {
        const auto& child = *static_cast<const GumboNode*>(inside.data[j]);
        if (child.type == GUMBO_NODE_ELEMENT || child.type == GUMBO_NODE_TEMPLATE) write_node(child, w, 1);
      }
    } else {
      write_node(node, w, 0);  // a <frameset> in place of the body
    }
  }
}

}  // namespace

std::string sanitize_post_html(std::string_view html, std::string_view base_url) {
  std::string out;
  out.reserve(html.size());
  int reparses = kReparses;
  write_document(html, base_url, reparses, out);
  return out;
}

}  // namespace quillary::screens::panels
