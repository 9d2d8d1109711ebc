/*
 * Gives one signature to WebKitGTK calls that differ by version, with the branch picked at compile
 * time by WEBKIT_CHECK_VERSION. Text reaches the page through add_script at each load, or through
 * run_script and eval_script on demand. It comes back through message_text for posted messages, or
 * through the callback given to eval_script. Custom-scheme requests end in answer_scheme or
 * refuse_scheme. One piece of state is set before any of this: an environment variable written
 * while the module loads, which processes started later inherit.
 */
#include "compat.hpp"

#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/owned.hpp"

namespace platform::window::compat {

namespace {
// Looks for a DRM render node, such as /dev/dri/renderD128; a display node such as card0 does not
// count. A missing or unreadable directory sets ec and gives false, so it is treated like a
// machine without a GPU.
bool has_render_node() {
  std::error_code ec;
  // The error_code forms of the constructor and of increment matter here: this runs during static
  // initialisation, where a thrown exception would end the process.
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}
// With no GPU to reach, the engine's GPU painting runs on a software GL driver and costs several times what its
// painting on the CPU does. Chosen as the module loads, before any thread could read the environment, so the
// page's processes inherit it; a value the user set stays.
[[maybe_unused]] const bool cpu_painting = [] {
#if WEBKIT_CHECK_VERSION(2, 46, 0)
  // The last argument, 0, tells setenv not to overwrite. It also returns 0 when the variable
  // already existed, so a true result means the call succeeded, not that the value is now 1.
  if (!has_render_node()) return ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0) == 0;
#endif
  // Reached when a render node exists, or on builds against WebKitGTK before 2.46; the environment
  // is then left alone.
  return false;
}();
}  // namespace

// The script-message signal hands over a WebKitJavascriptResult in this API version; its accessor is marked
// deprecated from 2.40 on, with no replacement for the plain signal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string message_text(gpointer signal_value) {
  // The value is borrowed from the signal's result object, so it must not be released here.
  JSCValue* v = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(signal_value));
  // Anything but a JavaScript string gives empty text instead of being converted. The bridge
  // script keeps to this by posting text it has already serialised as JSON.
  if (!v || !jsc_value_is_string(v)) return {};
  // WebKit allocates this copy for the caller; s frees it after the returned std::string has taken
  // its own copy.
  GCharsPtr s(jsc_value_to_string(v));
  return s ? s.get() : "";
}
#pragma GCC diagnostic pop

// Has to run before the page loads: the bridge script looks its handler up once, when it is
// injected, and stops if there is none. WebKit refuses a name already registered in the same
// world, so register each pair of name and world once.
void register_handler(WebKitUserContentManager* ucm, const char* name, const char* world) {
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, name, world);
}

// The two null arguments after the world are the lists of allowed and blocked addresses, so the
// script is injected whatever the page's address; a script meant for one scheme has to check that
// itself, as the bridge does.
void add_script(WebKitUserContentManager* ucm, const char* source, const char* world) {
  WebKitUserScript* s = webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                                         nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  // The content manager holds its own reference, so the one made here is given back.
  webkit_user_script_unref(s);
}

// No callback is passed, so neither the value nor a thrown exception gets back to the caller; use
// eval_script where either matters.
void run_script(WebKitWebView* view, const std::string& js, const char* world) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  // The length is passed explicitly, so the text is not measured up to its first NUL byte.
  webkit_web_view_evaluate_javascript(view, js.data(), static_cast<gssize>(js.size()), world, nullptr, nullptr, nullptr,
                                      nullptr);
#else
  // The older API has a separate call for the page's own world, where the newer one takes a null
  // world name.
  if (world) webkit_web_view_run_javascript_in_world(view, js.c_str(), world, nullptr, nullptr, nullptr);
  else webkit_web_view_run_javascript(view, js.c_str(), nullptr, nullptr, nullptr);
#endif
}

namespace {
// Carries the C++ callback through the single pointer a GLib async call offers. It belongs to the
// pending evaluation from eval_script until eval_finished takes it over.
struct EvalDone {
  std::function<void(bool, std::string)> done;
};
// Runs once per evaluation, from the main loop. Taking the pointer into a unique_ptr first frees
// the callback on every way out, the early return and a throw included.
void eval_finished(GObject* src, GAsyncResult* res, gpointer data) {
  std::unique_ptr<EvalDone> d(static_cast<EvalDone*>(data));
  GErrorOut err;
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  // Gives a new reference on success, or null with err filled when the script threw or could not
  // run.
  GObjectPtr<JSCValue> v(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, err.out()));
#else
  // Both calls finish alike: the result carries no trace of the world.
  WebKitJavascriptResult* r = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(src), res, err.out());
  // The value belongs to r, so it needs a reference of its own before r is released on the next
  // line; without it v would dangle.
  GObjectPtr<JSCValue> v(r ? JSC_VALUE(g_object_ref(webkit_javascript_result_get_js_value(r))) : nullptr);
  if (r) webkit_javascript_result_unref(r);
