#pragma once
// The COM port finder without its window: tries every listed port in turn, one per tick of
// `timSeek`, sends the box's identity request and waits for an identity frame naming a known
// model. Two passes: short requests first, then long ones for memory-capable boxes. The
// window shows `LabState()` and reads `PortFound()` and `FoundPort()` when it closes.

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class PortFinder final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PortFinder)

 public:
  static constexpr int kSeekIntervalMs = 2000;
  // The models the settings dialog hands to the finder.
  static constexpr const char* kBoxModels =
      "CTI-131;CTI-220;CTI-420;CTI-224;CTI-424;CTI-172;CTI-136";

  // `portNames` is the port list (ListSerialPorts); `closeMainPort` closes the server's own
  // box port, which must not hold a port while it is probed.
  explicit PortFinder(std::vector<std::string> portNames, std::function<void()> closeMainPort = {},
                      QObject* parent = nullptr);
  ~PortFinder() override;

  // Known model names separated by ";"; empty recognises no box.
  void SetKnownModels(std::string models) { knownModels_ = std::move(models); }

  // "COM 포트 검색": starts over from the first port and the first pass in every state.
  void bcmdSeekClick();
  // One tick of `timSeek`: the next port, the next pass, or the end of the search.
  void timSeekTimer();
  // The window closes: the probed port is released.
  void FormClose();

  [[nodiscard]] bool PortFound() const { return portFound_; }
  [[nodiscard]] int PortIndex() const { return portIndex_; }
  // 0 first pass, 1 second pass, -1 failed; after a find, 1 for a memory-capable model else 0.
  [[nodiscard]] int ProbePass() const { return probePass_; }
  [[nodiscard]] const std::string& FoundPort() const { return foundPort_; }
  [[nodiscard]] const std::string& LabState() const { return labState_; }
  [[nodiscard]] bool Seeking() const { return timSeek_.isActive(); }
  [[nodiscard]] bool Probing() const { return comSeek_.isOpen(); }
  [[nodiscard]] const std::vector<std::string>& PortNames() const { return portNames_; }

 signals:
  // The label text changed (and with it, possibly, the search state).
  void stateChanged();

 private:
  void comSeekAfterOpen();
  void comSeekRxChar();
  void SendProbeCommand(char letter, std::string_view argument);
  void SetLabState(std::string text);
  void CloseSeekPort();

  std::vector<std::string> portNames_;
  std::function<void()> closeMainPort_;
  QSerialPort comSeek_;
  QTimer timSeek_;
  std::string probedName_;  // the list's name of the port being probed

  bool portFound_ = false;
  int portIndex_ = 0;
  int probePass_ = 0;
  std::string knownModels_;
  std::string foundPort_;
  std::string labState_;
};
