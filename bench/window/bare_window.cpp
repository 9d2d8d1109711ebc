// The floor for the window benchmarks: a bare GTK 3 window with a WebKit view that paints one bar, and nothing
// of the program. Prints "painted MS" (milliseconds from the start of main to the first frame with the bar) and,
// with --text BYTES, shows a focused text area holding that much text, its caret at the end (in the middle with
// --middle), and prints "key EPOCH_MS" for each typed key once the frame showing it has been drawn. Prints "rss KIB
// WEB_KIB" when its stdin says "rss", "pids PID WEB_PID" when it says "pids", and ends when stdin closes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "procfs.hpp"

namespace {

const auto kStart = std::chrono::steady_clock::now();

double since_start_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  JSCValue* v = webkit_javascript_result_get_js_value(r);
#pragma GCC diagnostic pop
  gchar* s = jsc_value_to_string(v);
  if (std::strcmp(s, "painted") == 0) std::printf("painted %.1f\n", since_start_ms());
  else std::printf("key %s\n", s);
  std::fflush(stdout);
  g_free(s);
}

gboolean on_stdin(GIOChannel* ch, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize len = 0;
  if (g_io_channel_read_line(ch, &line, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (line && std::strncmp(line, "rss", 3) == 0) {
    std::printf("rss %ld %ld\n", bench_procfs::rss_kib(getpid()),
                bench_procfs::rss_kib(bench_procfs::web_process(getpid())));
    std::fflush(stdout);
  }
  if (line && std::strncmp(line, "pids", 4) == 0) {
    std::printf("pids %ld %ld\n", static_cast<long>(getpid()), static_cast<long>(bench_procfs::web_process(getpid())));
    std::fflush(stdout);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  long text_bytes = -1;
  bool middle = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) text_bytes = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--middle") == 0) middle = true;
  }
  gtk_init(&argc, &argv);

  std::string html =
      "<!doctype html><html><head><meta charset=utf-8><style>html,body{margin:0}"
      "#bar{height:32px;background:#3366cc}textarea{width:100%;height:80vh}</style></head><body><div "
      "id=bar></div>";
  if (text_bytes >= 0) {
    std::string text;
    const std::string line = "Some words of a long post, written out again and again for the benchmark.\n";
    while (static_cast<long>(text.size()) < text_bytes) text += line;
    text.resize(static_cast<size_t>(text_bytes));
    html += "<textarea id=t>" + text + "</textarea>";
  }
  html +=
      "<script>"
      "const post = (m) => window.webkit.messageHandlers.bench.postMessage(m);"
      "requestAnimationFrame(() => requestAnimationFrame(() => post('painted')));"
      "const t = document.getElementById('t');"
      "if (t) { t.focus(); const p = t.value.length >> " +
      std::string(middle ? "1" : "0") +
      "; t.setSelectionRange(p, p);"
      "  t.addEventListener('input', () => requestAnimationFrame(() => setTimeout(() =>"
      "    post(String(performance.timeOrigin + performance.now())), 0))); }"
      "</script></body></html>";

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-received::bench", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, "bench");
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1400, 900);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(win), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
  gtk_widget_show_all(win);
  gtk_widget_grab_focus(view);

  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  g_io_channel_unref(in);
  return 0;
}
