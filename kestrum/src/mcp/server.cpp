/*
 * Turns lines of JSON-RPC 2.0 text into replies, and holds the line input and the locked output
 * that carry them. A line goes through read, which gives a finished reply, nothing, or a Call for
 * the caller to run; the call's Outcome then becomes a reply in answer. serve drives that path
 * with a synchronous handler and a sink of the caller's. write sends one reply per line to a
 * process-wide descriptor, which claim_stdout moves away from standard output so that stray prints
 * cannot mix with replies.
 */
#include "kestrum/mcp/server.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <mutex>

#include "kestrum/mcp/library_tools.hpp"
#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "platform/fs.hpp"
#include "platform/rt/pool.hpp"

namespace kestrum::mcp {

namespace {

constexpr std::size_t BUFFER = 8192;

std::mutex& output_lock() {
  static std::mutex m;
  return m;
}

int& output_descriptor() {
  static int fd = STDOUT_FILENO;
  return fd;
}

// The older of the two versions, comparing bytes over the shorter length with a
// prefix counting as the smaller.
std::string negotiate(const Json& params) {
  // Starting from the server's own version means a missing or non-string protocolVersion is
  // answered with PROTOCOL_VERSION.
  std::string asked(PROTOCOL_VERSION);
  if (params.is_object()) {
    auto it = params.find("protocolVersion");
    if (it != params.end() && it->is_string()) asked = it->get<std::string>();
  }
  return std::string_view(asked) <= PROTOCOL_VERSION ? asked : std::string(PROTOCOL_VERSION);
}

// Gives null both for an absent key and for a value that is not an object, so lookups can be
// chained without checks in between, as read does for _meta and progressToken.
Json member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? Json(nullptr) : *it;
}

}  // namespace

Json result(const Json& id, Json value) {
  Json out = Json::object();
  out["id"] = id;
  out["jsonrpc"] = "2.0";
  out["result"] = std::move(value);
  return out;
}

Json error(const Json& id, std::int64_t code, std::string message) {
  Json err = Json::object();
  err["code"] = code;
  err["message"] = std::move(message);
  Json out = Json::object();
  out["error"] = std::move(err);
  out["id"] = id;
  out["jsonrpc"] = "2.0";
  return out;
}

Json without_nulls(const Json& value) {
  Json out = value;
  drop_nulls(out);
  return out;
}

// Null members of objects go at every depth, but null elements of arrays stay, since removing them
// would shift the others. {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}.
void drop_nulls(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (it->is_null()) {
        // erase returns the iterator after the removed member, so only the other branch advances.
        it = value.erase(it);
      } else {
        drop_nulls(*it);
        ++it;
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) drop_nulls(element);
  }
}

std::string pretty(Json value) {
  drop_nulls(value);
  std::string text = platform::json::compact(value);
  // The text has to be made before this, because the value is moved away here.
  platform::rt::release_on_pool(std::move(value));
  return text;
}

Read Server::read(std::string_view line) const {
  // A line that is not UTF-8 cannot be JSON; answering it keeps the assistant
  // from waiting on a request it believes it sent.
  if (!platform::fs::is_utf8(line)) return error(nullptr, -32700, "not JSON");
  if (platform::text::trim_unicode(line).empty()) return std::monostate{};
  Json message = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return error(nullptr, -32700, "not JSON");
  // Arrays, and so JSON-RPC batches, get no reply, and neither do bare strings or numbers.
  if (!message.is_object()) return std::monostate{};
  auto id_it = message.find("id");
  // A message without an id is a notification and is never answered, whatever its method. An id of
  // null counts as present and does get a reply.
  if (id_it == message.end()) return std::monostate{};
  Json id = *id_it;
  Json method_value = member(message, "method");
  // A method that is missing or not a string becomes empty, matches no branch and ends as -32601.
  std::string method = method_value.is_string() ? method_value.get<std::string>() : std::string();
  Json params = member(message, "params");

  if (method == "initialize") {
    Json caps = Json::object();
    caps["tools"] = Json::object();
    Json info = Json::object();
    info["name"] = name;
    info["version"] = version;
    std::string guide = instructions;
    if (library) {
      guide += ' ';
      guide += library::mcp::INSTRUCTIONS;
    }
    Json out = Json::object();
    out["capabilities"] = std::move(caps);
    out["instructions"] = std::move(guide);
    out["protocolVersion"] = negotiate(params);
    out["serverInfo"] = std::move(info);
    return result(id, std::move(out));
  }
  if (method == "ping") return result(id, Json::object());
  if (method == "tools/list") {
    Json list = tools ? tools() : Json::array();
    if (library && list.is_array())
      for (auto& tool : library::mcp::tools()) list.push_back(std::move(tool));
    Json out = Json::object();
    out["tools"] = std::move(list);
    return result(id, std::move(out));
  }
  if (method == "tools/call") {
    Call call;
    // The id is moved out here, so this branch must return through the call and not use id again.
    call.id = std::move(id);
    Json tool = member(params, "name");
    if (tool.is_string()) call.name = tool.get<std::string>();
    call.arguments = member(params, "arguments");
    call.progress_token = member(member(params, "_meta"), "progressToken");
    if (library) {
      // The library gets the call first. An empty optional means it did not take the call, which
      // then goes back to the caller to run.
      std::optional<Outcome> done;
      try {
        done = library::mcp::call(call.name, call.arguments);
      } catch (const std::exception& e) {
        done = Outcome(platform::fail(std::string("internal error: ") + e.what()));
      }
      if (done) return answer(call, std::move(*done));
    }
    return call;
  }
  return error(id, -32601, "no method " + method);
}

