#include "common/display.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The same connection Qt's xcb platform opens first (DISPLAY, its authority file, a local
// socket or TCP), closed again at once.
bool XServerAnswers(std::string* reason) {
  const std::string display = Environment("DISPLAY");
  if (display.empty()) {
    *reason = "DISPLAY is not set";
    return false;
  }
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!answered) *reason = "the X display " + display + " cannot be opened";
  return answered;
}

bool HasWaylandPlugin() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms"));
  return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

bool WaylandAnswers(std::string* reason) {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) {
    *reason = "WAYLAND_DISPLAY is not set";
    return false;
  }
  if (!HasWaylandPlugin()) {
    *reason = "Qt's Wayland platform plugin is not installed";
    return false;
  }
  std::string path = name;
  if (path.front() != '/') {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
      *reason = "XDG_RUNTIME_DIR is not set for the Wayland display " + name;
      return false;
    }
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  bool answered = false;
  if (path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
    }
  }
  if (!answered) *reason = "the Wayland display " + name + " cannot be reached";
  return answered;
}

}  // namespace

DisplayCheck CheckDisplay() {
  DisplayCheck check;
  const std::string chosen = Environment("QT_QPA_PLATFORM");
  if (!chosen.empty()) {
    // A list ("wayland;xcb") is tried in order by Qt; one platform that starts is enough.
    std::vector<std::string> reasons;
    for (const QString& entry : QString::fromStdString(chosen).split(u';', Qt::SkipEmptyParts)) {
      const std::string platform = entry.section(u':', 0, 0).trimmed().toStdString();
      std::string reason;
      if (platform == "xcb") {
        if (XServerAnswers(&reason)) return {true, {}};
      } else if (std::string_view(platform).starts_with("wayland")) {
        if (WaylandAnswers(&reason)) return {true, {}};
      } else {
        return {true, {}};  // offscreen, minimal, vnc, a framebuffer: no display server to ask
      }
      reasons.push_back(reason);
    }
    check.reason = "QT_QPA_PLATFORM=" + chosen + ":";
    for (const std::string& reason : reasons) check.reason += " " + reason + ";";
    check.reason.pop_back();
    return check;
  }

  std::string xReason;
  std::string waylandReason;
  if (XServerAnswers(&xReason)) {
    // Qt starts on X by itself, except in a Wayland session, where it would pick a Wayland
    // that was not asked (and may have no plugin for).
    if (Environment("XDG_SESSION_TYPE") == "wayland") qputenv("QT_QPA_PLATFORM", "xcb");
    return {true, {}};
  }
  if (WaylandAnswers(&waylandReason)) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    return {true, {}};
  }
  check.reason = xReason + "; " + waylandReason;
  return check;
}
