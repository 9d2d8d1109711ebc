// The settings dialog mounted headless over a scratch home: its secrets in memory, the gateway a real server on
// 127.0.0.1 that offers Europe.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/secrets.hpp"
#include "platform/ui/headless.hpp"
#include "screens/settings/settings_modal.hpp"
#include "src/screens/fixture.hpp"
#include "state/accounts_store.hpp"
#include "support/http_server.hpp"

namespace quillary::screens::settings::testing {

inline constexpr const char* kOffers =
    R"({"tokens_per_credit": 10000, "data": [{"id": "europe", "multiplier": 1}, {"id": "usa", "multiplier": 5}]})";

class FakeGateway {
 public:
  FakeGateway()
      : server_([](const test_support::HttpRequest& r) {
          if (r.path == "/v1/models") return test_support::HttpResponse::json(200, kOffers);
          return test_support::HttpResponse::json(404, "{}");
        }) {}
  std::string root() const {
    auto url = server_.url("");
    return url;
  }
  // The Authorization header of the last offers request.
  std::string last_key() const {
    std::string out;
    for (const auto& r : server_.requests())
      if (r.path == "/v1/models") out = r.header("Authorization").value_or("");
    return out;
  }
  size_t requests() const { return server_.requests().size(); }

 private:
  test_support::HttpServer server_;
};

class Dialog {
 public:
  Dialog() {
    auto memory = std::make_unique<platform::secrets::MemoryStore>();
    store = memory.get();
    state::set_secret_store(std::move(memory));
  }
  ~Dialog() {
    h.unmount();
    state::set_secret_store(nullptr);
  }
  // Writes the settings file (and the secrets in them), then mounts the dialog on `site` and waits for the offers.
  void open(const std::string& site) {
    if (!site.empty()) initial.project_path = site;
    state::AppConfig::save(initial);
    props.config.set(state::AppConfig::load());
    props.settings_open.set(true);
    h.mount(SettingsModal, props);
    EXPECT_TRUE(h.run_until([&] { return h.find_text(".region-note", "…").exists() == false; }));
  }
  void save() {
    h.find_text(".modal-footer button", "Save").click();
    EXPECT_TRUE(h.run_until([&] { return h.find(".settings-saved").exists(); }));
  }
  std::string saved_note() const { return h.find(".settings-saved").text(); }
  platform::ui::Found named(const std::string& name) const { return h.find("[name=" + name + "]"); }
  std::string html_without(const std::string& secret) const {
    return h.html().find(secret) == std::string::npos ? "" : secret;
  }

  screens::testing::ScreenHome home;
  FakeGateway gateway;
  test_support::ScopedEnv gateway_url{"TOVU_GATEWAY_URL", gateway.root()};
  test_support::ScopedEnv no_key{"TOVU_API_KEY", std::nullopt};
  platform::secrets::MemoryStore* store = nullptr;
  state::AppConfig initial;
  SettingsModalProps props;
  platform::ui::Headless h;
};

}  // namespace quillary::screens::settings::testing