// A failed outcome is still sent as a JSON-RPC result, with its message as the text and isError
// set to true; error replies are kept for requests that read itself turns down.
Json Server::answer(const Call& call, Outcome outcome) const {
  Json item = Json::object();
  item["text"] = outcome ? pretty(std::move(*outcome)) : outcome.error().full();
  item["type"] = "text";
  Json content = Json::array();
  content.push_back(std::move(item));
  Json out = Json::object();
  out["content"] = std::move(content);
  out["isError"] = !outcome.ok();
  return result(call.id, std::move(out));
}

void Server::serve(const LineSource& lines, const Handler& handler, const Sink& sink) const {
  while (auto line = lines()) {
    Read got = read(*line);
    if (auto* answer_now = std::get_if<Json>(&got)) {
      sink(*answer_now);
    } else if (auto* call = std::get_if<Call>(&got)) {
      Outcome outcome = platform::fail("internal error");
      try {
        // The handler gets its own copy, because the original's id is still needed for the reply.
        outcome = handler(Call(*call));
      } catch (const std::exception& e) {
        outcome = platform::fail(std::string("internal error: ") + e.what());
      }
      sink(answer(*call, std::move(outcome)));
    }
  }
}

void write(const Json& value) {
  std::string line = platform::json::compact(value);
  line += '\n';
  // Held until the whole line is out, so replies from two threads cannot interleave.
  std::lock_guard lock(output_lock());
  int fd = output_descriptor();
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the assistant went away: nothing to do but go on
    // A pipe may take only part of the line: if 10 of 25 bytes went out, the next round sends the
    // other 15.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void claim_stdout() {
  // With SIGPIPE ignored, writing to a closed pipe fails with an error that write can handle,
  // where the default would end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // The lowest number allowed is 3, which keeps the copy off the standard descriptors, and
  // close-on-exec keeps it out of programs started later. If no copy can be made, replies stay on
  // standard output.
  int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return;
  set_output_fd(copy);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

int output_fd() {
  std::lock_guard lock(output_lock());
  return output_descriptor();
}

void set_output_fd(int fd) {
  std::lock_guard lock(output_lock());
  output_descriptor() = fd;
}

std::optional<std::string> BlockingLineReader::next() {
  // The flag describes only the line returned last, so callers must look at it before the next
  // call.
  overlong_ = false;
  for (;;) {
    std::size_t lf = pending_.find('\n', start_);
    if (skipping_) {
      // The rest of an over-long line is dropped; the line counts once its LF (or the end) is seen.
      if (lf != std::string::npos || eof_) {
        start_ = lf == std::string::npos ? pending_.size() : lf + 1;
        skipping_ = false;
        overlong_ = true;
        return std::string();
      }
      pending_.clear();
      start_ = 0;
    } else if (lf != std::string::npos || eof_) {
      // End of input is reported only when nothing is buffered; a last line without a line feed is
      // still returned first.
      if (lf == std::string::npos && start_ >= pending_.size()) return std::nullopt;
      std::size_t end = lf == std::string::npos ? pending_.size() : lf;
      if (end > start_ && pending_[end - 1] == '\r') --end;
      const std::size_t begin = start_;
      start_ = lf == std::string::npos ? pending_.size() : lf + 1;
      if (end - begin > max_line_) {
        overlong_ = true;
        return std::string();
      }
      // The limit leaves room for one byte more, which may be a carriage return. With max_line_ at
      // 10, 11 buffered bytes can still be a valid line, but 12 cannot.
      return pending_.substr(begin, end - begin);
    } else if (pending_.size() - start_ > max_line_ + 1) {
      // Longer than any line may be (a CR before the LF aside): stop keeping it.
      skipping_ = true;
      pending_.clear();
      start_ = 0;
    }
    // Drop what was consumed before reading more, so a long session stays small.
    pending_.erase(0, start_);
    start_ = 0;
    char buffer[BUFFER];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read error is handled like the end of input, and the next round hands out what is still
      // buffered.
      eof_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace kestrum::mcp
