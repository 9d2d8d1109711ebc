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
  std::string id;        // lower-case; first word of every user agent
  std::string name;      // display name
  std::string version;
  std::string data_key;  // the app's folder inside the maker's local data folder
  HttpHook http;
};

// Stores the record for the life of the process; later calls change nothing.
void init(App app);

// The record given to init, or null before it.
const App* get();

}  // namespace kestrum::app