#endif
  // The caller is GLib's C code, which an exception must not unwind through, so whatever the
  // handler throws ends here.
  try {
    // A null value is the failure case; the fallback text covers a failure that left no error
    // behind.
    if (!v) {
      std::string msg = err ? err.get()->message : "the script failed";
      d->done(false, msg);
      return;
    }
    // JSON has no undefined, so it is answered as null, and so is a value for which no JSON comes
    // back. A script ending in 'a' gives the three characters "a" with its quotes, and one ending
    // in undefined gives null. Indent 0 asks for no pretty-printing.
    GCharsPtr json(jsc_value_is_undefined(v.get()) ? nullptr : jsc_value_to_json(v.get(), 0));
    std::string text = json ? json.get() : "null";
    // The text is already a copy, so the JavaScript value is let go before the handler runs and is
    // not held for as long as the handler takes.
    v.reset();
    d->done(true, text);
  } catch (...) {
    // Logged and dropped. The handler is not called a second time with a failure, so it still gets
    // one call per evaluation.
    g_warning("script answer handler threw");
  }
}
}  // namespace

// Returns before the script has run; done is called later from the main loop. Whatever done
// captures must live until then, as no cancellable is passed to stop the call.
void eval_script(WebKitWebView* view, const std::string& js, const char* world,
                 std::function<void(bool, std::string)> done) {
  // A raw new because ownership crosses the C call; eval_finished is the place that frees it.
  auto* d = new EvalDone{std::move(done)};
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, js.data(), static_cast<gssize>(js.size()), world, nullptr, nullptr,
                                      eval_finished, d);
#else
  if (world) webkit_web_view_run_javascript_in_world(view, js.c_str(), world, nullptr, eval_finished, d);
  else webkit_web_view_run_javascript(view, js.c_str(), nullptr, eval_finished, d);
#endif
}

void answer_scheme(WebKitURISchemeRequest* req, const std::string& bytes, const char* mime, const char* csp) {
  // g_bytes_new copies, so the caller's string may go as soon as this returns, even though WebKit
  // reads the stream later.
  GBytesPtr b(g_bytes_new(bytes.data(), bytes.size()));
  // The stream takes its own reference to the bytes, which is why b can be dropped right after.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(b.get()));
  b.reset();
#if WEBKIT_CHECK_VERSION(2, 36, 0)
  GObjectPtr<WebKitURISchemeResponse> resp(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.size())));
  webkit_uri_scheme_response_set_content_type(resp.get(), mime);
  // A null reason phrase leaves the standard text for the status.
  webkit_uri_scheme_response_set_status(resp.get(), 200, nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header map replaces the response's headers, so it carries the type too.
  soup_message_headers_append(h, "Content-Type", mime);
  soup_message_headers_append(h, "Content-Security-Policy", csp);
  // Makes the engine keep to the declared type instead of guessing one from the content, so mime
  // has to be right for scripts and style sheets to load.
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(resp.get(), h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp.get());
#else
  (void)csp;
  webkit_uri_scheme_request_finish(req, stream.get(), static_cast<gint64>(bytes.size()), mime);
#endif
}

void refuse_scheme(WebKitURISchemeRequest* req, const std::string& message) {
  // The literal form takes the message as it is; a percent sign in it, common in addresses, is not
  // read as a format.
  GErrorPtr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(req, e.get());
}

// Goes through the whole feature list and compares identifiers. An id that this engine does not
// know matches nothing and leaves the settings unchanged. The change is made on the view's
// settings object, so views sharing that object change with it.
void turn_off_feature(WebKitWebView* view, const char* id) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    // Borrowed from the list, so the list is released only after the loop.
    WebKitFeature* f = webkit_feature_list_get(all, i);
    // The string_view makes this a comparison of the text; two plain char pointers would be
    // compared by address.
    if (std::string_view(webkit_feature_get_identifier(f)) == id)
      webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view), f, FALSE);
  }
  webkit_feature_list_unref(all);
#else
  (void)view;
  (void)id;
#endif
}

}  // namespace platform::window::compat
