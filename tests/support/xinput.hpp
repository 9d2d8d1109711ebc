// Real pointer and key events through the X server's XTest extension (what a person's mouse and keyboard send).
// Kept apart from the rest: Xlib's macros clash with C++ names.
#pragma once

namespace test_support::xinput {

// False when there is no X display or no XTest.
bool available();
// Moves the pointer to (x, y) in screen pixels.
void move(int x, int y);
// Presses or releases mouse button `button` (1 left, 2 middle, 3 right) where the pointer is.
void button(int button, bool down);
// Types a key sequence as xdotool spells it: "Return", "ctrl+a", "shift+Tab", "Escape BackSpace".
void keys(const char* sequence);

}  // namespace test_support::xinput
