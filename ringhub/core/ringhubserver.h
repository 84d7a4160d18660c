#pragma once
// The server: the one owner of all of ringhub's state for the whole run (settings, database
// location, the client server and its connections table, the call recorder, the device, the
// activity log, the counters) on one event loop. It draws nothing: a window and the headless
// front both observe its signals and read its accessors.

#include <QObject>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/addresssettings.h"
#include "common/clock.h"
#include "ringhub/core/activitylog.h"
#include "ringhub/core/callrecorder.h"
#include "ringhub/core/clientserver.h"
#include "ringhub/core/ctisettings.h"
#include "ringhub/core/devicehooks.h"
#include "ringhub/core/servercontext.h"
#include "ringhub/core/texts.h"

class RemovableDriveCheck;

// One row of the LG U+ line table as shown: the use label's colour and the three texts.
struct LgLineRow {
  Rgb useColour = colours::kSilver;
  std::string telno;
  std::string keyno;
  std::string doc;  // the line's status text
  Rgb docColour = colours::kBlack;
};

class RinghubServer final : public QObject, public ServerContext {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RinghubServer)

 public:
  inline static const std::string kInitialTitle = text::kPortClosed;

  // `storeFactory` makes the call recorder's database access; empty means the suite's database
  // as system/address.ini below `programFolder` describes it. `clock` and `removable` must
  // outlive the server; both are also used from the recorder's thread.
  RinghubServer(std::string programFolder, const Clock& clock, const RemovableDriveCheck& removable,
                CallStoreFactory storeFactory = {}, QObject* parent = nullptr);
  ~RinghubServer() override;

  // The telephony device side; NullDevice until set.
  void SetDevice(std::unique_ptr<DeviceHooks> device);

  // Start-up: loads both settings files, logs, shows the KT account and the line table and,
  // with autorun 1, opens the client server and arms the device countdown.
  void FormCreate();
  // Shutdown, in this order: database (the recorder finishes its queue, waiting a few seconds
  // at most), connections table and client server, device. Runs once; the destructor calls it
  // when nobody did.
  void FormDestroy();

  // ServerContext
  [[nodiscard]] CtiSettings& Settings() override { return settings_; }
  [[nodiscard]] const Clock& clock() const override { return clock_; }
  void DispatchCallPacket(const CallPacket& packet, const QDateTime& arrived) override;
  void WriteLog(std::string_view subject, std::string_view kind, std::string_view detail) override;
  void ShowStatusLine(std::string_view text, Rgb colour) override;
  void ShowTitle(std::string_view text, Rgb colour) override;
  void SetTrayAnimation(bool animate) override;
  void RecordOutgoingCall(const OutgoingCall& call) override;
  void UpdateCallState(std::string_view channelA, std::string_view channelB,
                       std::string_view gubun) override;
  void CloseCall(std::string_view channelA, std::string_view channelB) override;
  void ShowLineStatus(int line, std::string_view text, Rgb colour) override;

  void WriteReceiveStatus(std::string_view text);
  // A test call: an incoming-call packet for `number` as the serial box would build it.
  void InjectRing(std::string_view number);

  // The KT account page's "적용": saves id and password with the other settings. False with
  // the reason when the file cannot be written.
  [[nodiscard]] bool SaveKtAccount(std::string id, std::string pwd, std::string* error = nullptr);

  // The settings dialog. Before it opens: the device countdown is held and the top bar says
  // the settings are being changed. After it closed, whichever button closed it: the settings
  // are read again and the service restarts (autorun 1: client server, database, device
  // countdown) or stops (autorun 0: client server and device).
  void SuspendForSettings();
  void ResumeAfterSettings();
  // Closes the device's serial port (the port finder probes ports the server must not hold).
  void CloseDevicePort();

  [[nodiscard]] ActivityLog& Log() { return log_; }
  [[nodiscard]] ClientServer& Clients() { return clients_; }
  [[nodiscard]] CallRecorder& Recorder() { return recorder_; }
  [[nodiscard]] const AddressSettings& Address() const { return address_; }
  [[nodiscard]] const std::string& ProgramFolder() const { return programFolder_; }
  [[nodiscard]] const RemovableDriveCheck& Removable() const { return removable_; }
  [[nodiscard]] const std::string& LocalAddress() const { return localAddress_; }
  // "address:port" of the status bar.
  [[nodiscard]] const std::string& AddressPanelText() const { return addressPanel_; }
  [[nodiscard]] const std::string& TitleText() const { return titleText_; }
  [[nodiscard]] Rgb TitleColour() const { return titleColour_; }
  [[nodiscard]] bool TrayAnimating() const { return trayAnimating_; }
  // The KT member id as shown on the account page.
  [[nodiscard]] const std::string& KtIdShown() const { return ktIdShown_; }
  // The stored KT password, for the account page's masked edit only: a window shows it
  // masked so that saving the page keeps it; nothing writes it to the log or to a terminal.
  [[nodiscard]] const std::string& KtPasswordShown() const { return ktPwdShown_; }
  // Lines 1 to 10; index 0 is unused.
  [[nodiscard]] const std::array<LgLineRow, kLgLineCount + 1>& LgLines() const { return lgLines_; }

 signals:
  void titleChanged();
  // The tray icon animates exactly while the top bar is green, whoever set it.
  void trayAnimationChanged(bool animate);
  void addressPanelChanged();
  void ktAccountChanged();
  void lgLinesChanged();
  // Device models 11 and 12 need the main window shown once at start-up.
  void showAndHideOnce();
  // An incoming call, right after the clients got it. A receiver that has more to do than
  // take a copy queues that work: the dispatch waits for it.
  void incomingCall(const CallPacket& packet, const QDateTime& arrived);
  // The settings were read again after the settings dialog closed.
  void settingsReloaded();

 private:
  // Names system/address.ini and what it lacks when calls are to be recorded and it names no
  // database: on the log, standard error and the status line.
  void ReportMissingDatabase(const std::string& addressError);
  void RecordIncomingCall(const CallPacket& packet, const QDateTime& now);
  void ShowLgLineTable();
  void ShowKtLogin();
  void LogExtensionList();

  std::string programFolder_;
  const Clock& clock_;
  const RemovableDriveCheck& removable_;
  CtiSettings settings_;
  AddressSettings address_;
  ActivityLog log_;
  ClientServer clients_;
  CallRecorder recorder_;
  std::unique_ptr<DeviceHooks> device_;

  std::string localAddress_;
  std::string addressPanel_;
  std::string titleText_ = kInitialTitle;
  Rgb titleColour_ = colours::kSilver;
  bool trayAnimating_ = false;
  std::string ktIdShown_;
  std::string ktPwdShown_;
  std::array<LgLineRow, kLgLineCount + 1> lgLines_{};
  bool destroyed_ = false;
};

// The first IPv4 address of the local host name, dotted; empty when it cannot be resolved.
[[nodiscard]] std::string GetLocalIpAddress();

// One line of the extension list: "%16s.%10s %5s %16s %20s", widths in CP949 bytes.
[[nodiscard]] std::string ExtensionListLine(std::string_view affiliation,
                                            std::string_view counsellor, std::string_view extension,
                                            std::string_view directLine, std::string_view userId);
