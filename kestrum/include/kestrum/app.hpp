// What the app tells kestrum about itself, once, at start-up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/rt/task.hpp"

namespace kestrum::http {
struct Request;
struct Response;
}  // namespace kestrum::http

namespace kestrum::app {

// Sends one request with the app's own HTTP client. Called from any thread;
// the task completes with the answer (any status) or nothing on failure.
using HttpHook = std::function<platform::rt::Task<std::optional<http::Response>>(http::Request)>;

struct App {
  std::string id;    // lower-case; first word of every user agent
  std::string name;  // display name
  std::string version;
  std::string data_key;  // the app's folder inside the maker's local data folder
  HttpHook http;
};

// Stores the record for the life of the process; later calls change nothing.
void init(App app);

// The record given to init, or null before it.
const App* get();

// For tests: `app`, or no record at all, stands in for the process's record
// while the holder lives; a record given to init meanwhile lasts as long. The
// record from before comes back at the end. One holder at a time per scope;
// records are never freed, so a reader may keep the pointer.
class ScopedRecord {
 public:
  explicit ScopedRecord(std::optional<App> app);
  ~ScopedRecord();
  ScopedRecord(const ScopedRecord&) = delete;
  ScopedRecord& operator=(const ScopedRecord&) = delete;

 private:
  const App* previous_;
};

}  // namespace kestrum::app
