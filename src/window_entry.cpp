// The window module's entry point, called by the `quillary` executable when the window mode runs.
// The module holds its own copy of the libraries, so kestrum gets its record here too.
#include <kestrum/app.hpp>

#include "kestrum/hook.hpp"
#include "startup.hpp"

extern "C" __attribute__((visibility("default"))) int quillary_window_main(int argc, char** argv) {
  ::kestrum::app::init(quillary::kestrum::app_record());
  return quillary::run_window_mode(argc, argv);
}
