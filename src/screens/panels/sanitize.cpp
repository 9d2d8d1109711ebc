#include "screens/panels/sanitize.hpp"

#include <algorithm>
#include <array>
#include <cctype>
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

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void append_utf8(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Character references in an attribute value, so that the address is judged as the page would read it.
std::string decode_entities(std::string_view s) {
  static const std::pair<const char*, const char*> kNamed[] = {
      {"amp", "&"},  {"lt", "<"},       {"gt", ">"},          {"quot", "\""}, {"apos", "'"}, {"colon", ":"},
      {"tab", "\t"}, {"newline", "\n"}, {"nbsp", "\xC2\xA0"}, {"sol", "/"},   {"lpar", "("}, {"rpar", ")"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
      ++j;
      bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
      if (hex) ++j;
      size_t start = j;
      unsigned long cp = 0;
      while (j < s.size() &&
             (hex ? std::isxdigit(static_cast<unsigned char>(s[j])) : std::isdigit(static_cast<unsigned char>(s[j])))) {
        const char c = s[j];
        const unsigned long digit = c <= '9' ? static_cast<unsigned long>(c - '0')
                                             : static_cast<unsigned long>((c | 0x20) - 'a' + 10);
        if (cp < 0x110000) cp = cp * (hex ? 16 : 10) + digit;
        ++j;
      }
      if (j == start) {
        out += s[i++];
        continue;
      }
      if (j < s.size() && s[j] == ';') ++j;
      append_utf8(out, cp);
      i = j;
      continue;
    }
    bool matched = false;
    for (const auto& [name, text] : kNamed) {
      std::string_view n(name);
      if (s.substr(j, n.size()).size() == n.size() && lower(s.substr(j, n.size())) == n) {
        size_t end = j + n.size();
        if (end < s.size() && s[end] == ';') ++end;
        out += text;
        i = end;
        matched = true;
        break;
      }
    }
    if (!matched) out += s[i++];
  }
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

std::optional<std::string> safe_href(const std::string& value, std::string_view site_url) {
  auto scheme = scheme_of(value);
  if (scheme) {
    if (web_scheme(*scheme) || *scheme == "mailto") return value;
    return std::nullopt;
  }
  // A relative address would navigate the window inside the app: point it at the site instead.
  auto site_scheme = scheme_of(site_url);
  if (!site_scheme || !web_scheme(*site_scheme) || value.empty() || value[0] == '#') return std::nullopt;
  std::string base(site_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (value.rfind("//", 0) == 0) return std::nullopt;
  return base + (value[0] == '/' ? "" : "/") + value;
}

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

struct Attr {
  std::string name;
  std::string value;
};

// The attributes a kept tag may carry, in the order they are written.
std::vector<Attr> kept_attrs(const std::string& tag, const std::vector<Attr>& attrs, std::string_view site_url) {
  auto find = [&](const char* name) -> const Attr* {
    for (const auto& a : attrs)
      if (a.name == name) return &a;
    return nullptr;
  };
  std::vector<Attr> out;
  auto keep = [&](const char* name) {
    if (const Attr* a = find(name)) out.push_back({name, a->value});
  };
  if (tag == "img") {
    if (const Attr* a = find("src"))
      if (auto v = safe_src(a->value)) out.push_back({"src", *v});
    keep("alt");
    keep("width");
    keep("height");
  } else if (tag == "a") {
    if (const Attr* a = find("href"))
      if (auto v = safe_href(a->value, site_url)) out.push_back({"href", *v});
  } else if (tag == "ol") {
    keep("start");
  } else if (tag == "td" || tag == "th") {
    keep("colspan");
    keep("rowspan");
    keep("align");
  } else if (tag == "time") {
    keep("datetime");
  }
  keep("title");
  keep("lang");
  return out;
}

struct Tag {
  bool closing = false;
  bool self_closing = false;
  std::string name;
  std::vector<Attr> attrs;
  size_t end = 0;  // just after '>'
};

// A tag starting at html[at] == '<', or none when it is not one.
std::optional<Tag> read_tag(std::string_view html, size_t at) {
  Tag t;
  size_t i = at + 1;
  if (i < html.size() && html[i] == '/') {
    t.closing = true;
    ++i;
  }
  if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) return std::nullopt;
  size_t start = i;
  while (i < html.size() && name_char(html[i])) ++i;
  t.name = lower(html.substr(start, i - start));
  for (;;) {
    while (i < html.size() && (space(html[i]) || html[i] == '/')) {
      if (html[i] == '/') t.self_closing = true;
      ++i;
    }
    if (i >= html.size()) return std::nullopt;
    if (html[i] == '>') {
      t.end = i + 1;
      return t;
    }
    t.self_closing = false;
    size_t ns = i;
    while (i < html.size() && !space(html[i]) && html[i] != '>' && html[i] != '/' && html[i] != '=') ++i;
    if (i == ns) ++i;  // a stray '=' or quote: skip it
    Attr a{lower(html.substr(ns, i - ns)), {}};
    while (i < html.size() && space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && space(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        char q = html[i++];
        size_t vs = i;
        while (i < html.size() && html[i] != q) ++i;
        if (i >= html.size()) return std::nullopt;
        a.value = decode_entities(html.substr(vs, i - vs));
        ++i;
      } else {
        size_t vs = i;
        while (i < html.size() && !space(html[i]) && html[i] != '>') ++i;
        a.value = decode_entities(html.substr(vs, i - vs));
      }
    }
    if (!a.name.empty()) t.attrs.push_back(std::move(a));
  }
}

// Where the element dropped whole ends: after its closing tag, or the end of the text.
size_t skip_element(std::string_view html, size_t from, const std::string& name) {
  for (size_t i = from; (i = html.find('<', i)) != std::string_view::npos; ++i) {
    if (i + 1 < html.size() && html[i + 1] == '/') {
      auto t = read_tag(html, i);
      if (t && t->name == name) return t->end;
    }
  }
  return html.size();
}

}  // namespace

std::string sanitize_post_html(std::string_view html, std::string_view site_url) {
  std::string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size();) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    if (html.substr(lt, 4) == "<!--") {
      size_t end = html.find("-->", lt + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (lt + 1 < html.size() && (html[lt + 1] == '!' || html[lt + 1] == '?')) {
      size_t end = html.find('>', lt);
      i = end == std::string_view::npos ? html.size() : end + 1;
      continue;
    }
    auto tag = read_tag(html, lt);
    if (!tag) {
      out += "&lt;";
      i = lt + 1;
      continue;
    }
    i = tag->end;
    if (among(kDroppedWhole, tag->name)) {
      if (!tag->closing && !tag->self_closing) i = skip_element(html, i, tag->name);
      continue;
    }
    if (!among(kKeptTags, tag->name)) continue;
    if (tag->closing) {
      if (!among(kVoidTags, tag->name)) out += "</" + tag->name + ">";
      continue;
    }
    out += '<';
    out += tag->name;
    for (const auto& a : kept_attrs(tag->name, tag->attrs, site_url)) {
      out += ' ';
      out += a.name;
      out += "=\"";
      out += platform::ui::escape_attr(a.value);
      out += '"';
    }
    if (tag->name == "a") out += " rel=\"noopener noreferrer\"";
    out += '>';
  }
  return out;
}

}  // namespace quillary::screens::panels
