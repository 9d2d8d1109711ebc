/*
 * Sends input over two connections, the display for the pointer and xdo for keys, each opened on
 * first use and kept. A failed open is not retried, and later calls then do nothing.
 */
#include "support/xinput.hpp"

extern "C" {
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xdo.h>
}

namespace test_support::xinput {

namespace {
Display* display() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}
xdo_t* xdo() {
  static xdo_t* x = xdo_new(nullptr);
  return x;
}
}  // namespace

bool available() {
  int ev = 0, err = 0, major = 0, minor = 0;
  return display() && XTestQueryExtension(display(), &ev, &err, &major, &minor);
}

void move(int x, int y) {
  if (!display()) return;
  XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
  // Xlib buffers requests, so without the flush the event could wait unsent.
  XFlush(display());
}

void button(int b, bool down) {
  if (!display()) return;
  XTestFakeButtonEvent(display(), static_cast<unsigned>(b), down ? True : False, CurrentTime);
  XFlush(display());
}

void keys(const char* sequence) {
  // libxdo sends keys to the focused window through XTest.
  if (xdo() && sequence) xdo_send_keysequence_window(xdo(), CURRENTWINDOW, sequence, 12000);
}

}  // namespace test_support::xinput
