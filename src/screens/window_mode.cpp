#include <kestrum/browser.hpp>
#include <kestrum/ui/header.hpp>
#include <kestrum/ui/theme.hpp>

#include <filesystem>
#include <system_error>

#include "kestrum/endpoints.hpp"
#include "platform/dotenv.hpp"
#include "platform/log.hpp"
#include "platform/window/window.hpp"
#include "startup.hpp"

extern const unsigned char quillary_icon_png[];
extern const std::size_t quillary_icon_png_size;

namespace quillary {

namespace ui = platform::ui;

namespace {

// Shown until the window's own root component takes its place: kestrum's header and toolbar.
ui::Element Shell(ui::Scope& s) {
  kestrum::ui::theme::use_theme(s);
  auto settings = s.callback<>([] {});
  return ui::fragment(
      {ui::component(kestrum::ui::header::Header, kestrum::ui::header::HeaderProps{.on_settings = settings}),
       ui::component(kestrum::ui::header::Toolbar,
                     kestrum::ui::header::ToolbarProps{ui::span({ui::cls("kestrum-spacer")})})});
}

}  // namespace

int run_window_mode(int, char**) {
  platform::log::install("QUILLARY_LOG");
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  if (!ec) platform::dotenv::load(here, kestrum::endpoints::kOverrideVariables);

  platform::window::Config cfg{
      .title = "Quillary 0.1.61",
      .width = 1280,
      .height = 800,
      .min_width = 900,
      .min_height = 600,
      .icon_png = std::string(reinterpret_cast<const char*>(quillary_icon_png), quillary_icon_png_size),
      .on_external_link = [](const std::string& url) { kestrum::browser::open(url); },
  };
  return platform::window::launch(std::move(cfg), Shell);
}

}  // namespace quillary
