/*
 * Runs a user interface without a browser: it plays the page's part for a Root, and lets a caller
 * look into the result and act on it. Reading takes two ways. html() and the find methods walk the
 * component tree with Collect, while page_html() puts together the markup that apply() took from
 * patches. Found::fire(), answer(), send() and fail() feed messages to Root::deliver() and then
 * settle, so that the renders they cause are done before the caller looks again. Scripts are only
 * recorded.
 */
#include "platform/ui/headless.hpp"

#include <charconv>
#include <stdexcept>

#include "tree.hpp"

namespace platform::ui {

namespace {

// The decimal number starting at `at`, read in place: copying the rest of a large page for each mark is quadratic.
uint64_t number_at(const std::string& s, size_t at) {
  // from_chars stops at the first character that is no digit, here the closing quote of the mark:
  // 12" gives 12.
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data() + at, s.data() + s.size(), n);
  if (ec != std::errc()) throw std::logic_error("a mark without its number in a patch");
  return n;
}

// Decodes the five entities that escape_attr() writes, in one pass, so decoded output is never
// decoded again: "&amp;lt;" becomes "&lt;". Any other '&' stays as it is.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    static constexpr std::pair<std::string_view, char> kEnt[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    bool done = false;
    for (auto [ent, c] : kEnt) {
      if (s.substr(i, ent.size()) == ent) {
        out += c;
        i += ent.size() - 1;
        done = true;
        break;
      }
    }
    if (!done) out += '&';
  }
  return out;
}

struct Simple {
  std::string tag, id;
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::optional<std::string>>> attrs;
};

