#include "startup.hpp"

#include <kestrum/app.hpp>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include <filesystem>
#include <system_error>

#include "api/publish.hpp"
#include "kestrum/endpoints.hpp"
#include "kestrum/hook.hpp"
#include "platform/dotenv.hpp"
#include "state/trust.hpp"

namespace quillary {

const std::vector<std::string_view> kOwnVariables = {
    "TOVU_API_KEY",          "QUILLARY_LOG",          "DISABLE_UPDATE_CHECK", "DO_NOT_TRACK",
    "ORVENDEL_NO_TELEMETRY", "QUILLARY_NO_TELEMETRY", "ORVENDEL_LIBRARY",
};

void prepare_mode(bool dotenv) {
  state::trust::install_link_policy();
  if (!dotenv) return;
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  if (ec) return;
  auto loaded = platform::dotenv::load(here, kOwnVariables, ::kestrum::endpoints::kOverrideVariables);
  api::publish::set_command_variables(std::move(loaded.rest));
}

int main(int argc, char** argv) {
  // Kestrum keeps the first record it is given, so it goes in before any mode runs.
  ::kestrum::app::init(kestrum::app_record());
  // Only the first argument picks a mode, byte for byte.
  std::string_view first = argc > 1 ? argv[1] : "";
  if (argc > 1 && first == "mcp") return run_mcp_mode();
  if (argc > 1 && first == "publish-due") return publish_due_cli(argc, argv);
  return open_window_module(argc, argv);
}

int open_window_module(int argc, char** argv) {
  // The window's libraries (GTK, WebKitGTK) come in only here, with the module beside the executable.
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
  auto slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/quillary-window.so";
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "quillary: the window could not be opened: %s\n", ::dlerror());
    return 1;
  }
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(::dlsym(module, "quillary_window_main"));
  if (!entry) {
    std::fprintf(stderr, "quillary: %s is not a Quillary window module\n", path.c_str());
    return 1;
  }
  return entry(argc, argv);
}

}  // namespace quillary
