/*
 * Splits what arrives on a descriptor into lines on its own thread and hands them to a coroutine
 * through next(). Both sides share a State: lines queue under its lock, and a suspended reader
 * leaves a waker there for the next push to fire. Lines still queued at the end of input are
 * delivered before next() gives no value. The destructor writes to a second pipe to get the thread
 * out of poll(), then joins it.
 */
#include "platform/rt/lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

struct LineReader::State {
  int fd;
  int stop[2] = {-1, -1};
  std::mutex mu;
  std::deque<std::string> lines;
  bool ended = false;
  std::optional<detail::Waker> waiter;
  std::thread thread;

  void push(std::optional<std::string> line) {
    std::optional<detail::Waker> w;
    {
      std::lock_guard lock(mu);
      if (line) lines.push_back(std::move(*line));
      else ended = true;
      w = std::move(waiter);
      waiter.reset();
    }
    // Woken outside the lock, because the resumed coroutine takes the same lock.
    if (w) w->wake();
  }

  void read_all() {
    std::string buf;
    bool skipping = false;
    char chunk[8192];
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
      int r = ::poll(fds, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (fds[1].revents & POLLIN)) break;
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      std::string_view got(chunk, static_cast<size_t>(n));
      if (skipping) {
        // The rest of an over-long line: dropped up to its line feed.
        size_t nl = got.find('\n');
        if (nl == std::string_view::npos) continue;
        got.remove_prefix(nl + 1);
        skipping = false;
      }
      buf.append(got);
      size_t start = 0;
      // Takes out each complete line: "a\nbc" pushes "a" and keeps "bc" for the next read. A line
      // of exactly MAX_LINE bytes still passes; a longer one is dropped.
      for (size_t nl; (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1)
        if (nl - start <= LineReader::MAX_LINE) push(buf.substr(start, nl - start));
      buf.erase(0, start);
      if (buf.size() > LineReader::MAX_LINE) {
        buf.clear();
        skipping = true;
      }
    }
    // A last line without a line feed counts too, unless it is the rest of a dropped one.
    if (!buf.empty() && !skipping) push(std::move(buf));
    push(std::nullopt);
  }
};

LineReader::LineReader(int fd) : st_(std::make_shared<State>()) {
  st_->fd = fd;
  if (::pipe(st_->stop) != 0) st_->stop[0] = st_->stop[1] = -1;
  st_->thread = std::thread([st = st_] { st->read_all(); });
}

LineReader::~LineReader() {
  if (st_->stop[1] >= 0) {
    char c = 0;
    (void)!::write(st_->stop[1], &c, 1);
  }
  st_->thread.join();
  for (int f : st_->stop)
    if (f >= 0) ::close(f);
}

namespace {
struct WaitLine {
  LineReader::State* st;
  bool await_ready() const {
    std::lock_guard lock(st->mu);
    return !st->lines.empty() || st->ended;
  }
  bool await_suspend(std::coroutine_handle<> h) const {
    std::lock_guard lock(st->mu);
    // Checked again under the lock: a line that came after await_ready() found no waiter to wake,
    // so suspending now could last forever.
    if (!st->lines.empty() || st->ended) return false;
    st->waiter = detail::Waker::current(h);
    return true;
  }
  void await_resume() const {}
};
}  // namespace

Task<std::optional<std::string>> LineReader::next() {
  // Keeps the State alive if the reader is destroyed while this coroutine is suspended.
  auto st = st_;
  co_await WaitLine{st.get()};
  std::lock_guard lock(st->mu);
  if (st->lines.empty()) co_return std::nullopt;
  std::string line = std::move(st->lines.front());
  st->lines.pop_front();
  co_return line;
}

}  // namespace platform::rt
