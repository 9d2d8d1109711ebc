// Key chords sent to the focused window through libxdo (X11). Kept apart: Xlib's macros clash with C++ names.
extern "C" {
#include <xdo.h>
}

#include <memory>

namespace platform::window {

void send_chord(const char* chord) {
  struct Free {
    void operator()(xdo_t* x) const { xdo_free(x); }
  };
  static std::unique_ptr<xdo_t, Free> xdo(xdo_new(nullptr));
  if (xdo && chord) xdo_send_keysequence_window(xdo.get(), CURRENTWINDOW, chord, 12000);
}

}  // namespace platform::window
