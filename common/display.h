#pragma once
// Whether a window can open, asked before the application object exists. Qt ends the process
// (SIGABRT) when its platform cannot start, for example with DISPLAY naming an X server that
// is not there, so the programs ask here first and then say so, or run without a window.

#include <string>

struct DisplayCheck {
  bool available = false;
  std::string reason;  // why not, for the message ("DISPLAY=:7 does not answer")
};

// Tries what Qt would use: the platforms QT_QPA_PLATFORM names (a display-free one such as
// "offscreen" always counts), else the X server of DISPLAY, else the Wayland compositor of
// WAYLAND_DISPLAY when Qt has its Wayland plugin. Where Qt on its own would start on another
// platform than the one that answered, QT_QPA_PLATFORM is set to the one that did.
[[nodiscard]] DisplayCheck CheckDisplay();