// Splits on spaces into simple selectors, outermost first. A space is the one combinator known:
// '>' or ',' is read as part of a name. "ul li.on[data-x='1']" gives two entries, the tag ul, and
// the tag li with class on and data-x equal to 1.
std::vector<Simple> parse_selector(std::string_view sel) {
  std::vector<Simple> out;
  size_t i = 0;
  auto name_end = [&](size_t j) {
    while (j < sel.size() && sel[j] != '.' && sel[j] != '#' && sel[j] != '[' && sel[j] != ' ') ++j;
    return j;
  };
  while (i < sel.size()) {
    while (i < sel.size() && sel[i] == ' ') ++i;
    if (i >= sel.size()) break;
    Simple s;
    if (sel[i] != '.' && sel[i] != '#' && sel[i] != '[') {
      size_t e = name_end(i);
      s.tag = std::string(sel.substr(i, e - i));
      i = e;
    }
    while (i < sel.size() && sel[i] != ' ') {
      char c = sel[i];
      if (c == '.' || c == '#') {
        size_t e = name_end(i + 1);
        std::string v(sel.substr(i + 1, e - i - 1));
        if (c == '.') s.classes.push_back(v);
        else s.id = v;
        i = e;
      } else if (c == '[') {
        // The bracket is read up to ']' before spaces are looked at, so a quoted value may contain
        // them.
        size_t close = sel.find(']', i);
        if (close == std::string_view::npos) throw std::invalid_argument("bad selector");
        std::string_view inner = sel.substr(i + 1, close - i - 1);
        size_t eq = inner.find('=');
        if (eq == std::string_view::npos) {
          s.attrs.emplace_back(std::string(inner), std::nullopt);
        } else {
          std::string_view v = inner.substr(eq + 1);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
          s.attrs.emplace_back(std::string(inner.substr(0, eq)), std::string(v));
        }
        i = close + 1;
      } else {
        // Reached only when something other than a space, '.', '#' or '[' follows a closing
        // bracket, as in "[a]b".
        throw std::invalid_argument("bad selector");
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

const std::string* attr_of(const detail::Node& n, std::string_view name) {
  for (const auto& [k, v] : n.attrs)
    if (k == name) return &v;
  return nullptr;
}

bool has_class(const std::string& list, std::string_view c) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    size_t e = list.find(' ', i);
    if (e == std::string::npos) e = list.size();
    if (std::string_view(list).substr(i, e - i) == c) return true;
    i = e;
  }
  return false;
}

bool matches(const Simple& s, const detail::Node& n) {
  if (!s.tag.empty() && s.tag != n.tag) return false;
  if (!s.id.empty()) {
    auto v = attr_of(n, "id");
    if (!v || *v != s.id) return false;
  }
  if (!s.classes.empty()) {
    auto v = attr_of(n, "class");
    if (!v) return false;
    for (const auto& c : s.classes)
      if (!has_class(*v, c)) return false;
  }
  for (const auto& [k, want] : s.attrs) {
    auto v = attr_of(n, k);
    if (!v || (want && *v != *want)) return false;
  }
  return true;
}

}  // namespace

// Walks the tree once, writing clean markup and capturing the elements that match.
struct detail::Collect : detail::Visitor {
  std::vector<Simple> sel;
  bool want_all;
  Headless* h;
  uint64_t generation;
  std::vector<const detail::Node*> stack;
  std::vector<std::pair<Found, size_t>> found;  // element, stack depth at capture
  std::vector<size_t> open;                     // indexes into found still capturing
  std::string html;

  void put(std::string_view s) {
    html += s;
    for (size_t i : open) found[i].first.html_ += s;
  }

  // Called before `n` is pushed, so the stack holds its ancestors only. Taking the nearest
  // ancestor that fits is enough, since it leaves the most ancestors for the rest: for "ul li a"
  // the walk up looks for an li, then for a ul above it.
  bool matches_here(const detail::Node& n) const {
    if (sel.empty() || !matches(sel.back(), n)) return false;
    // The rest must match ancestors, right to left.
    size_t k = sel.size() - 1;
    for (size_t d = stack.size(); k > 0 && d > 0; --d)
      if (matches(sel[k - 1], *stack[d - 1])) --k;
    return k == 0;
  }

  bool enter(const detail::Node& n, const detail::Instance& owner, uint64_t path) override {
    if (!sel.empty() && (want_all || found.empty()) && matches_here(n)) {
      Found f;
      f.tag_ = n.tag;
      f.attrs_ = n.attrs;
      // The path comes from the walk, which must count children as the render did, or slot_for()
      // finds no slot and gives 0.
      for (const auto& hd : n.handlers) f.slots_.emplace_back(hd.event, Root::slot_for(owner, path, hd.event));
      f.generation_ = generation;
      f.headless_ = h;
      // The depth is noted before the push, and leave() compares after its pop, so both see the
      // same number. Opening the capture before put() brings in the element's own start tag, and
      // leave() closes it after the end tag.
      found.emplace_back(std::move(f), stack.size());
      open.push_back(found.size() - 1);
    }
    std::string tag = "<" + n.tag;
    for (const auto& [k, v] : n.attrs) tag += " " + k + "=\"" + escape_attr(v) + "\"";
    tag += ">";
    put(tag);
    stack.push_back(&n);
    return true;
  }
  void leave(const detail::Node& n) override {
    stack.pop_back();
    if (!detail::is_void_tag(n.tag)) put("</" + n.tag + ">");
    while (!open.empty() && found[open.back()].second == stack.size()) open.pop_back();
  }
  void text(const std::string& s, bool raw) override {
    bool in_style = !stack.empty() && stack.back()->tag == "style";
    std::string shown = raw || in_style ? s : escape_text(s);
    put(shown);
    for (size_t i : open) found[i].first.text_ += raw ? unescape(s) : s;
  }
};

std::optional<std::string> Found::attr(std::string_view name) const {
  for (const auto& [k, v] : attrs_)
    if (k == name) return v;
  return std::nullopt;
}

bool Found::has_class(std::string_view c) const {
  auto v = attr("class");
  return v && platform::ui::has_class(*v, c);
}

// Runs the first handler found for the event, then settles. The four fields set here replace any
// of the same name in `extra`. The message carries the generation of the find, as an event from a
// page still showing that markup would.
bool Found::fire(std::string_view event, Json extra) const {
  if (!headless_) throw std::logic_error("firing an element that was not found");
  for (const auto& [ev, slot] : slots_) {
    if (ev != event || slot == 0) continue;
    Json msg = extra.is_object() ? std::move(extra) : Json::object();
    msg["t"] = "e";
    msg["s"] = slot;
    msg["g"] = generation_;
    msg["ty"] = std::string(event);
    bool handled = headless_->root_.deliver(msg);
    headless_->settle();
    return handled;
  }
  return false;
}

Headless::Headless() : root_(ex_, *this) { root_.set_services(&services_); }

// Unmounted here, while all members still exist: clean-ups can call back into this object, for
// instance through close().
Headless::~Headless() { root_.unmount(); }

// Rendering can post work and work can make components dirty, so the two alternate until the
// executor had nothing to run. The bound ends the loop for work that keeps posting itself.
void Headless::settle() {
  for (int i = 0; i < 1000; ++i) {
    root_.flush();
    if (ex_.run_pending() == 0) break;
  }
}

void Headless::advance(std::chrono::nanoseconds by) {
  ex_.advance(by);
  settle();
}

bool Headless::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool ok = ex_.run_until(
      [&] {
        // Renders what is pending first, so `done` sees the tree after the last change.
        root_.flush();
        return done();
      },
      timeout);
  settle();
  return ok;
}

