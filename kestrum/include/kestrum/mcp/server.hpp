// The assistant protocol frame: JSON-RPC 2.0, one message per line on standard
// input and output. It knows nothing of the application: it is given a Server
// record and a handler for the tool calls the media library does not answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::mcp {

using Json = platform::json::Json;

// What a tool yields: a value, or an error whose full text goes to the assistant.
using Outcome = platform::Result<Json>;

inline constexpr std::string_view PROTOCOL_VERSION = "2025-06-18";

// One "tools/call" handed to the application.
struct Call {
  Json id;
  std::string name;
  Json arguments;
  Json progress_token;
};

// What one input line comes to: nothing, an answer to write now, or a call.
using Read = std::variant<std::monostate, Json, Call>;

// Gives the next input line, or nothing at the end of the input.
using LineSource = std::function<std::optional<std::string>()>;
// Runs a call to its end.
using Handler = std::function<Outcome(const Call&)>;
// Runs a call on the runtime; the loop waits for it before reading on.
using AsyncHandler = std::function<platform::rt::Task<Outcome>(Call)>;
// Takes each answer.
using Sink = std::function<void(const Json&)>;

struct Server {
  std::string name;
  std::string version;
  std::string instructions;
  std::function<Json()> tools;
  bool library = false;

  Read read(std::string_view line) const;
  Json answer(const Call& call, Outcome outcome) const;

  // Reads lines until the input ends; each answer goes to `sink` before the next
  // line is read. A handler that throws still gets its call answered.
  void serve(const LineSource& lines, const Handler& handler, const Sink& sink) const;

  // The same loop on the async runtime over a descriptor, answers going to write().
  platform::rt::Task<void> serve_async(AsyncHandler handler, int input_fd) const;
};

Json result(const Json& id, Json result);
Json error(const Json& id, std::int64_t code, std::string message);

Json without_nulls(const Json& value);
// Removes null members from every object in `value`; nulls in arrays stay.
void drop_nulls(Json& value);
// Compact JSON text of the value without its null members.
std::string pretty(Json value);

// The answer as one line on the protocol output, under a lock; failures are ignored.
void write(const Json& value);

// Keeps the protocol's output for answers alone: the protocol gets a private copy
// of standard output, standard output then points at standard error, and SIGPIPE
// is ignored so a vanished assistant cannot kill the process. Call once, early.
void claim_stdout();

// The descriptor answers go to (standard output until claim_stdout).
int output_fd();
void set_output_fd(int fd);

// Reads a descriptor line by line through an 8 KiB buffer, blocking the thread
// (platform::rt::LineReader is the awaiting one). A line ends at LF;
// the LF and a CR before it are dropped; the last line needs no LF; lines may be
// longer than the buffer, up to `max_line` bytes.
class BlockingLineReader {
 public:
  static constexpr std::size_t MAX_LINE = std::size_t{16} << 20;

  explicit BlockingLineReader(int fd, std::size_t max_line = MAX_LINE) : fd_(fd), max_line_(max_line) {}
  // The next line, or nothing at the end of the input or on a read error. A
  // line longer than `max_line` is given empty with overlong() set; its bytes
  // are skipped up to its LF without being kept.
  std::optional<std::string> next();
  // Whether the line next() gave last was over the limit.
  bool overlong() const { return overlong_; }

 private:
  int fd_;
  std::size_t max_line_;
  std::string pending_;
  std::size_t start_ = 0;
  bool eof_ = false;
  bool overlong_ = false;
  bool skipping_ = false;  // inside an over-long line, dropping bytes until its LF
};

}  // namespace kestrum::mcp
