// What the program tells kestrum about itself, and its HTTP hook.
#pragma once

#include <optional>

#include <kestrum/app.hpp>
#include <kestrum/http.hpp>

#include "platform/net.hpp"
#include "platform/rt/task.hpp"

namespace quillary::kestrum {

// The program's record for ::kestrum::app::init.
::kestrum::app::App app_record();

// The program's HTTP hook: one request with a fresh client, on the runtime's
// pool for blocking work. Any status is an answer; a failure to send or to
// read the answer is none.
platform::rt::Task<std::optional<::kestrum::http::Response>> http(::kestrum::http::Request request);

// The client request the hook sends for a kestrum request.
platform::net::Request to_net(const ::kestrum::http::Request& request);

// The hook's work, on the calling thread.
std::optional<::kestrum::http::Response> perform(const ::kestrum::http::Request& request);

}  // namespace quillary::kestrum