std::string Headless::html() const {
  const detail::Instance* top = root_.top();
  if (!top) return {};
  detail::Collect c;
  c.want_all = false;
  c.h = const_cast<Headless*>(this);
  c.generation = root_.generation();
  detail::walk(*top, c);
  return c.html;
}

std::vector<Found> Headless::find_all(std::string_view selector) const {
  const detail::Instance* top = root_.top();
  if (!top) return {};
  detail::Collect c;
  c.sel = parse_selector(selector);
  c.want_all = true;
  c.h = const_cast<Headless*>(this);
  c.generation = root_.generation();
  detail::walk(*top, c);
  std::vector<Found> out;
  for (auto& [f, _] : c.found) out.push_back(std::move(f));
  return out;
}

Found Headless::find(std::string_view selector) const {
  auto all = find_all(selector);
  return all.empty() ? Found() : std::move(all.front());
}

Found Headless::find_text(std::string_view selector, std::string_view text) const {
  for (auto& f : find_all(selector))
    if (f.text() == text) return f;
  return Found();
}

// Searched from the newest, so a script sent twice gives the latest request and its id.
const Headless::Script& Headless::script_matching(std::string_view needle) const {
  for (auto it = scripts_.rbegin(); it != scripts_.rend(); ++it)
    if (it->js.find(needle) != std::string::npos) return *it;
  throw std::out_of_range("no script contains: " + std::string(needle));
}

void Headless::answer(uint64_t id, Json value) {
  root_.deliver({{"t", "r"}, {"id", id}, {"v", std::move(value)}});
  settle();
}

// Adds one value to a script started as a channel; answer() and fail() end a script instead.
void Headless::send(uint64_t id, Json value) {
  root_.deliver({{"t", "v"}, {"id", id}, {"v", std::move(value)}});
  settle();
}

void Headless::fail(uint64_t id, std::string message) {
  root_.deliver({{"t", "r"}, {"id", id}, {"err", std::move(message)}});
  settle();
}

void Headless::apply(uint64_t generation, const std::vector<Patch>& patches) {
  std::vector<uint64_t> ids;
  for (const auto& p : patches) {
    ids.push_back(p.instance);
    std::string html;
    size_t pos = 0;
    static constexpr std::string_view kRaw = "<ui-raw data-r=\"";
    // Each raw mark is replaced by the string its number names in p.raw. This comes before
    // absorb(), so the stored markup has the raw text in place.
    for (size_t at; (at = p.html.find(kRaw, pos)) != std::string::npos;) {
      html.append(p.html, pos, at - pos);
      size_t end = p.html.find("</ui-raw>", at);
      size_t index = number_at(p.html, at + kRaw.size());
      html += index < p.raw.size() ? p.raw[index] : std::string();
      pos = end + std::string_view("</ui-raw>").size();
    }
    html.append(p.html, pos, std::string::npos);
    if (p.instance == 0) page_.clear();
    absorb(p.instance, html);
  }
  patches_.emplace_back(generation, std::move(ids));
}

