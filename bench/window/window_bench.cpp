// The real window beside a bare WebKit window (bare_window.cpp), under the X server in $DISPLAY, with real keys:
// start to the first post titles on a 10,000-post site, typing into a post on a 2,000-post site and into a 2 MB
// post, and memory. Prints each figure with its floor and the machine's load. Not a test: nothing is judged.
//   quillary_window_bench [--only start|type|big|memory]
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "state/app_config.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"
#include "support/xinput.hpp"
#include "procfs.hpp"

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
  explicit Bare(long text_bytes) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string bytes = std::to_string(text_bytes);
      if (text_bytes >= 0)
        execl(QUILLARY_BARE_WINDOW, QUILLARY_BARE_WINDOW, "--text", bytes.c_str(), static_cast<char*>(nullptr));
      else execl(QUILLARY_BARE_WINDOW, QUILLARY_BARE_WINDOW, static_cast<char*>(nullptr));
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

constexpr int kKeys = 200;
const char* const kLetters = "abcdefghijklmnopqrstuvwxyz";
std::string key_name(int i) { return std::string(1, kLetters[i % 26]); }

// Types kKeys letters at a typist's pace, one every `gap`, returning when each was sent (epoch ms).
template <class Pump>
std::vector<double> type_keys(Pump pump, std::chrono::milliseconds gap) {
  std::vector<double> sent;
  for (int i = 0; i < kKeys; ++i) {
    sent.push_back(epoch_ms());
    test_support::xinput::keys(key_name(i).c_str());
    pump(gap);
  }
  return sent;
}

std::vector<double> latencies(const std::vector<double>& sent, const std::vector<double>& shown) {
  std::vector<double> out;
  for (size_t i = 0; i < std::min(sent.size(), shown.size()); ++i) out.push_back(shown[i] - sent[i]);
  return out;
}

// The bare window's keys: typed into its text area of `bytes`.
void bare_typing(long bytes, std::chrono::milliseconds gap) {
  Bare b(bytes);
  if (!b.line("painted")) throw std::runtime_error("the bare window never painted");
  test_support::xinput::move(700, 450);
  std::vector<double> shown;
  auto pump = [&](std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
      auto l = b.line("key", std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
      if (l) shown.push_back(std::stod(*l));
    }
  };
  auto sent = type_keys(pump, gap);
  while (shown.size() < sent.size())
    if (auto l = b.line("key", 10s)) shown.push_back(std::stod(*l));
    else break;
  print_keys("bare", stats(latencies(sent, shown)), sent.size(), shown.size());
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
  bool titles() {
    return d->wait_until([&] { return eval("return !!document.querySelector('.post-item-title')") == true; }, 300s);
  }
  std::unique_ptr<platform::window::Window> w;
  std::unique_ptr<test_support::WindowDriver> d;
};

void real_typing(const test_support::SiteSpec& spec, std::chrono::milliseconds gap) {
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
  r.eval(
      "window.__shown = []; document.addEventListener('input', (e) => { if (e.target.id === 'md-editor') "
      "requestAnimationFrame(() => setTimeout(() => __shown.push(performance.timeOrigin + performance.now()), 0)); "
      "}, true); return true");
  auto sent = type_keys([&](std::chrono::milliseconds d) { r.d->pump(d); }, gap);
  std::string typed;
  for (int i = 0; i < kKeys; ++i) typed += key_name(i);
  // Kept: what the program holds once it had time to catch up, read back from the page after a save.
  size_t kept = 0;
  r.d->wait_until(
      [&] {
        auto v = r.eval("return document.getElementById('md-editor').value");
        if (!v.is_string()) return false;
        const std::string& now = v.get_ref<const std::string&>();
        kept = now.size() >= before.size() ? now.size() - before.size() : 0;
        return now == before + typed;
      },
      300s);
  std::vector<double> shown;
  auto stamps = r.eval("return window.__shown");
  if (stamps.is_array())
    for (const auto& t : stamps) shown.push_back(t.get<double>());
  print_keys("quillary", stats(latencies(sent, shown)), sent.size(), kept);
}

void start_and_memory(bool memory) {
  Site site({.posts = 10000});
  const auto site_bytes = site.bytes();
  const std::string at_start = load();
  // The program's window first: the first WebKit view in a process pays for what both need once.
  const auto t0 = Clock::now();
  Real r;
  const bool ok = r.titles();
  const double real_ms = ms_since(t0);
  long real_rss = 0, real_web = 0;
  if (memory) {
    r.d->pump(2000ms);
    real_rss = bench_procfs::rss_kib(getpid());
    real_web = bench_procfs::rss_kib(bench_procfs::web_process(getpid()));
  }
  Bare b(-1);
  auto painted = b.line("painted");
  const double bare_ms = painted ? std::stod(*painted) : -1;
  std::printf("start to the first post titles, 10,000 posts (load %s):\n", at_start.c_str());
  std::printf("  bare      %.0f ms to the first paint\n  quillary  %.0f ms%s (%.2fx)\n", bare_ms, real_ms,
              ok ? "" : " (no titles)", bare_ms > 0 ? real_ms / bare_ms : 0.0);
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

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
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
      std::printf("typing %d keys, one every 30 ms, into a post on a 2,000-post site (load %s):\n", kKeys,
                  load().c_str());
      bare_typing(3000, 30ms);
      real_typing({.posts = 2000}, 30ms);
    }
    if (only.empty() || only == "big") {
      std::printf("typing %d keys, one every 30 ms, into a 2 MB post (load %s):\n", kKeys, load().c_str());
      bare_typing(2'000'000, 30ms);
      real_typing({.posts = 4, .body_bytes = 2'000'000}, 30ms);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  std::printf("load at the end: %s\n", load().c_str());
  return 0;
}
