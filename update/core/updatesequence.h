#pragma once
// The update sequence: log in, fetch and verify the version list, download the first newer
// release, check its hash, unpack it safely into Temp and run its install script. One object
// drives it for the window and for the unattended front alike, through UpdateView.
//
// All methods and all UpdateView calls happen on the thread that owns the object; the
// blocking work (FTP, unpacking, the script) runs on a worker thread and hands every event
// back here, so the window keeps painting and "취소" can stop a transfer. Destroying the
// object ends a running install script with its process group, as at its deadline.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "update/core/ftpclient.h"
#include "update/core/unpack.h"
#include "update/core/updatesettings.h"
#include "update/core/versionlist.h"

enum class UpdateOutcome {
  NoUpdate,      // nothing newer on the server (or no version list)
  Installed,     // unpacked and the install script ended without error
  ScriptFailed,  // the install script could not be copied, or ended with an error
  NoScript,      // unpacked, but the release brings no upgrade.bat
  Refused,       // no key, bad signature, stale or rolled-back list, wrong hash, unsafe or too
                 // large archive
  Failed         // connection, login, transfer or unpacking error, or cancelled
};

class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void ShowInstalledVersion(const QString& text) = 0;  // labVersion
  virtual void ShowNewVersion(const QString& text) = 0;        // labNewversion
  virtual void ShowPath(const QString& text) = 0;              // labPath
  virtual void ShowStatus(const QString& text) = 0;            // sbState
  virtual void SetGaugeMax(qint64 max) = 0;                    // pbIng
  virtual void SetGaugePosition(qint64 position) = 0;
  virtual void ShowFilePanel() = 0;                   // pnFile
  virtual void ShowMessage(const QString& text) = 0;  // a message box
  virtual void EnableStart(bool enabled) = 0;         // bcmdStart
  virtual void EnableCancel(bool enabled) = 0;        // bcmdCancel
  virtual void ShowWaitingPanel() = 0;                // pnUpgrade and pnFile hidden, Timer1 stopped
  virtual void HideCommandBar() = 0;                  // pnCommand
  // The completion view with the countdown running; `succeeded` false says the upgrade failed,
  // and `reason`, when not empty, why.
  virtual void ShowCompletion(bool succeeded, const QString& reason) = 0;
  virtual void CloseView() = 0;
  // The attempt has ended; `detail` says why for the unattended output (never a password).
  virtual void Finished(UpdateOutcome outcome, const QString& detail) = 0;
};

// Bounds of the downloads. The version list and its signature are a few KB; an archive may
// be as large as its signed line says, or `archiveMaxBytes` when the line gives no size.
struct UpdateTransferLimits {
  std::int64_t listMaxBytes = std::int64_t{1} << 20;
  std::int64_t archiveMaxBytes = std::int64_t{2} << 30;
  // A transfer is abandoned when its average over this window stays under the floor.
  std::chrono::milliseconds speedWindow = FtpTransferLimits{}.speedWindow;
  std::int64_t minBytesPerSecond = FtpTransferLimits{}.minBytesPerSecond;
};

class JobThread;
class UpdateLock;

class UpdateSequence final : public QObject {
  Q_OBJECT

 public:
  UpdateSequence(std::string programFolder, FtpClient& client, const Clock& clock, UpdateView& view,
                 QObject* parent = nullptr);
  ~UpdateSequence() override;

  // First show of the window: settings read, version and folder shown, status and gauge reset.
  void FormShow();
  void bcmdStartClick();
  void bcmdCancelClick();
  void FormClose();

  void SetUnpackLimits(const UnpackLimits& limits) { limits_ = limits; }
  void SetTransferLimits(const UpdateTransferLimits& limits) { transferLimits_ = limits; }

  [[nodiscard]] const UpdateSettings& Settings() const { return settings_; }
  [[nodiscard]] const std::string& TempFolder() const { return tempFolder_; }
  [[nodiscard]] bool Connected() const { return connected_; }
  [[nodiscard]] bool Running() const { return running_; }
  [[nodiscard]] bool transferBusy() const { return transferBusy_; }
  [[nodiscard]] bool abortRequested() const { return abortRequested_; }
  [[nodiscard]] qint64 expectedSize() const { return expectedSize_; }
  [[nodiscard]] double averageSpeed() const { return averageSpeed_; }

  // The FTP client's events, on this object's thread.
  void idFtpStatus(const QString& text);
  void idFtpConnected();
  void idFtpDisconnected();
  void idFtpWorkBegin(qint64 total);
  void idFtpWork(qint64 bytesSoFar);
  void idFtpWorkEnd();

 private:
  class Relay;

  void Post(std::function<void()> fn);
  void End(UpdateOutcome outcome, const QString& detail);

  // Ends the attempt on the failure panel with `text` there and on the status line; `detail`
  // (or `text`) for the unattended output.
  void EndOnFailurePanel(const QString& text, UpdateOutcome outcome, const QString& detail = {});
  // The lock for this attempt; false after ending it on the failure panel.
  [[nodiscard]] bool TakeLock();

  // Worker side. The steps that return bool have ended the attempt when they return false.
  void RunAttempt(const UpdateSettings& settings);
  void UpgradeFromServer(const UpdateSettings& settings);
  [[nodiscard]] bool ClearTemp();
  [[nodiscard]] bool FetchSignedList(std::string* list, std::string* signature);
  [[nodiscard]] bool CheckSignedList(const UpdateSettings& settings, const std::string& signature,
                                     std::string& list, ListHeader* header);
  [[nodiscard]] bool FetchArchive(const NewerVersion& newer, std::string* receivedSha256);
  void InstallUpgrade(const NewerVersion& release, const std::string& receivedSha256,
                      int scriptTimeoutSec);
  [[nodiscard]] bool UnpackArchive(const std::string& archivePath);
  void RunScript(const std::string& version, int scriptTimeoutSec);
  void NothingToDo();
  // Disconnects and ends the attempt on the failure panel with `message`.
  void Refuse(const QString& message, const std::string& detail,
              UpdateOutcome outcome = UpdateOutcome::Refused);
  // Ends the attempt as failed with the user's reason for `error` on the last panel.
  void FailTransfer(const FtpError& error);
  // Ends the attempt with `text` on the status line and the last panel.
  void FailWith(const QString& text, UpdateOutcome outcome, const QString& detail = {});
  [[nodiscard]] FtpTransferLimits TransferLimits(std::int64_t maxBytes) const;
  [[nodiscard]] bool CancelledHere();

  std::string programFolder_;
  std::string tempFolder_;
  FtpClient& client_;
  const Clock& clock_;
  UpdateView& view_;
  UpdateSettings settings_;
  UnpackLimits limits_;
  UpdateTransferLimits transferLimits_;
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<UpdateLock> lock_;  // held from 시작 to the end of the attempt

  // Window state, on this object's thread.
  bool connected_ = false;
  bool running_ = false;
  bool transferBusy_ = false;
  std::atomic<bool> abortRequested_{false};  // read by the worker's progress events
  qint64 expectedSize_ = 0;
  QDateTime transferStart_;
  double averageSpeed_ = 0;
  qint64 gaugePosition_ = 0;

  std::atomic<bool> cancelRequested_{false};
  std::unique_ptr<JobThread> worker_;  // last: ends first, before what its jobs use
};
