#include "compat.hpp"

#include <libsoup/soup.h>

#include <functional>
#include <memory>

namespace platform::window::compat {

// The script-message signal hands over a WebKitJavascriptResult in this API version; its accessor is marked
// deprecated from 2.40 on, with no replacement for the plain signal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string message_text(gpointer signal_value) {
  JSCValue* v = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(signal_value));
  if (!v || !jsc_value_is_string(v)) return {};
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}
#pragma GCC diagnostic pop

void run_script(WebKitWebView* view, const std::string& js) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
#else
  webkit_web_view_run_javascript(view, js.c_str(), nullptr, nullptr, nullptr);
#endif
}

namespace {
struct EvalDone {
  std::function<void(bool, std::string)> done;
};
void eval_finished(GObject* src, GAsyncResult* res, gpointer data) {
  std::unique_ptr<EvalDone> d(static_cast<EvalDone*>(data));
  GError* err = nullptr;
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, &err);
#else
  WebKitJavascriptResult* r = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(src), res, &err);
  JSCValue* v = r ? JSC_VALUE(g_object_ref(webkit_javascript_result_get_js_value(r))) : nullptr;
  if (r) webkit_javascript_result_unref(r);
#endif
  try {
    if (!v) {
      std::string msg = err ? err->message : "the script failed";
      if (err) g_error_free(err);
      d->done(false, msg);
      return;
    }
    char* json = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
    std::string text = json ? json : "null";
    g_free(json);
    g_object_unref(v);
    d->done(true, text);
  } catch (...) {
    g_warning("script answer handler threw");
  }
}
}  // namespace

void eval_script(WebKitWebView* view, const std::string& js, std::function<void(bool, std::string)> done) {
  auto* d = new EvalDone{std::move(done)};
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                      eval_finished, d);
#else
  webkit_web_view_run_javascript(view, js.c_str(), nullptr, eval_finished, d);
#endif
}

void answer_scheme(WebKitURISchemeRequest* req, const std::string& bytes, const char* mime, const char* csp) {
  GBytes* b = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(b);
  g_bytes_unref(b);
#if WEBKIT_CHECK_VERSION(2, 36, 0)
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_content_type(resp, mime);
  webkit_uri_scheme_response_set_status(resp, 200, nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header map replaces the response's headers, so it carries the type too.
  soup_message_headers_append(h, "Content-Type", mime);
  soup_message_headers_append(h, "Content-Security-Policy", csp);
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
#else
  (void)csp;
  webkit_uri_scheme_request_finish(req, stream, static_cast<gint64>(bytes.size()), mime);
#endif
  g_object_unref(stream);
}

void refuse_scheme(WebKitURISchemeRequest* req, const std::string& message) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(req, e);
  g_error_free(e);
}

}  // namespace platform::window::compat
