// The strip of banners under the window's header (a newer version with its install, a notice from the maker's
// website, the app's own banners) and the usage-statistics question at the bottom edge. It starts the update
// check, the notice fetch and telemetry at its first render.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kestrum/self_update.hpp"
#include "platform/ui/ui.hpp"

namespace kestrum::ui::banners {

extern const char* const STYLESHEET;

// What the app does around an install; every member may be left empty.
struct InstallHooks {
  // Runs on the UI thread before the download starts: saves what is pending. A text refuses the install and is
  // shown as its failure (work that must finish first, say).
  std::function<std::optional<std::string>()> prepare;
  // Ends the program once the new version is staged; empty: the process exits with status 0.
  std::function<void()> quit;
  // The install itself; empty: the running program is replaced.
  self_update::Installer installer;
};

struct BannersProps {
  bool telemetry = false;
  platform::ui::Element children;
  // The app's screen, when given: it and the usage question go in a "kestrum-frame" element, which also has the
  // class "kestrum-asking" while the question shows, so that the app can lay its screen out around the question.
  platform::ui::Element screen;
  std::optional<platform::ui::Callback<std::string>> on_update_offered;
  std::optional<platform::ui::Callback<std::string>> on_update_clicked;
  std::shared_ptr<const InstallHooks> install;  // compared by identity

  class Builder;
  static Builder builder(bool telemetry);
  bool operator==(const BannersProps&) const = default;
};

class BannersProps::Builder {
 public:
  explicit Builder(bool telemetry) { p_.telemetry = telemetry; }
  Builder& children(platform::ui::Element e) {
    p_.children = std::move(e);
    return *this;
  }
  Builder& screen(platform::ui::Element e) {
    p_.screen = std::move(e);
    return *this;
  }
  Builder& on_update_offered(platform::ui::Callback<std::string> cb) {
    p_.on_update_offered = std::move(cb);
    return *this;
  }
  Builder& on_update_clicked(platform::ui::Callback<std::string> cb) {
    p_.on_update_clicked = std::move(cb);
    return *this;
  }
  Builder& install(std::shared_ptr<const InstallHooks> hooks) {
    p_.install = std::move(hooks);
    return *this;
  }
  BannersProps build() const { return p_; }

 private:
  BannersProps p_;
};
using BannersPropsBuilder = BannersProps::Builder;

inline BannersProps::Builder BannersProps::builder(bool telemetry) { return Builder(telemetry); }

platform::ui::Element Banners(platform::ui::Scope& s, const BannersProps& p);

// The download's size for the banner: "12.3 MB".
std::string megabytes(std::uint64_t bytes);

}  // namespace kestrum::ui::banners