// Stores a component's own markup under its id, with each child reduced to an empty wrapper, and
// does the same for the children. A later patch of one child then replaces its entry without
// touching the parent's.
void Headless::absorb(uint64_t instance, const std::string& html) {
  static constexpr std::string_view kOpen = "<ui-c data-c=\"", kClose = "</ui-c>";
  std::string own;
  size_t pos = 0;
  for (size_t at; (at = html.find(kOpen, pos)) != std::string::npos;) {
    own.append(html, pos, at - pos);
    uint64_t child = number_at(html, at + kOpen.size());
    size_t open_end = html.find('>', at);
    // The attribute, when there, is the last thing before '>', as expand() writes it.
    bool keep = html.compare(open_end - 9, 9, "data-keep") == 0;
    // The matching end tag, past nested wrappers.
    size_t depth = 1, scan = open_end + 1, close = std::string::npos;
    while (depth) {
      size_t o = html.find("<ui-c ", scan), c = html.find(kClose, scan);
      if (c == std::string::npos) throw std::logic_error("unbalanced component wrapper in a patch");
      if (o != std::string::npos && o < c) {
        ++depth;
        // One past the start is enough to not find the same tag again. For two nested wrappers
        // depth goes 1, 2, 1, 0, and `close` ends at the outer end tag.
        scan = o + 1;
      } else {
        --depth;
        close = c;
        scan = c + 1;
      }
    }
    own += "<ui-c data-c=\"" + std::to_string(child) + "\"></ui-c>";
    if (!keep) absorb(child, html.substr(open_end + 1, close - open_end - 1));
    else if (!page_.count(child)) throw std::logic_error("a patch keeps a component the page does not have");
    pos = close + kClose.size();
  }
  own.append(html, pos, std::string::npos);
  page_[instance] = std::move(own);
}

std::string Headless::page_of(uint64_t instance) const {
  auto it = page_.find(instance);
  if (it == page_.end()) return {};
  const std::string& html = it->second;
  static constexpr std::string_view kOpen = "<ui-c data-c=\"";
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = html.find(kOpen, pos)) != std::string::npos;) {
    out.append(html, pos, at - pos);
    out += page_of(number_at(html, at + kOpen.size()));
    // Stored wrappers are empty, so the first end tag is the right one; 7 is its length.
    pos = html.find("</ui-c>", at) + 7;
  }
  out.append(html, pos, std::string::npos);
  return out;
}

std::string Headless::page_html() const {
  // Without the framework's marks: handler slots, keys; and the line feed the parser drops after <textarea>.
  std::string s = page_of(0), out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 9, " data-on-") == 0 || s.compare(i, 9, " data-k=\"") == 0) {
      size_t q = s.find('"', i);
      i = s.find('"', q + 1) + 1;
      continue;
    }
    out += s[i];
    if (s[i] == '>') {
      // The last '<' in the output starts the tag that just closed. One line feed is dropped at
      // most, so text that begins with its own keeps it, thanks to the second one emit() writes.
      size_t lt = out.rfind('<');
      auto tag = out.substr(lt + 1, out.find_first_of(" >", lt) - lt - 1);
      if ((tag == "textarea" || tag == "pre" || tag == "listing") && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
    ++i;
  }
  return out;
}

rt::Task<std::optional<std::filesystem::path>> FakeServices::pick_folder(std::string title) {
  calls.push_back("pick_folder: " + title);
  co_return folder;
}

rt::Task<std::optional<std::filesystem::path>> FakeServices::open_file(std::string title, std::vector<FileFilter>) {
  calls.push_back("open_file: " + title);
  co_return open;
}

rt::Task<std::optional<std::filesystem::path>> FakeServices::save_file(std::string title, std::string suggested,
                                                                       std::vector<FileFilter>) {
  calls.push_back("save_file: " + title + " (" + suggested + ")");
  co_return save;
}

void FakeServices::close_window() {
  calls.push_back("close_window");
  closed = true;
}

void FakeServices::quit(int status) {
  calls.push_back("quit: " + std::to_string(status));
  quit_status = status;
}

Done FakeServices::write_clipboard(std::string text) {
  // Logged even when the write fails; `clipboard` changes only on success.
  calls.push_back("clipboard: " + text);
  if (clipboard_fails) return fail("the clipboard is taken");
  clipboard = std::move(text);
  return {};
}

void FakeServices::draw() {
  // Cleared before the waiters are released, so one that calls shown() again does not wait.
  frame_held = false;
  frame_.open();
}

rt::Task<void> FakeServices::shown() {
  if (frame_held) co_await frame_.wait();
}

// Nothing runs the script: it waits in the list for answer(), send() or fail() with its id.
void Headless::eval(uint64_t id, const std::string& js, const Json& args) {
  scripts_.push_back(Script{id, js, args, true});
}

void Headless::close(uint64_t id) {
  for (auto& s : scripts_)
    if (s.id == id) s.open = false;
}

}  // namespace platform::ui
