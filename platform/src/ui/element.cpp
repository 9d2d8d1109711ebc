/*
 * Builds the immutable element trees that the renderers in this program turn into markup, and
 * holds the escaping helpers for it. Constructors such as text(), fragment() and
 * detail::make_tag() fill a plain Node and hand it to Element::make(), which freezes it behind a
 * shared pointer. From then on elements share nodes, and a change such as keyed() works on a copy.
 * Names are checked when a tag or attribute is built, because they are later written out as they
 * are; values are escaped when written.
 */
#include "platform/ui/element.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace platform::ui {

namespace {
// Accepts a letter followed by letters, digits, '-', '_' or ':'. So "data-x" passes, while "",
// "1a" and "a b" do not.
bool plain_name(std::string_view n) {
  if (n.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(n[0])) return false;
  for (char c : n)
    if (!(alpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':')) return false;
  return true;
}
}  // namespace

bool forwarded_event(std::string_view event) {
  static constexpr std::string_view kEvents[] = {
      "click",  "dblclick",  "contextmenu", "input",     "change",    "keydown",   "keyup",      "submit",
      "paste",  "focusin",   "focusout",    "mousedown", "mousemove", "mouseup",   "mouseenter", "mouseleave",
      "scroll", "dragstart", "dragend",     "dragenter", "dragover",  "dragleave", "drop"};
  return std::find(std::begin(kEvents), std::end(kEvents), event) != std::end(kEvents);
}

void detail::check_event(const std::string& event) {
  if (!forwarded_event(event)) throw std::invalid_argument("the page does not send \"" + event + "\" events");
}

std::vector<std::string> Event::files() const {
  std::vector<std::string> out;
  auto it = data_.find("files");
  if (it == data_.end() || !it->is_array()) return out;
  for (const auto& f : *it)
    if (f.is_string()) out.push_back(f.get<std::string>());
  return out;
}

Element::Kind Element::kind() const { return node_ ? node_->kind : Kind::Empty; }

// Returns a reference, so an empty element needs a key that outlives the call: the static empty
// string.
const std::string& Element::key() const {
  static const std::string none;
  return node_ ? node_->key : none;
}

Element Element::make(detail::Node n) {
  Element e;
  e.node_ = std::make_shared<const detail::Node>(std::move(n));
  return e;
}

// Elements sharing a node are equal at once; otherwise the whole subtree is compared.
bool Element::operator==(const Element& other) const {
  if (node_ == other.node_) return true;
  if (!node_ || !other.node_) return false;
  const auto& a = *node_;
  const auto& b = *other.node_;
  if (a.kind != b.kind || a.tag != b.tag || a.key != b.key || a.attrs != b.attrs || a.handlers != b.handlers ||
      a.children != b.children)
    return false;
  if (a.kind == Kind::Component) {
    // fn_id() is compared first, so same_props() is only asked about a node of the same function.
    return a.component->fn_id() == b.component->fn_id() && a.component->same_props(*b.component);
  }
  return true;
}

namespace detail {

// Empty text adds no child, so the siblings after it move up one index; unkeyed paths are built
// from that index.
void add_child(std::vector<Element>& out, std::string_view text_value) {
  if (!text_value.empty()) out.push_back(text(text_value));
}

Element make_tag(std::string_view tag, std::initializer_list<Prop> props, std::vector<Element> children) {
  if (!plain_name(tag)) throw std::invalid_argument("not a tag name: " + std::string(tag));
  Node n;
  n.kind = Element::Kind::Tag;
  n.tag = std::string(tag);
  for (const auto& p : props) {
    switch (p.kind) {
      case Prop::Kind::Attr: n.attrs.emplace_back(p.name, p.value); break;
      case Prop::Kind::Handler: n.handlers.push_back(p.handler); break;
      case Prop::Kind::Key: n.key = p.value; break;
      case Prop::Kind::None: break;
    }
  }
  n.children = std::move(children);
  return Element::make(std::move(n));
}

}  // namespace detail

Element text(std::string_view s) {
  detail::Node n;
  n.kind = Element::Kind::Text;
  n.tag = std::string(s);
  return Element::make(std::move(n));
}

Element raw_html(std::string html) {
  detail::Node n;
  n.kind = Element::Kind::Raw;
  n.tag = std::move(html);
  return Element::make(std::move(n));
}

Element fragment(std::vector<Element> children) {
  detail::Node n;
  n.kind = Element::Kind::Fragment;
  for (auto& c : children)
    if (!c.empty()) n.children.push_back(std::move(c));
  return Element::make(std::move(n));
}

Element style_sheet(std::string_view css) {
  std::string safe;
  safe.reserve(css.size());
  for (size_t i = 0; i < css.size(); ++i) {
    // "</" could end the style element early; "<\/" means the same to CSS.
    if (css[i] == '<' && i + 1 < css.size() && css[i + 1] == '/') {
      safe += "<\\/";
      ++i;
    } else {
      safe += css[i];
    }
  }
  return el("style", {}, raw_html(std::move(safe)));
}

// Nodes are const and may be shared, so the key goes on a shallow copy; the children stay shared.
// An empty element comes back unkeyed.
Element keyed(std::string key, Element e) {
  if (e.empty()) return e;
  detail::Node n = *e.node();
  n.key = std::move(key);
  return Element::make(std::move(n));
}

Prop attr(std::string name, std::string value) {
  if (!plain_name(name)) throw std::invalid_argument("not an attribute name: " + name);
  return Prop{Prop::Kind::Attr, std::move(name), std::move(value), {}};
}

Prop flag(std::string name, bool on) {
  if (!on) return Prop{};
  return attr(std::move(name), "");
}

std::string escape_text(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_attr(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string number(double v) {
  // Infinities and NaN become "0", and so does -0, which would print as "-0".
  if (v == 0 || !std::isfinite(v)) return "0";
  // Fixed notation never uses an exponent: 1e21 gives a 1 and 21 zeros, 0.1 gives "0.1". The
  // longest finite doubles need under 340 characters, so the buffer holds any of them and the
  // error code needs no check.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace platform::ui
