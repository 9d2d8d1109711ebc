// Child processes: an argument vector (never a shell string), standard input
// from /dev/null, a process group of its own, and a time limit after which the
// whole group is killed. Every child is reaped.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform::process {

enum class Stream {
  capture,  // into the outcome
  discard,  // /dev/null
  inherit,  // the parent's own
};

struct Command {
  // argv[0] is looked up on PATH when it holds no slash.
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> cwd;
  // Set (a value) or removed (nullopt) on top of the parent's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  Stream out = Stream::capture;
  Stream err = Stream::capture;
  // With `out` captured by run(): when set, standard output is handed here piece
  // by piece instead of being kept in the outcome. Returning false stops the
  // child: its group is killed and the rest of its output dropped.
  std::function<bool(std::string_view)> on_out;
  // From the start; covers the reading of the output too. At the limit the
  // process group is killed with SIGKILL.
  std::chrono::milliseconds timeout{30'000};
  // After the child has ended, how long to wait for the end of its output
  // (a background process it left behind may hold the pipe open); what is
  // already in the pipe is read in any case.
  std::chrono::milliseconds linger{200};
};

struct Outcome {
  enum class End { exited, signalled, timed_out };
  End end = End::exited;
  int code = 0;    // exit code when exited
  int signal = 0;  // the signal when signalled
  std::string out;
  std::string err;

  bool ok() const { return end == End::exited && code == 0; }
};

// The seam: the real runner starts processes; tests may hand in their own.
class Runner {
 public:
  virtual ~Runner() = default;
  // Runs to the end or the time limit. Fails only when the child cannot be
  // started ("Couldn't start {argv[0]}: {reason}").
  virtual Result<Outcome> run(const Command& command) = 0;
  // Starts the child without waiting for it, in a session of its own, and
  // reaps it in the background when it ends. Output streams that are
  // `capture` go to /dev/null. Fails when it cannot be started.
  virtual Done start(const Command& command) = 0;
};

// The process-wide real runner.
Runner& system_runner();

inline Result<Outcome> run(const Command& command) { return system_runner().run(command); }
inline Done start(const Command& command) { return system_runner().start(command); }

}  // namespace platform::process
