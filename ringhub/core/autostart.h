#pragma once
// Starting the server with the user's session. The settings dialog switches it after saving,
// with the state of its auto-start box.

#include <string>

class AutoStart {
 public:
  virtual ~AutoStart() = default;
  // Failures are ignored: the settings are saved either way and the box shows the choice.
  virtual void SetAutoStart(bool enable) = 0;
};

// An XDG autostart entry, <config home>/autostart/ringhub.desktop, that runs the program on its
// program folder (without it, a ringhub started at login would look for its settings beside
// the executable, or in the per-user folder, instead of where this one found them).
class XdgAutoStart final : public AutoStart {
 public:
  // `programPath` is the running program's full path, `programFolder` the folder it runs on
  // (left out of the entry when empty). An empty `configHome` means $XDG_CONFIG_HOME, or
  // ~/.config when that is unset or not absolute.
  XdgAutoStart(std::string programPath, std::string programFolder, std::string configHome = {});

  void SetAutoStart(bool enable) override;

  [[nodiscard]] std::string EntryPath() const;

 private:
  std::string programPath_;
  std::string programFolder_;
  std::string configHome_;
};
