#include <gtk/gtk.h>
#include <kestrum/browser.hpp>

#include <filesystem>
#include <system_error>

#include "quillary/build_info.hpp"
#include "platform/log.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "screens/panels/local_images.hpp"
#include "screens/services.hpp"
#include "startup.hpp"

extern const unsigned char quillary_icon_png[];
extern const std::size_t quillary_icon_png_size;

namespace quillary {

int run_window_mode(int, char**) {
  platform::log::install("QUILLARY_LOG");
  prepare_mode(true);

  platform::window::Config cfg{
      .title = std::string("Quillary ") + build::kVersion,
      .width = 1280,
      .height = 800,
      .min_width = 900,
      .min_height = 600,
      .icon_png = std::string(reinterpret_cast<const char*>(quillary_icon_png), quillary_icon_png_size),
      .on_external_link = [](const std::string& url) { kestrum::browser::open(url); },
      // The preview's local images, by the numbers it handed out.
      .asset = screens::panels::serve_local_image,
      .on_page_gone = screens::panels::forget_image_addresses,
  };
  gtk_init(nullptr, nullptr);
  auto window = platform::window::Window::open(std::move(cfg));
  auto* w = window.get();
  // After an update is staged the window closes; the hand-over starts the new version once this process ends.
  screens::set_quit([w] { w->close(); });
  window->mount(screens::App);
  window->run();
  screens::set_quit({});
  // The page has gone, the components are still mounted: the editor writes what it holds.
  screens::flush_pending_edits();
  window.reset();
  return 0;
}

}  // namespace quillary
