// Element trees: what a component returns. Every text and attribute value is escaped when rendered; raw_html()
// is the only way to put markup in.
//
//   ui::div({ui::cls("row"), ui::on_click([=] { selected.set(path); })},
//           ui::span({ui::cls("title")}, post.title),        // a string child is escaped text
//           ui::each(tags, [](auto& t) { return t; }, [](auto& t) { return ui::span({}, t); }));
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::ui {

using Json = nlohmann::json;

class Scope;
class Element;

// What the page sends with an event: the target's value, checked state, key, pointer position, dropped files...
class Event {
 public:
  Event() = default;
  explicit Event(Json data) : data_(std::move(data)) {}
  const Json& data() const { return data_; }
  // The target's value (inputs, text areas, selects); empty when it has none.
  std::string value() const { return str("v"); }
  bool checked() const { return data_.value("checked", false); }
  // KeyboardEvent.key ("Escape", "Enter", "a").
  std::string key() const { return str("key"); }
  bool ctrl() const { return data_.value("ctrl", false); }
  bool shift() const { return data_.value("shift", false); }
  bool meta() const { return data_.value("meta", false); }
  bool alt() const { return data_.value("alt", false); }
  double client_x() const { return num("x"); }
  double client_y() const { return num("y"); }
  // The pointer's position inside the element the handler is on (mouse and drag events).
  double offset_x() const { return num("ox"); }
  double offset_y() const { return num("oy"); }
  int button() const { return static_cast<int>(num("button")); }
  // MouseEvent.buttons: the buttons held while the event happened (1 left, 2 right, 4 middle).
  int buttons() const { return static_cast<int>(num("buttons")); }
  // Full paths of dropped files or of files chosen in a file input, in the order the window reports them.
  std::vector<std::string> files() const;

 private:
  std::string str(const char* k) const {
    auto it = data_.find(k);
    return it != data_.end() && it->is_string() ? it->get<std::string>() : std::string();
  }
  double num(const char* k) const {
    auto it = data_.find(k);
    return it != data_.end() && it->is_number() ? it->get<double>() : 0.0;
  }
  Json data_ = Json::object();
};

using HandlerFn = std::function<void(const Event&)>;

struct Handler {
  std::string event;  // DOM event type: "click", "input", "keydown", "drop"...
  std::shared_ptr<const HandlerFn> fn;
  bool prevent_default = false;
  bool stop_propagation = false;
  bool operator==(const Handler& o) const {
    return event == o.event && fn == o.fn && prevent_default == o.prevent_default &&
           stop_propagation == o.stop_propagation;
  }
};

// One item of an element's property list: an attribute, an event handler or the element's key.
struct Prop {
  enum class Kind : uint8_t { Attr, Handler, Key, None };
  Kind kind = Kind::None;
  std::string name;
  std::string value;
  Handler handler;
};

namespace detail {
// A component use inside a tree: the function and its properties.
struct ComponentNode {
  virtual ~ComponentNode() = default;
  virtual const void* fn_id() const = 0;
  virtual bool same_props(const ComponentNode& other) const = 0;
  virtual Element render(Scope& s) const = 0;
  std::string key;
};

struct Node;
}  // namespace detail

class Element {
 public:
  enum class Kind : uint8_t { Empty, Tag, Text, Raw, Fragment, Component };

  Element() = default;  // renders nothing
  Kind kind() const;
  bool empty() const { return node_ == nullptr; }
  const detail::Node* node() const { return node_.get(); }
  const std::string& key() const;

  // Deep equality: same tags, attributes, texts, component properties and the same handler objects.
  bool operator==(const Element& other) const;

  static Element make(detail::Node n);

 private:
  std::shared_ptr<const detail::Node> node_;
};

namespace detail {
struct Node {
  Element::Kind kind = Element::Kind::Empty;
  std::string tag;  // the tag, or the text of a Text or Raw node
  std::string key;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Handler> handlers;
  std::vector<Element> children;
  std::shared_ptr<const ComponentNode> component;
};

inline void add_child(std::vector<Element>& out, Element e) {
  if (!e.empty()) out.push_back(std::move(e));
}
void add_child(std::vector<Element>& out, std::string_view text);
inline void add_child(std::vector<Element>& out, const std::string& text) { add_child(out, std::string_view(text)); }
inline void add_child(std::vector<Element>& out, const char* text) { add_child(out, std::string_view(text)); }
inline void add_child(std::vector<Element>& out, std::optional<Element> e) {
  if (e) add_child(out, std::move(*e));
}
inline void add_child(std::vector<Element>& out, std::vector<Element> es) {
  for (auto& e : es) add_child(out, std::move(e));
}

Element make_tag(std::string_view tag, std::initializer_list<Prop> props, std::vector<Element> children);
}  // namespace detail

// ---- Nodes ----

// Text, escaped.
Element text(std::string_view s);
// Markup put in as it is. Only for HTML the program itself made safe (the preview's sanitised output).
Element raw_html(std::string html);
// Several nodes side by side.
Element fragment(std::vector<Element> children);
// A style element holding `css` (kept verbatim, with "</" neutralised so it cannot close the element).
Element style_sheet(std::string_view css);

// Any element by tag name. Tag and attribute names must be plain names ([A-Za-z][A-Za-z0-9:_-]*).
template <class... C>
Element el(std::string_view tag, std::initializer_list<Prop> props, C&&... children) {
  std::vector<Element> kids;
  kids.reserve(sizeof...(C));
  (detail::add_child(kids, std::forward<C>(children)), ...);
  return detail::make_tag(tag, props, std::move(kids));
}

#define PLATFORM_UI_TAG(name, tag)                                   \
  template <class... C>                                              \
  Element name(std::initializer_list<Prop> props, C&&... children) { \
    return el(tag, props, std::forward<C>(children)...);             \
  }
PLATFORM_UI_TAG(div, "div")
PLATFORM_UI_TAG(span, "span")
PLATFORM_UI_TAG(button, "button")
PLATFORM_UI_TAG(a, "a")
PLATFORM_UI_TAG(p, "p")
PLATFORM_UI_TAG(input, "input")
PLATFORM_UI_TAG(textarea, "textarea")
PLATFORM_UI_TAG(select, "select")
PLATFORM_UI_TAG(option, "option")
PLATFORM_UI_TAG(label, "label")
PLATFORM_UI_TAG(header, "header")
PLATFORM_UI_TAG(footer, "footer")
PLATFORM_UI_TAG(section, "section")
PLATFORM_UI_TAG(nav, "nav")
PLATFORM_UI_TAG(main_el, "main")
PLATFORM_UI_TAG(aside, "aside")
PLATFORM_UI_TAG(ul, "ul")
PLATFORM_UI_TAG(ol, "ol")
PLATFORM_UI_TAG(li, "li")
PLATFORM_UI_TAG(h1, "h1")
PLATFORM_UI_TAG(h2, "h2")
PLATFORM_UI_TAG(h3, "h3")
PLATFORM_UI_TAG(h4, "h4")
PLATFORM_UI_TAG(strong, "strong")
PLATFORM_UI_TAG(em, "em")
PLATFORM_UI_TAG(small, "small")
PLATFORM_UI_TAG(code, "code")
PLATFORM_UI_TAG(pre, "pre")
PLATFORM_UI_TAG(img, "img")
PLATFORM_UI_TAG(form, "form")
PLATFORM_UI_TAG(table, "table")
PLATFORM_UI_TAG(thead, "thead")
PLATFORM_UI_TAG(tbody, "tbody")
PLATFORM_UI_TAG(tr, "tr")
PLATFORM_UI_TAG(td, "td")
PLATFORM_UI_TAG(th, "th")
PLATFORM_UI_TAG(br, "br")
PLATFORM_UI_TAG(hr, "hr")
PLATFORM_UI_TAG(details, "details")
PLATFORM_UI_TAG(summary, "summary")
PLATFORM_UI_TAG(video, "video")
PLATFORM_UI_TAG(audio, "audio")
PLATFORM_UI_TAG(svg, "svg")
PLATFORM_UI_TAG(path, "path")
PLATFORM_UI_TAG(rect, "rect")
PLATFORM_UI_TAG(circle, "circle")
PLATFORM_UI_TAG(polygon, "polygon")
PLATFORM_UI_TAG(line, "line")
PLATFORM_UI_TAG(g, "g")
#undef PLATFORM_UI_TAG

// A keyed list: `key_of` gives each item a stable key, so the page keeps the item's element (and its handlers)
// across renders, and events from an item that has gone are dropped.
template <class Range, class KeyFn, class RenderFn>
Element each(const Range& items, KeyFn key_of, RenderFn render) {
  std::vector<Element> out;
  for (const auto& item : items) {
    Element e = render(item);
    if (e.empty()) continue;
    detail::Node n = *e.node();
    n.key = std::string(key_of(item));
    out.push_back(Element::make(std::move(n)));
  }
  return fragment(std::move(out));
}

// The same element with a key: a changed key makes the page build it (and the components in it) afresh.
Element keyed(std::string key, Element e);

// ---- Properties ----

Prop attr(std::string name, std::string value);
// A boolean attribute ("disabled", "checked", "multiple"): present only when `on`.
Prop flag(std::string name, bool on);
inline Prop cls(std::string v) { return attr("class", std::move(v)); }
inline Prop id(std::string v) { return attr("id", std::move(v)); }
inline Prop type(std::string v) { return attr("type", std::move(v)); }
inline Prop value(std::string v) { return attr("value", std::move(v)); }
inline Prop title(std::string v) { return attr("title", std::move(v)); }
inline Prop href(std::string v) { return attr("href", std::move(v)); }
inline Prop style(std::string v) { return attr("style", std::move(v)); }
inline Prop aria_label(std::string v) { return attr("aria-label", std::move(v)); }
inline Prop placeholder(std::string v) { return attr("placeholder", std::move(v)); }
inline Prop src(std::string v) { return attr("src", std::move(v)); }
inline Prop alt(std::string v) { return attr("alt", std::move(v)); }
inline Prop key(std::string k) { return Prop{Prop::Kind::Key, {}, std::move(k), {}}; }
// Focuses the element when the page first shows it (and again when the page is rebuilt after a reload). Focus,
// caret and a half-typed value of the focused field are kept across re-renders anyway.
inline Prop autofocus() { return attr("data-ui-focus", ""); }
inline Prop none() { return Prop{}; }
// Adds `p` only when `cond` holds.
inline Prop when(bool cond, Prop p) { return cond ? std::move(p) : Prop{}; }

struct HandlerOptions {
  bool prevent_default = false;
  bool stop_propagation = false;
};

// True for the DOM events the page sends to handlers: click, dblclick, contextmenu, input, change, keydown, keyup,
// submit, paste, focusin, focusout, mousedown, mousemove, mouseup, mouseenter, mouseleave, scroll, dragstart,
// dragend, dragenter, dragover, dragleave, drop. Mousemove, scroll and dragover come at most once a frame.
bool forwarded_event(std::string_view event);

namespace detail {
// Throws std::invalid_argument for an event the page does not send.
void check_event(const std::string& event);

template <class F>
HandlerFn wrap_handler(F fn) {
  if constexpr (std::is_invocable_v<F&, const Event&>) {
    return HandlerFn(std::move(fn));
  } else {
    return [fn = std::move(fn)](const Event&) mutable { fn(); };
  }
}
}  // namespace detail

// A handler for a DOM event. `fn` takes `const Event&` or nothing. It runs on the UI thread; it outlives the
// render that made it, so it captures by value.
template <class F>
Prop on(std::string event, F fn, HandlerOptions opts = {}) {
  detail::check_event(event);
  Prop p;
  p.kind = Prop::Kind::Handler;
  p.handler = Handler{std::move(event), std::make_shared<const HandlerFn>(detail::wrap_handler(std::move(fn))),
                      opts.prevent_default, opts.stop_propagation};
  return p;
}
template <class F>
Prop on_click(F fn, HandlerOptions o = {}) {
  return on("click", std::move(fn), o);
}
template <class F>
Prop on_dblclick(F fn, HandlerOptions o = {}) {
  return on("dblclick", std::move(fn), o);
}
template <class F>
Prop on_input(F fn, HandlerOptions o = {}) {
  return on("input", std::move(fn), o);
}
template <class F>
Prop on_change(F fn, HandlerOptions o = {}) {
  return on("change", std::move(fn), o);
}
template <class F>
Prop on_keydown(F fn, HandlerOptions o = {}) {
  return on("keydown", std::move(fn), o);
}
template <class F>
Prop on_submit(F fn) {
  return on("submit", std::move(fn), {.prevent_default = true});
}
template <class F>
Prop on_mousedown(F fn, HandlerOptions o = {}) {
  return on("mousedown", std::move(fn), o);
}
template <class F>
Prop on_mousemove(F fn, HandlerOptions o = {}) {
  return on("mousemove", std::move(fn), o);
}
template <class F>
Prop on_mouseup(F fn, HandlerOptions o = {}) {
  return on("mouseup", std::move(fn), o);
}
template <class F>
Prop on_mouseleave(F fn, HandlerOptions o = {}) {
  return on("mouseleave", std::move(fn), o);
}
// Drag-over and drop prevent the page's default action, so that files can be dropped on the element.
template <class F>
Prop on_dragover(F fn) {
  return on("dragover", std::move(fn), {.prevent_default = true});
}
template <class F>
Prop on_dragleave(F fn) {
  return on("dragleave", std::move(fn));
}
template <class F>
Prop on_drop(F fn) {
  return on("drop", std::move(fn), {.prevent_default = true});
}
template <class F>
Prop on_dragstart(F fn, HandlerOptions o = {}) {
  return on("dragstart", std::move(fn), o);
}
template <class F>
Prop on_dragend(F fn, HandlerOptions o = {}) {
  return on("dragend", std::move(fn), o);
}

// ---- Rendering ----

std::string escape_text(std::string_view s);
std::string escape_attr(std::string_view s);
// Shortest decimal form that reads back as the same double, without exponent or trailing ".0".
std::string number(double v);

}  // namespace platform::ui
