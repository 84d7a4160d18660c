#include "ringhub/app/frontchoice.h"

#include <cstdlib>
#include <string_view>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

FrontChoice ChooseFront(int argc, char* argv[]) {
  bool wanted = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    for (std::string_view option : {"--headless", "--close", "--ring", "--help", "-h", "--help-all", "--version", "-v"}) {
      if (arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '='))
        wanted = false;
    }
  }
  FrontChoice choice;
  if (!wanted) return choice;
  const bool display = IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
  choice.window = display;
  choice.noDisplay = !display;
  return choice;
}
