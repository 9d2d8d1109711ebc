// The assistant protocol: a sequence of input lines through the real dispatcher
// on a temporary copy of the example site. Every line gets at most one answer,
// every answer is valid JSON-RPC, and the server still answers after the last line.
//
// Calls are kept on the temporary site: a call's "project" is always that site,
// so no input can reach the user's files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "check.hpp"
#include "kestrum/mcp/server.hpp"
#include "mcp/server.hpp"
#include "platform/rt/block_on.hpp"
#include "state/app_config.hpp"
#include "quillary/build_info.hpp"

namespace stdfs = std::filesystem;
using Json = platform::json::Json;

namespace {

stdfs::path g_root;
stdfs::path g_site;

void set_up() {
  std::string tmpl = (stdfs::temp_directory_path() / "quillary-fuzz-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  g_root = tmpl;
  g_site = g_root / "site";
  ::setenv("HOME", g_root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (g_root / "cache").c_str(), 1);
  ::setenv("DISABLE_UPDATE_CHECK", "1", 1);
  ::setenv("DISABLE_TELEMETRY", "1", 1);
  ::setenv("NO_PROXY", "*", 1);
  ::unsetenv("ORVENDEL_LIBRARY");
  ::unsetenv("TOVU_API_KEY");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::atexit([] {
    std::error_code ignored;
    stdfs::remove_all(g_root, ignored);
  });
  if (::chdir(g_root.c_str()) != 0) std::abort();
}

// A fresh copy of the example site for each input, the open site of the settings.
void fresh_site() {
  std::error_code ignored;
  stdfs::remove_all(g_site, ignored);
  stdfs::remove_all(g_root / "data", ignored);
  stdfs::copy(stdfs::path(quillary::build::kSourceDir) / "examples/site", g_site, stdfs::copy_options::recursive);
  quillary::state::AppConfig config;
  config.project_path = g_site.string();
  quillary::state::AppConfig::save(config);
}

// A call's project is always the temporary site.
std::string pinned(const std::string& line) {
  Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return line;
  auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return line;
  auto args = params->find("arguments");
  if (args == params->end() || !args->is_object() || !args->contains("project")) return line;
  (*args)["project"] = g_site.string();
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_up();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::text(data, size);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= input.size() && lines.size() < 16;) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.push_back(pinned(std::string(input.substr(start, end - start))));
    start = end + 1;
  }
  lines.push_back(R"({"jsonrpc":"2.0","id":"last","method":"ping"})");
  fresh_site();

  const auto& server = quillary::mcp::server();
  std::size_t next = 0;
  std::vector<int> answers(lines.size(), 0);
  kestrum::mcp::LineSource source = [&]() -> std::optional<std::string> {
    if (next >= lines.size()) return std::nullopt;
    return lines[next++];
  };
  kestrum::mcp::Handler handler = [](const kestrum::mcp::Call& call) {
    return platform::rt::block_on(quillary::mcp::call(call));
  };
  Json last;
  kestrum::mcp::Sink sink = [&](const Json& answer) {
    fuzz::check(next > 0, "an answer follows a line");
    fuzz::check(++answers[next - 1] == 1, "at most one answer per line");
    std::string text;
    try {
      text = answer.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception&) {
      fuzz::check(false, "an answer is valid UTF-8");
    }
    Json again = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    fuzz::check(again.is_object() && again.value("jsonrpc", "") == "2.0" && again.contains("id"),
                "an answer is a JSON-RPC message");
    fuzz::check(again.contains("result") != again.contains("error"), "an answer is a result or an error");
    last = answer;
  };
  server.serve(source, handler, sink);
  fuzz::check(answers.back() == 1 && last["id"] == "last", "the server still answers after the input");
  return 0;
}
