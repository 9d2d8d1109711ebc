// What the library screens' tests share: a library folder of their own, a settings
// folder for hand-offs, and stub sibling apps and an `xdg-open` first on PATH that
// record their arguments, one line per start.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/library/store.hpp"
#include "kestrum/library/library_env.hpp"
#include "platform/ui/headless.hpp"
#include "support/scoped_env.hpp"

namespace test_support {

class ScreenEnv {
 public:
  ScreenEnv()
      : config_("XDG_CONFIG_HOME", (lib_.scratch() / "config").string()),
        path_("PATH", (lib_.scratch() / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")) {
    std::filesystem::create_directories(lib_.scratch() / "bin");
    for (const char* name : {"xdg-open", "glazereel", "splicewick"}) {
      auto stub = lib_.scratch() / "bin" / name;
      std::ofstream(stub) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" << log().string() << "'\n";
      ::chmod(stub.c_str(), 0755);
    }
  }

  LibraryEnv& lib() { return lib_; }
  std::filesystem::path log() const { return lib_.scratch() / "started.log"; }
  std::filesystem::path handoff(const std::string& app) const {
    return lib_.scratch() / "config" / "orvendel" / "handoff" / (app + "-open.json");
  }
  // The lines the stubs wrote, waiting up to `want` lines for the children to run.
  std::vector<std::string> started(size_t want = 1) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      std::ifstream in(log());
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
  }
  void put(const kestrum::library::Item& item) const {
    auto st = kestrum::library::write(lib_.folder(), item);
    if (!st.ok()) throw std::runtime_error(st.error().message());
  }

 private:
  LibraryEnv lib_;
  ScopedEnv config_;
  ScopedEnv path_;
};

}  // namespace test_support
