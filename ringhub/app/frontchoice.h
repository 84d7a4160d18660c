#pragma once
// Window or headless, decided before the application object exists (a window needs a
// QApplication, which needs a display; the headless program must run without one).

struct FrontChoice {
  bool window = false;
  // A window was wanted but there is no display: the program says so and runs headless.
  bool noDisplay = false;
};

// The window is wanted unless the command line asks for --headless or only talks to a running
// ringhub (--close, --ring) or prints (--help, --version). A display is present when DISPLAY
// or WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM names a platform (offscreen included).
[[nodiscard]] FrontChoice ChooseFront(int argc, char* argv[]);
