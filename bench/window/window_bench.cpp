// The real window beside a bare WebKit window (bare_window.cpp), under the X server in $DISPLAY, with real keys
// and pointer: start to the first post titles on a 10,000-post site, typing into a post on a 2,000-post site and
// into a 2 MB post at its end and in its middle, memory, a search key in a library of 3,000 items, a month
// calendar with 500 planned drafts (shown, and one drag), and the CPU time of a minute's idling with 10,000 posts
// open. Prints each figure with its floor and the machine's load. Not a test: nothing is judged.
//   quillary_window_bench [--only start|type|big|memory|library|calendar|idle]
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kestrum/library/store.hpp"
#include "kestrum/ui/library/view.hpp"
#include "platform/dates.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "state/app_config.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"
#include "support/xinput.hpp"
#include "procfs.hpp"
#include "../studio_takes.hpp"

namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string a;
  in >> a;
  return a;
}

// The bare window as a child process, talked to over its stdin and stdout.
class Bare {
 public:
  explicit Bare(long text_bytes, bool middle = false) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    // The floor paints as the engine does by default: the window module's choice of CPU painting stays ours.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("WEBKIT_SKIA_ENABLE_CPU_RENDERING=")) env.push_back(*e);
    env.push_back(nullptr);
    std::string bytes = std::to_string(text_bytes), text = "--text", in_middle = "--middle",
                self = QUILLARY_BARE_WINDOW;
    std::vector<char*> args{self.data()};
    if (text_bytes >= 0) args.insert(args.end(), {text.data(), bytes.data()});
    if (middle) args.push_back(in_middle.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execve(QUILLARY_BARE_WINDOW, args.data(), env.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Bare() {
    close(to_);
    close(from_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  void say(const std::string& line) {
    std::string l = line + "\n";
    if (write(to_, l.data(), l.size()) < 0) throw std::runtime_error("the bare window is gone");
  }
  // The next line that starts with `word`, waiting at most `timeout`.
  std::optional<std::string> line(const std::string& word, std::chrono::milliseconds timeout = 60s) {
    const auto until = Clock::now() + timeout;
    for (;;) {
      for (size_t nl; (nl = buf_.find('\n')) != std::string::npos;) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        if (l.rfind(word + " ", 0) == 0) return l.substr(word.size() + 1);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

struct Stats {
  size_t n = 0;
  double p50 = 0, p95 = 0, max = 0;
};
Stats stats(std::vector<double> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.p50 = v[v.size() / 2];
  s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  s.max = v.back();
  return s;
}
void print_keys(const char* who, const Stats& s, size_t typed, size_t kept) {
  std::printf("  %-9s keys shown %zu of %zu, kept %zu; ms from key to frame: median %.1f, p95 %.1f, max %.1f\n", who,
              s.n, typed, kept, s.p50, s.p95, s.max);
}

// How a typing benchmark types: this many keys, one every `gap`, with the caret at the text's end or in its middle.
struct Typing {
  int keys = 200;
  std::chrono::milliseconds gap = 30ms;
  bool middle = false;
};
const char* const kLetters = "abcdefghijklmnopqrstuvwxyz";
std::string key_name(int i) { return std::string(1, kLetters[i % 26]); }

// Runs `send` on a thread of its own while `pump` keeps the main loop going: xdo waits between a key's press and its
// release, and the program's main loop, which runs in this process, must go on meanwhile, as the bare window's does
// in its own.
template <class Pump>
void beside(Pump pump, const std::function<void()>& send) {
  std::atomic<bool> done = false;
  std::thread typist([&] {
    send();
    done = true;
  });
  while (!done) pump(2ms);
  typist.join();
}

// Types `how.keys` letters at a typist's pace, returning when each was sent (epoch ms).
template <class Pump>
std::vector<double> type_keys(Pump pump, const Typing& how) {
  std::vector<double> sent(static_cast<size_t>(how.keys));
  beside(pump, [&] {
    auto next = Clock::now();
    for (int i = 0; i < how.keys; ++i) {
      sent[i] = epoch_ms();
      test_support::xinput::keys(key_name(i).c_str());
      std::this_thread::sleep_until(next += how.gap);
    }
  });
  return sent;
}

std::vector<double> latencies(const std::vector<double>& sent, const std::vector<double>& shown) {
  std::vector<double> out;
  for (size_t i = 0; i < std::min(sent.size(), shown.size()); ++i) out.push_back(shown[i] - sent[i]);
  return out;
}

// The bare window's keys: typed into its text area of `bytes`.
void bare_typing(long bytes, const Typing& how) {
  Bare b(bytes, how.middle);
  if (!b.line("painted")) throw std::runtime_error("the bare window never painted");
  test_support::xinput::move(700, 450);
  b.say("pids");
  long own = 0, web = 0;
  if (auto pids = b.line("pids")) std::sscanf(pids->c_str(), "%ld %ld", &own, &web);
  const double own0 = bench_procfs::cpu_seconds(own), web0 = bench_procfs::cpu_seconds(web);
  std::vector<double> shown;
  auto pump = [&](std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
      auto l = b.line("key", std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
      if (l) shown.push_back(std::stod(*l));
    }
  };
  auto sent = type_keys(pump, how);
  while (shown.size() < sent.size())
    if (auto l = b.line("key", 10s)) shown.push_back(std::stod(*l));
    else break;
  print_keys("bare", stats(latencies(sent, shown)), sent.size(), shown.size());
  std::printf("            CPU-seconds until every key was in: program %.2f, web process %.2f\n",
              bench_procfs::cpu_seconds(own) - own0, bench_procfs::cpu_seconds(web) - web0);
}

// The real window on a generated site; the settings point at it.
struct Site {
  explicit Site(test_support::SiteSpec spec) {
    test_support::generate_site(dir.path() / "site", spec);
    quillary::state::AppConfig config;
    quillary::state::AppConfig::open_project(config, (dir.path() / "site").string());
    quillary::state::AppConfig::save(config);
  }
  uintmax_t bytes() const {
    uintmax_t n = 0;
    for (const auto& e : stdfs::recursive_directory_iterator(dir.path() / "site"))
      if (e.is_regular_file()) n += e.file_size();
    return n;
  }
  test_support::TempDir dir;
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
};

struct Real {
  Real() {
    w = platform::window::Window::open(platform::window::Config{.title = "Quillary", .width = 1400, .height = 900});
    w->mount(quillary::screens::App);
    d = std::make_unique<test_support::WindowDriver>(*w);
  }
  ~Real() {
    d.reset();
    w.reset();
  }
  // A busy page may not answer a script in the driver's time: that is a "not yet".
  platform::ui::Json eval(const std::string& js) {
    try {
      return d->eval(js);
    } catch (const std::exception&) {
      return {};
    }
  }
  // The post titles in the page, and the program's background processes ended.
  bool titles() {
    if (!d->wait_until([&] { return eval("return !!document.querySelector('.post-item-title')") == true; }, 300s))
      return false;
    background_ended();
    return true;
  }
  // Waits until what the program starts once its page is drawn is over: the login shell asked at start, whose
  // answer brings the usage question in a fresh settings folder. What is measured next does not share the machine
  // with it.
  void background_ended() {
    d->wait_for(".kestrum-consent", 15s);
    d->wait_until([] { return bench_procfs::only_window_children(getpid()); }, 10s);
  }
  std::unique_ptr<platform::window::Window> w;
  std::unique_ptr<test_support::WindowDriver> d;
};

void real_typing(const test_support::SiteSpec& spec, const Typing& how) {
  Site site(spec);
  Real r;
  if (!r.titles()) throw std::runtime_error("no post titles");
  if (r.d->wait_for(".kestrum-banner-link", 3s)) r.d->click_text(".kestrum-banner-link", "OK");
  r.d->click(".post-item-title");
  if (!r.d->wait_for("#md-editor", 60s)) throw std::runtime_error("no editor");
  const auto was = r.eval("return document.getElementById('md-editor').value");
  if (!was.is_string()) throw std::runtime_error("no text in the editor");
  const std::string before = was.get<std::string>();
  r.d->click("#md-editor");
  r.d->press("ctrl+End");
  // The caret's byte offset in the text: at its end, or put in its middle.
  size_t caret = before.size();
  if (how.middle) {
    auto at = r.eval(
        "const t = document.getElementById('md-editor'); const p = t.value.length >> 1; t.setSelectionRange(p, p); "
        "return new TextEncoder().encode(t.value.slice(0, p)).length");
    if (!at.is_number()) throw std::runtime_error("no caret in the editor");
    caret = at.get<size_t>();
  }
  r.eval(
      "window.__shown = []; document.addEventListener('input', (e) => { if (e.target.id === 'md-editor') "
      "requestAnimationFrame(() => setTimeout(() => __shown.push(performance.timeOrigin + performance.now()), 0)); "
      "}, true); return true");
  const pid_t web = bench_procfs::web_process(getpid());
  const double own0 = bench_procfs::cpu_seconds(getpid()), web0 = bench_procfs::cpu_seconds(web);
  auto sent = type_keys([&](std::chrono::milliseconds d) { r.d->pump(d); }, how);
  std::string typed;
  for (int i = 0; i < how.keys; ++i) typed += key_name(i);
  const std::string expected = before.substr(0, caret) + typed + before.substr(caret);
  // Kept: what the field holds once the page had time to catch up. The wait asks only for the count of inputs
  // shown, then for the value now and again: each read of a long field's value costs the page what a key does, and
  // a page kept busy by the reads would never catch up.
  const auto until = Clock::now() + 300s;
  while (Clock::now() < until) {
    auto n = r.eval("return window.__shown.length");
    if (n.is_number() && n.get<size_t>() >= sent.size()) break;
    r.d->pump(200ms);
  }
  size_t kept = 0;
  for (int tries = 0; tries < 30; ++tries) {
    auto v = r.eval("return document.getElementById('md-editor').value");
    if (v.is_string()) {
      const std::string& now = v.get_ref<const std::string&>();
      kept = now.size() >= before.size() ? now.size() - before.size() : 0;
      if (now == expected) break;
    }
    r.d->pump(1s);
  }
  std::vector<double> shown;
  auto stamps = r.eval("return window.__shown");
  if (stamps.is_array())
    for (const auto& t : stamps) shown.push_back(t.get<double>());
  print_keys("quillary", stats(latencies(sent, shown)), sent.size(), kept);
  std::printf("            CPU-seconds until every key was in: program %.2f, web process %.2f\n",
              bench_procfs::cpu_seconds(getpid()) - own0, bench_procfs::cpu_seconds(web) - web0);
  // Kept on disk too: some post's file comes to hold the text as typed once it is saved.
  const auto in_a_file = [&] {
    for (const auto& e : stdfs::recursive_directory_iterator(site.dir.path() / "site")) {
      if (!e.is_regular_file() || e.path().extension() != ".md") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(expected) != std::string::npos) return true;
    }
    return false;
  };
  bool saved = false;
  for (const auto until_saved = Clock::now() + 60s; !(saved = in_a_file()) && Clock::now() < until_saved;)
    r.d->pump(500ms);
  std::printf("            the text as typed %s\n", saved ? "is in the post's file" : "never reached the post's file");
}

// Answers whether the post titles are in the page; the first time it runs, it has the page stamp (epoch ms) the
// second frame after the titles came, as the bare window stamps its first paint: the first frame showing them is
// drawn by then. Titles already in place when it first runs are stamped from then on, so never too early.
constexpr const char* kStampTitles = R"JS(const there = () => !!document.querySelector('.post-item-title');
if (!window.__titlesShown) {
  window.__titlesShown = -1;
  const stamp = () => requestAnimationFrame(() => requestAnimationFrame(() => {
    window.__titlesShown = performance.timeOrigin + performance.now();
  }));
  if (there()) {
    stamp();
  } else {
    const seen = new MutationObserver(() => {
      if (!there()) return;
      seen.disconnect();
      stamp();
    });
    seen.observe(document, {childList: true, subtree: true});
  }
}
return there();)JS";

void start_and_memory(bool memory) {
  Site site({.posts = 10000});
  const auto site_bytes = site.bytes();
  const std::string at_start = load();
  // The program's window first: the first WebKit view in a process pays for what both need once.
  const auto t0 = Clock::now();
  const double t0_epoch = epoch_ms();
  Real r;
  const bool ok = r.d->wait_until([&] { return r.eval(kStampTitles) == true; }, 300s);
  // What the bench's polling saw: the titles in the page, once it answered a script.
  const double real_ms = ms_since(t0);
  double shown_ms = -1;
  if (ok && r.d->wait_until([&] { return r.eval("return window.__titlesShown > 0") == true; }, 60s))
    if (auto v = r.eval("return window.__titlesShown"); v.is_number()) shown_ms = v.get<double>() - t0_epoch;
  long real_rss = 0, real_web = 0;
  if (memory) {
    r.d->pump(2000ms);
    real_rss = bench_procfs::rss_kib(getpid());
    real_web = bench_procfs::rss_kib(bench_procfs::web_process(getpid()));
  }
  r.background_ended();  // before the bare window starts, so the two never share the machine
  Bare b(-1);
  auto painted = b.line("painted");
  const double bare_ms = painted ? std::stod(*painted) : -1;
  std::printf("start to the first post titles, 10,000 posts (load %s):\n", at_start.c_str());
  std::printf("  bare      %.0f ms to the first paint\n", bare_ms);
  std::printf("  quillary  %.0f ms%s (%.2fx) to the frame after the first showing them, stamped by the page\n",
              shown_ms, ok ? "" : " (no titles)", bare_ms > 0 ? shown_ms / bare_ms : 0.0);
  std::printf("            %.0f ms (%.2fx) until the bench's polling saw them in the page\n", real_ms,
              bare_ms > 0 ? real_ms / bare_ms : 0.0);
  if (memory) {
    b.say("rss");
    auto rss = b.line("rss");
    long bare_rss = 0, bare_web = 0;
    if (rss) std::sscanf(rss->c_str(), "%ld %ld", &bare_rss, &bare_web);
    std::printf("memory with 10,000 posts listed (site %.0f MiB):\n", site_bytes / 1048576.0);
    std::printf("  bare      program %ld MiB, web process %ld MiB\n", bare_rss / 1024, bare_web / 1024);
    std::printf("  quillary  program %ld MiB (%.2fx the site's bytes over bare), web process %ld MiB (%.2fx)\n",
                real_rss / 1024, (real_rss - bare_rss) * 1024.0 / static_cast<double>(site_bytes), real_web / 1024,
                bare_web > 0 ? static_cast<double>(real_web) / bare_web : 0.0);
  }
}

// The frame after the last change to the page, stamped by the page itself (epoch ms) with a count of changes and
// the count its stamp is for.
constexpr const char* kStampChanges = R"JS(if (window.__changes) window.__changes.disconnect();
window.__settled = 0; window.__changed = 0; window.__stamped = 0;
window.__changes = new MutationObserver(() => {
  const n = ++window.__changed;
  requestAnimationFrame(() => setTimeout(() => {
    window.__settled = performance.timeOrigin + performance.now();
    window.__stamped = n;
  }, 0));
});
window.__changes.observe(document.getElementById('ui-root'),
                         {childList: true, subtree: true, characterData: true, attributes: true});
return true;)JS";

// Once `done_js` holds and the page has stopped changing for a while: the frame after its last change (epoch ms),
// or nothing when `done_js` never held. A loaded machine may draw that frame well after the change: the stamp is
// waited for.
std::optional<double> settled(Real& r, const std::string& done_js, std::chrono::milliseconds quiet = 300ms) {
  if (!r.d->wait_until([&] { return r.eval(done_js) == true; }, 120s)) return std::nullopt;
  double changed = -1;
  for (const auto until = Clock::now() + 120s; Clock::now() < until;) {
    auto now = r.eval("return window.__changed");
    auto stamped = r.eval("return window.__stamped");
    if (now.is_number() && now.get<double>() == changed && stamped == now) break;
    changed = now.is_number() ? now.get<double>() : -2;
    r.d->pump(quiet);
  }
  auto at = r.eval("return window.__settled");
  return at.is_number() && at.get<double>() > 0 ? std::optional<double>(at.get<double>()) : std::nullopt;
}

void open_tab(Real& r, const std::string& label) {
  if (!r.d->click_where("return [...document.querySelectorAll('.kestrum-tab')].find(b => b.textContent === " +
                        platform::ui::Json(label).dump() + ")"))
    throw std::runtime_error("no " + label + " tab");
}

// A bare window's key to its frame, as the floor of a screen's answer to one key or click.
Stats bare_keys(long bytes, int keys) {
  Bare b(bytes);
  if (!b.line("painted")) throw std::runtime_error("the bare window never painted");
  test_support::xinput::move(700, 450);
  std::vector<double> sent, shown;
  for (int i = 0; i < keys; ++i) {
    sent.push_back(epoch_ms());
    test_support::xinput::keys(key_name(i).c_str());
    if (auto l = b.line("key", 10s)) shown.push_back(std::stod(*l));
  }
  return stats(latencies(sent, shown));
}

void print_ms(const char* who, const Stats& s, const char* what) {
  std::printf("  %-9s %s over %zu: median %.1f ms, p95 %.1f, max %.1f\n", who, what, s.n, s.p50, s.p95, s.max);
}

// The library screen with 3,000 items; each search key until the list it filters is on the screen.
void library_search() {
  namespace lib = kestrum::library;
  Site site({.posts = 20});
  test_support::ScopedEnv library{"ORVENDEL_LIBRARY", (site.dir.path() / "library").string()};
  for (const auto& item : bench::studio_takes(site.dir.path() / "media", 3000))
    if (!lib::save(item)) throw std::runtime_error("couldn't write the library");
  const std::string at_start = load();
  Real r;
  if (!r.titles()) throw std::runtime_error("no post titles");
  open_tab(r, "Library");
  if (!r.d->wait_for(".kestrum-lib-row", 60s)) throw std::runtime_error("no library rows");
  // How much of the list the window draws: the rows in the page, how tall one is, how tall the list shows.
  std::fprintf(stderr, "library rows drawn, row and list heights: %s\n",
               r.eval("const rows = document.querySelectorAll('.kestrum-lib-row'); const l = "
                      "document.querySelector('.kestrum-lib-list'); return [rows.length, "
                      "rows[0].getBoundingClientRect().height, l.parentElement.getBoundingClientRect().height]")
                   .dump()
                   .c_str());
  r.d->click(".kestrum-lib-search");
  // Past the start's own work (the library's first synchronisation, its reload): until the page stops changing.
  r.eval(kStampChanges);
  settled(r, "return true", 1500ms);
  // Each key narrows or widens what is found, so that each one changes the count.
  const std::string query = "number 12";
  const std::vector<std::string> keys = {"n", "u", "m", "b", "e", "r", "space", "1", "2", "BackSpace", "3"};
  std::vector<double> took;
  std::string typed;
  for (const auto& key : keys) {
    if (key == "BackSpace") typed.pop_back();
    else typed += key == "space" ? " " : key;
    const auto all = lib::load_all();
    const auto found = kestrum::ui::library::shown_items(all, kestrum::ui::library::Shown::media(), std::nullopt,
                                                         typed);
    const std::string count = std::to_string(found.size()) + " of ";
    r.eval(kStampChanges);
    const double sent = epoch_ms();
    beside([&](std::chrono::milliseconds d) { r.d->pump(d); }, [&] { test_support::xinput::keys(key.c_str()); });
    auto at = settled(r,
                      "const c = document.querySelector('.kestrum-lib-count'); return !!c && "
                      "c.textContent.startsWith(" +
                          platform::ui::Json(count).dump() +
                          ") && document.activeElement.value === " + platform::ui::Json(typed).dump());
    if (at) took.push_back(*at - sent);
  }
  std::printf("library of 3,000 items, a search key to the screen (load %s):\n", at_start.c_str());
  print_ms("bare", bare_keys(0, static_cast<int>(keys.size())), "key to frame");
  print_ms("quillary", stats(took), "key to the filtered list");
}

// From now on the longest time between two frames (ms), the first counted from now, as window.__longest; a rerun
// starts over, and kStopFrames ends the count and answers it.
constexpr const char* kCountFrames = R"JS(const run = window.__frameRun = (window.__frameRun || 0) + 1;
window.__longest = 0;
let last = performance.now();
const tick = (t) => {
  if (window.__frameRun !== run) return;
  window.__longest = Math.max(window.__longest, t - last);
  last = t;
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
return true;)JS";
constexpr const char* kStopFrames = "window.__frameRun = (window.__frameRun || 0) + 1; return window.__longest";

// A month calendar with 500 drafts planned in it: from the click that shows that month to the grid, and from a drop
// to the grid settling.
void calendar_show_and_drag() {
  Site site({.posts = 2000, .body_bytes = 1000});
  // Every queued draft (a quarter) gets a time next month: all of them to come, so that the due-posts loop
  // publishes none of them while the bench runs and a planned draft may move to any day of that month.
  const auto today = platform::dates::now_local().date;
  const platform::dates::Date next = platform::dates::Date{today.year, today.month, 1}.add_days(31);
  const std::string month = platform::dates::format(next, "%Y-%m");
  std::string plan = "{\"drafts\": {";
  int planned = 0;
  for (const auto& e : stdfs::directory_iterator(site.dir.path() / "site/content/en/queue")) {
    if (e.path().extension() != ".md") continue;
    const int day = 1 + planned % 28;
    plan += std::string(planned ? "," : "") + "\"en/" + e.path().filename().string() +
            "\": {\"stage\": \"review\", \"publish_at\": \"" + month + "-" + (day < 10 ? "0" : "") +
            std::to_string(day) + "T" + std::to_string(10 + planned % 9) + ":00\"}";
    ++planned;
  }
  plan += "}}";
  std::ofstream(site.dir.path() / "site/.quillary/plan.json") << plan;
  const std::string at_start = load();
  Real r;
  if (!r.titles()) throw std::runtime_error("no post titles");
  open_tab(r, "Calendar");
  if (!r.d->wait_for(".calendar-grid .calendar-day", 60s)) throw std::runtime_error("no calendar");
  // Past the start's own work (the library's first synchronisation, its reload): until the page stops changing.
  r.eval(kStampChanges);
  settled(r, "return true", 1500ms);
  const std::string title = platform::dates::format(next, "%B %Y");
  const pid_t web = bench_procfs::web_process(getpid());
  const auto cpu = [&] { return std::pair{bench_procfs::cpu_seconds(getpid()), bench_procfs::cpu_seconds(web)}; };
  r.eval(kStampChanges);
  r.eval(kCountFrames);
  // The click is its release: the pointer goes to the button and presses it first.
  const auto next_button = r.d->centre("button[title='Next month']");
  if (!next_button) throw std::runtime_error("no Next month button");
  test_support::xinput::move(next_button->first, next_button->second);
  r.d->pump(50ms);
  test_support::xinput::button(1, true);
  r.d->pump(30ms);
  const auto cpu_click = cpu();
  const double clicked = epoch_ms();
  test_support::xinput::button(1, false);
  auto shown = settled(
      r, "return document.querySelector('.calendar-title').textContent === " + platform::ui::Json(title).dump() +
             " && document.querySelectorAll('.calendar-grid .calendar-item').length >= " + std::to_string(planned));
  const auto shown_frame = r.eval(kStopFrames);
  const auto cpu_shown = cpu();
  // A drag of the first chip on the 1st to the 3rd with real pointer moves; both are measured in one step once
  // the chip is in view.
  const std::string day =
      "const day = (n) => [...document.querySelectorAll('.calendar-day:not(.outside)')].find(d => "
      "d.querySelector('.calendar-day-number').textContent === String(n));";
  const std::string target = day + "return day(3)";
  std::optional<std::pair<int, int>> from, to;
  std::string why;
  r.d->wait_until(
      [&] {
        auto v = r.eval(day +
                        "const c = day(1).querySelector('.calendar-item'); c.scrollIntoView({block: 'center'}); "
                        "const a = c.getBoundingClientRect(), b = day(3).getBoundingClientRect(); "
                        "return [a.left + a.width / 2, a.top + a.height / 2, b.left + b.width / 2, b.top + 30]");
        if (!v.is_array() || v.size() != 4) {
          why = v.dump();
          return false;
        }
        auto [ox, oy] = r.w->page_origin();
        from = {ox + static_cast<int>(v[0].get<double>()), oy + static_cast<int>(v[1].get<double>())};
        to = {ox + static_cast<int>(v[2].get<double>()), oy + static_cast<int>(v[3].get<double>())};
        return true;
      },
      60s);
  if (!from || !to) std::fprintf(stderr, "the calendar's days were not found: %s\n", why.c_str());
  std::optional<double> dropped;
  platform::ui::Json drop_frame;
  std::pair<double, double> cpu_release, cpu_dropped;
  double released = 0;
  if (from && to) {
    const auto had = r.eval(target + ".querySelectorAll('.calendar-item').length");
    const int before = had.is_number() ? had.get<int>() : 0;
    test_support::xinput::move(from->first, from->second);
    r.d->pump(50ms);
    test_support::xinput::button(1, true);
    // The moves go out once the press has made it a drag.
    if (!r.d->wait_until([&] { return r.eval("return !!document.querySelector('.calendar-grid.dragging')") == true; },
                         60s))
      std::fprintf(stderr, "the press on the chip started no drag\n");
    for (int i = 1; i <= 8; ++i) {
      test_support::xinput::move(from->first + (to->first - from->first) * i / 8,
                                 from->second + (to->second - from->second) * i / 8);
      r.d->pump(30ms);
    }
    if (!r.d->wait_until([&] { return r.eval(day + "return day(3).classList.contains('drop')") == true; }, 60s))
      std::fprintf(stderr, "the pointer never reached the 3rd\n");
    r.eval(kStampChanges);
    r.eval(kCountFrames);
    cpu_release = cpu();
    released = epoch_ms();
    test_support::xinput::button(1, false);
    const std::string moved = "const d = (() => { " + target +
                              " })(); return !document.querySelector('.calendar-grid.dragging') && "
                              "d.querySelectorAll('.calendar-item').length > " +
                              std::to_string(before);
    dropped = settled(r, moved);
    drop_frame = r.eval(kStopFrames);
    cpu_dropped = cpu();
  }
  std::printf("calendar, %d planned drafts in the month (load %s):\n", planned, at_start.c_str());
  print_ms("bare", bare_keys(0, 10), "key to frame");
  const auto ms = [](const platform::ui::Json& v) { return v.is_number() ? v.get<double>() : -1.0; };
  std::printf("  quillary  shown %.0f ms after the click; a drop settled %.0f ms after the release\n",
              shown ? *shown - clicked : -1.0, dropped ? *dropped - released : -1.0);
  std::printf("            longest frame: %.0f ms after the click, %.0f ms after the release\n", ms(shown_frame),
              ms(drop_frame));
  // Each from just before its step to the end of the quiet time after it.
  std::printf("            CPU-seconds for the showing: program %.2f, web process %.2f; for the drop: %.2f, %.2f\n",
              cpu_shown.first - cpu_click.first, cpu_shown.second - cpu_click.second,
              cpu_dropped.first - cpu_release.first, cpu_dropped.second - cpu_release.second);
}

// CPU time used while idling with a 10,000-post site open, over `span`, scaled to a minute.
void idle_cpu(std::chrono::seconds span) {
  Site site({.posts = 10000});
  const std::string at_start = load();
  const double per_minute = 60.0 / static_cast<double>(span.count());
  double real_own = 0, real_web = 0;
  {
    Real r;
    if (!r.titles()) throw std::runtime_error("no post titles");
    // Past the start's own work (the first outside-changes pass, the library's first read): until a few seconds
    // go by with little CPU used.
    const pid_t web = bench_procfs::web_process(getpid());
    for (int i = 0; i < 30; ++i) {
      const double before = bench_procfs::cpu_seconds(getpid()) + bench_procfs::cpu_seconds(web);
      r.d->pump(3s);
      if (bench_procfs::cpu_seconds(getpid()) + bench_procfs::cpu_seconds(web) - before < 0.15) break;
    }
    const double own0 = bench_procfs::cpu_seconds(getpid()), web0 = bench_procfs::cpu_seconds(web);
    r.d->pump(span);
    real_own = (bench_procfs::cpu_seconds(getpid()) - own0) * per_minute;
    real_web = (bench_procfs::cpu_seconds(web) - web0) * per_minute;
  }
  double bare_own = 0, bare_web = 0;
  {
    Bare b(-1);
    if (!b.line("painted")) throw std::runtime_error("the bare window never painted");
    b.say("pids");
    auto pids = b.line("pids");
    long own = 0, web = 0;
    if (pids) std::sscanf(pids->c_str(), "%ld %ld", &own, &web);
    const double own0 = bench_procfs::cpu_seconds(own), web0 = bench_procfs::cpu_seconds(web);
    std::this_thread::sleep_for(span);
    bare_own = (bench_procfs::cpu_seconds(own) - own0) * per_minute;
    bare_web = (bench_procfs::cpu_seconds(web) - web0) * per_minute;
  }
  std::printf("idle with 10,000 posts open, CPU-seconds a minute (measured over %ld s, load %s):\n",
              static_cast<long>(span.count()), at_start.c_str());
  std::printf("  bare      program %.2f, web process %.2f\n  quillary  program %.2f, web process %.2f\n", bare_own,
              bare_web, real_own, real_web);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also into a file
  if (!gtk_init_check(&argc, &argv) || !test_support::xinput::available()) {
    std::fprintf(stderr, "the window benchmarks need an X display with XTest (run under xvfb-run)\n");
    return 1;
  }
  test_support::TempDir home;
  test_support::ScopedEnv xdg_state{"XDG_STATE_HOME", (home.path() / "state").string()};
  test_support::ScopedEnv xdg_data{"XDG_DATA_HOME", (home.path() / "data").string()};
  try {
    if (only.empty() || only == "start" || only == "memory") start_and_memory(only.empty() || only == "memory");
    if (only.empty() || only == "type") {
      const Typing how;
      std::printf("typing %d keys, one every 30 ms, into a post on a 2,000-post site (load %s):\n", how.keys,
                  load().c_str());
      bare_typing(3000, how);
      real_typing({.posts = 2000}, how);
    }
    if (only.empty() || only == "library") library_search();
    if (only.empty() || only == "calendar") calendar_show_and_drag();
    if (only.empty() || only == "idle") idle_cpu(30s);
    if (only.empty() || only == "big") {
      const Typing at_end;
      std::printf("typing %d keys, one every 30 ms, at the end of a 2 MB post (load %s):\n", at_end.keys,
                  load().c_str());
      bare_typing(2'000'000, at_end);
      real_typing({.posts = 4, .body_bytes = 2'000'000}, at_end);
      // In the middle of the text a key takes the bare window's text area itself about a second: fewer keys, at a
      // slower pace, keep the run short.
      const Typing in_middle{.keys = 20, .gap = 300ms, .middle = true};
      std::printf("typing %d keys, one every 300 ms, in the middle of a 2 MB post (load %s):\n", in_middle.keys,
                  load().c_str());
      bare_typing(2'000'000, in_middle);
      real_typing({.posts = 4, .body_bytes = 2'000'000}, in_middle);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  std::printf("load at the end: %s\n", load().c_str());
  return 0;
}
