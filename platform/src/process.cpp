/*
 * Runs external programs with posix_spawn and either waits for them or lets them go. run() gathers
 * captured output through pipes while it watches for the child's end, the timeout or a sink that
 * wants no more, and kills the process group of a child still running when time is up or the sink
 * refuses. The parent has to close its write ends right after the spawn, or the end of the output
 * would never show. start() gives the child its own session, captures nothing and leaves the
 * reaping to a detached thread.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include "platform/owned.hpp"

extern char** environ;

namespace platform::process {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // O_CLOEXEC keeps both ends out of programs that other threads start meanwhile. The child still
  // gets its stream, as the dup2 in route() makes a copy without the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error(std::strerror(errno));
  // Only the read end becomes non-blocking, so that drain() can stop at an empty pipe. The write
  // end stays blocking, since the child shares that mode and few programs expect EAGAIN on their
  // output.
  Pipe p{Fd(fds[0]), Fd(fds[1])};
  ::fcntl(p.read.get(), F_SETFL, ::fcntl(p.read.get(), F_GETFL) | O_NONBLOCK);
  return p;
}

// The parent's environment with the command's changes, as "NAME=value" texts.
std::vector<std::string> environment(const Command& c) {
  std::map<std::string, std::string> vars;
  // Keeps the order in which names first appear, which the sorted map would lose. From A=1, B=2
  // with B unset and C set to 3 comes A=1, C=3.
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    if (!vars.count(name)) order.push_back(name);
    vars[name] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : c.env) {
    if (value) {
      if (!vars.count(name)) order.push_back(name);
      vars[name] = *value;
    } else {
      // The name stays in `order`; the last loop passes over it because the map no longer has it.
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& name : order)
    if (auto it = vars.find(name); it != vars.end()) out.push_back(name + "=" + it->second);
  return out;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void route(SpawnSetup& s, int target, Stream how, const Fd& pipe_write) {
  if (how == Stream::inherit) return;
  if (how == Stream::capture && pipe_write) {
    posix_spawn_file_actions_adddup2(&s.actions, pipe_write.get(), target);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", O_WRONLY, 0);
  }
}

Error start_error(const Command& c, int err) {
  return Error(std::strerror(err)).context("Couldn't start " + (c.argv.empty() ? std::string("a program") : c.argv[0]));
}

// Starts the child. `session` puts it in a new session (detached), else in a
// new process group.
Result<pid_t> spawn(const Command& c, bool session, const Fd& out_write, const Fd& err_write) {
  if (c.argv.empty()) return start_error(c, EINVAL);
  SpawnSetup s;
  // Standard input is empty for the child, so it can't wait for input or take the parent's.
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  route(s, 1, c.out, out_write);
  route(s, 2, c.err, err_write);
  // The actions run in the order they were added. This one has to follow the dup2 calls, whose
  // source descriptors it closes. The directory change also comes before the exec, so a relative
  // program path with a slash is resolved in the new directory.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  if (c.cwd) posix_spawn_file_actions_addchdir_np(&s.actions, c.cwd->c_str());

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  flags |= session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&s.attr, flags);
  if (!session) posix_spawnattr_setpgroup(&s.attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals survive an exec. An empty mask and default handling spare the
  // child whatever this process has set for itself.
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);

  std::vector<std::string> env = environment(c);
  std::vector<char*> envp;
  // envp and argv hold bare pointers into `env` and `args`, so both vectors must stay alive and
  // unchanged until the spawn call has returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = c.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const bool search = c.argv[0].find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, argv[0], &s.actions, &s.attr, argv.data(), envp.data())
                  : posix_spawn(&pid, argv[0], &s.actions, &s.attr, argv.data(), envp.data());
  // posix_spawn returns its error number rather than setting errno.
  if (rc != 0) return start_error(c, rc);
  return pid;
}

void fill_status(Outcome& o, int status) {
  if (WIFEXITED(status)) {
    o.end = Outcome::End::exited;
    o.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.end = Outcome::End::signalled;
    o.signal = WTERMSIG(status);
  }
}

pid_t wait_for(pid_t pid, int* status, int flags) {
  pid_t r;
  do {
    // With WNOHANG the result is 0 while the child still runs, so callers compare it with the pid.
    r = ::waitpid(pid, status, flags);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Reads what is there without blocking; closes the pipe at its end. With a
// sink, the bytes go there; a sink that refuses them closes the pipe and sets `refused`.
void drain(Fd& fd, std::string& into, const std::function<bool(std::string_view)>* sink = nullptr,
           bool* refused = nullptr) {
  char buf[16384];
  while (fd) {
    // Reads on until the pipe is empty or ended. Bytes still in the pipe when a sink refuses are
    // lost with it.
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0 && sink && *sink) {
      if (!(*sink)(std::string_view(buf, static_cast<size_t>(n)))) {
        *refused = true;
        fd.reset();
      }
    } else if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      fd.reset();
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else {
      fd.reset();
    }
  }
}

class SystemRunner final : public Runner {
 public:
  Result<Outcome> run(const Command& c) override {
    const auto started = Clock::now();
    const auto deadline = started + c.timeout;
    Pipe out, err;
    if (c.out == Stream::capture) {
      auto p = make_pipe();
      if (!p.ok()) return std::move(p).error().context(start_error(c, 0).message());
      out = std::move(*p);
    }
    if (c.err == Stream::capture) {
      auto p = make_pipe();
      if (!p.ok()) return std::move(p).error().context(start_error(c, 0).message());
      err = std::move(*p);
    }
    auto pid = spawn(c, false, out.write, err.write);
    if (!pid.ok()) return std::move(pid).error();
    out.write.reset();
    err.write.reset();

    // A pidfd turns readable when the child ends, which wakes the poll() below even if a
    // grandchild keeps the pipes open and silent.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    Outcome o;
    bool reaped = false;
    bool refused = false;  // the output sink wanted no more
    bool killed = false;
    auto end_by = deadline;
    while (true) {
      if (!reaped) {
        int status = 0;
        if (wait_for(*pid, &status, WNOHANG) == *pid) {
          reaped = true;
          fill_status(o, status);
          pidfd.reset();
          // Something the child started may still hold the pipes, so their end is awaited only for
          // c.linger more, and never past the timeout. With a timeout of 10 s, a child gone at 9 s
          // and a linger of 2 s, reading stops at 10 s.
          end_by = std::min(deadline, Clock::now() + c.linger);
        }
      }
      if (reaped && !out.read && !err.read) break;
      const auto now = Clock::now();
      if (now >= end_by) break;
      pollfd fds[3];
      nfds_t n = 0;
      if (out.read) fds[n++] = {out.read.get(), POLLIN, 0};
      if (err.read) fds[n++] = {err.read.get(), POLLIN, 0};
      if (pidfd) fds[n++] = {pidfd.get(), POLLIN, 0};
      // The cast rounds down, so one is added: with 0.4 ms left the wait would be 0 and the loop
      // would spin.
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(end_by - now).count() + 1;
      // Without a pidfd, the child's end is noticed by asking every 20 ms.
      if (!reaped && !pidfd) wait = std::min<long long>(wait, 20);
      if (::poll(fds, n, static_cast<int>(wait)) < 0 && errno != EINTR) break;
      drain(out.read, o.out, &c.on_out, &refused);
      drain(err.read, o.err);
      // The group has the child's pid as its number, so the negative pid reaches what the child
      // started too. Once the child is reaped its pid may belong to another process, hence the
      // check. The loop goes on afterwards to reap the child and record the signal.
      if (refused && !reaped && !killed) {
        ::kill(-*pid, SIGKILL);
        ::kill(*pid, SIGKILL);
        killed = true;
      }
    }
    if (!reaped) {
      ::kill(-*pid, SIGKILL);
      ::kill(*pid, SIGKILL);
      int status = 0;
      // This wait may block, but only briefly after SIGKILL. The status is ignored: the outcome is
      // a timeout even if the child ended by itself just before.
      wait_for(*pid, &status, 0);
      o.end = Outcome::End::timed_out;
      o.code = 0;
      o.signal = SIGKILL;
    }
    // What the child wrote before it ended is in the pipe; take it.
    drain(out.read, o.out, &c.on_out, &refused);
    drain(err.read, o.err);
    return o;
  }

  Done start(const Command& c) override {
    Command detached = c;
    if (detached.out == Stream::capture) detached.out = Stream::discard;
    if (detached.err == Stream::capture) detached.err = Stream::discard;
    auto pid = spawn(detached, true, Fd(), Fd());
    if (!pid.ok()) return std::move(pid).error();
    // The thread takes only the number, as it can outlive both this call and the command.
    const pid_t child = *pid;
    try {
      std::thread([child] {
        int status = 0;
        wait_for(child, &status, 0);
      }).detach();
    } catch (...) {
      // No thread to wait with: the child becomes a zombie until we exit,
      // which is better than blocking the caller on it.
    }
    return {};
  }
};

}  // namespace

Runner& system_runner() {
  static SystemRunner runner;
  return runner;
}

}  // namespace platform::process
