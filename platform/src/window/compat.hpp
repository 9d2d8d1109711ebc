// Everything that differs between WebKitGTK versions, in one place.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace platform::window::compat {

// The text of a script message (the signal's argument).
std::string message_text(gpointer signal_value);
// Script worlds are named; no name (nullptr) is the page's own world, where its content would run.
// Registers the message handler `name`, reachable only from scripts of `world`.
void register_handler(WebKitUserContentManager* ucm, const char* name, const char* world);
// Adds `source` to run in `world` of the main frame at the start of every load.
void add_script(WebKitUserContentManager* ucm, const char* source, const char* world);
// Evaluates `js` in `world` of the page, not waiting for it.
void run_script(WebKitWebView* view, const std::string& js, const char* world);
// Evaluates `js` in `world` and calls `done(ok, json_or_error)` with the value as JSON text.
void eval_script(WebKitWebView* view, const std::string& js, const char* world,
                 std::function<void(bool, std::string)> done);
// Answers a scheme request with `bytes`, its MIME type and the page's security headers.
void answer_scheme(WebKitURISchemeRequest* req, const std::string& bytes, const char* mime, const char* csp);
void refuse_scheme(WebKitURISchemeRequest* req, const std::string& message);
// Turns the engine feature `id` off for `view`, where this version names it; otherwise does nothing.
void turn_off_feature(WebKitWebView* view, const char* id);

}  // namespace platform::window::compat
