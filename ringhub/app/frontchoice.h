#pragma once
// Window or headless, decided before the application object exists (a window needs a
// QApplication, which needs a display; the headless program must run without one).

#include <string>

struct CommandLine;

struct FrontChoice {
  bool window = false;
  // A window was wanted but there is no display: the program says so and runs headless.
  bool noDisplay = false;
  std::string whyNoDisplay;
};

// The window is wanted unless the command line asks for --headless or only talks to a running
// ringhub (--close, --ring); then the display is asked whether it answers (common/display.h).
[[nodiscard]] FrontChoice ChooseFront(const CommandLine& commandLine);
