#include "update/core/updatesequence.h"

#include <sys/stat.h>

#include <QMetaObject>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/codepage.h"
#include "common/programfolder.h"
#include "update/core/installscript.h"
#include "update/core/jobthread.h"
#include "update/core/listguard.h"
#include "update/core/releasesignature.h"
#include "update/core/updatetexts.h"
#include "update/core/versionlist.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

bool ReadWhole(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream whole;
  whole << in.rdbuf();
  *text = whole.str();
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the user is told when a connection or a transfer fails.
const char* FailureText(FtpErrorCode code) {
  switch (code) {
    case FtpErrorCode::CannotConnect:
      return kTextCannotConnect;
    case FtpErrorCode::LoginDenied:
      return kTextLoginDenied;
    case FtpErrorCode::NotFound:
      return kTextFileMissing;
    case FtpErrorCode::TooSlow:
      return kTextTooSlow;
    case FtpErrorCode::LocalFile:
      return kTextCannotWriteTemp;
    case FtpErrorCode::None:
    case FtpErrorCode::TooLarge:
    case FtpErrorCode::Aborted:
    case FtpErrorCode::Other:
      break;
  }
  return kTextTransferFailed;
}

}  // namespace

// Hands the client's and the unpacker's events from the worker thread to the sequence's
// thread, in the order they happened.
class UpdateSequence::Relay final : public FtpEvents, public UnpackProgress {
 public:
  explicit Relay(UpdateSequence& owner) : owner_(owner) {}

  void OnStatus(const std::string& text) override {
    owner_.Post([o = &owner_, t = Q(text)] { o->idFtpStatus(t); });
  }
  void OnConnected() override {
    owner_.Post([o = &owner_] { o->idFtpConnected(); });
  }
  void OnDisconnected() override {
    owner_.Post([o = &owner_] { o->idFtpDisconnected(); });
  }
  void OnWorkBegin(std::int64_t total) override {
    owner_.Post([o = &owner_, total] { o->idFtpWorkBegin(total); });
  }
  void OnWork(std::int64_t bytes) override {
    owner_.Post([o = &owner_, bytes] { o->idFtpWork(bytes); });
  }
  void OnWorkEnd() override {
    owner_.Post([o = &owner_] { o->idFtpWorkEnd(); });
  }

  void OnUnpackProgress(UnpackProgressKind kind, const std::string& name, std::int64_t size) override {
    owner_.Post([o = &owner_, kind, n = Q(name), size] {
      switch (kind) {
        case UnpackProgressKind::NewFile:
          o->view_.ShowStatus(n);
          break;
        case UnpackProgressKind::ProgressUpdate:
          o->gaugePosition_ += size;
          o->view_.SetGaugePosition(o->gaugePosition_);
          break;
        case UnpackProgressKind::EndOfBatch:
          o->view_.ShowStatus(kTextStart);
          o->gaugePosition_ = 0;
          o->view_.SetGaugePosition(0);
          break;
        case UnpackProgressKind::TotalSize:
          o->view_.SetGaugeMax(size);
          o->gaugePosition_ = 0;
          o->view_.SetGaugePosition(0);
          break;
      }
    });
  }

 private:
  UpdateSequence& owner_;
};

UpdateSequence::UpdateSequence(std::string programFolder, FtpClient& client, const Clock& clock,
                               UpdateView& view, QObject* parent)
    : QObject(parent),
      programFolder_(std::move(programFolder)),
      tempFolder_(ProgramPath(programFolder_, kTextTempFolder)),
      client_(client),
      clock_(clock),
      view_(view),
      relay_(std::make_unique<Relay>(*this)),
      worker_(std::make_unique<JobThread>()) {
  client_.SetEvents(relay_.get());
}

UpdateSequence::~UpdateSequence() {
  cancelRequested_ = true;
  client_.Abort();
  worker_->Post([this] { client_.Disconnect(); });
  worker_.reset();  // waits for the running job; events it posted are dropped with this object
  client_.SetEvents(nullptr);
}

void UpdateSequence::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void UpdateSequence::FormShow() {
  settings_ = UpdateSettings();
  LoadUpdateSettings(settings_, programFolder_);
  view_.ShowInstalledVersion(Q(settings_.version));
  view_.ShowPath(kTextTempFolder);
  view_.ShowStatus(kTextStart);
  view_.SetGaugePosition(0);
}

void UpdateSequence::bcmdStartClick() {
  view_.ShowFilePanel();
  if (connected_ || running_) {
    view_.ShowMessage(kTextAlreadyBusy);
    return;
  }
  // Without the maker's key nothing on the server can be trusted, so there is no reason to
  // log in at all.
  if (PublicKeysIn(settings_.public_key).empty()) {
    view_.ShowMessage(kTextNoPublicKey);
    view_.Finished(UpdateOutcome::Refused, "no valid public_key in [UPGRADE] of system/version.ini");
    return;
  }
  running_ = true;
  cancelRequested_ = false;
  worker_->Post([this, s = settings_] { RunAttempt(s); });
}

void UpdateSequence::bcmdCancelClick() {
  if (connected_ || running_) {
    if (transferBusy_) client_.Abort();
    if (running_) {
      // The worker sends QUIT and disconnects once the call it is in returns.
      cancelRequested_ = true;
      client_.Abort();
    } else {
      worker_->Post([this] { client_.Disconnect(); });
    }
    return;
  }
  view_.CloseView();
}

void UpdateSequence::FormClose() {
  if (connected_ || running_) {
    cancelRequested_ = true;
    client_.Abort();
    worker_->Post([this] { client_.Disconnect(); });
  }
}

void UpdateSequence::End(UpdateOutcome outcome, const QString& detail) {
  running_ = false;
  view_.Finished(outcome, detail);
}

// --- FTP events ---------------------------------------------------------------------------

void UpdateSequence::idFtpStatus(const QString& text) { view_.ShowStatus(text); }

void UpdateSequence::idFtpConnected() {
  connected_ = true;
  view_.ShowStatus(kTextConnected);
}

void UpdateSequence::idFtpDisconnected() {
  connected_ = false;
  view_.ShowStatus(kTextDisconnected);
  transferBusy_ = false;
  // Never cleared: a transfer started later in this run is aborted at its first progress.
  abortRequested_ = true;
}

void UpdateSequence::idFtpWorkBegin(qint64 total) {
  transferBusy_ = true;
  transferStart_ = clock_.Now();
  view_.SetGaugeMax(total > 0 ? total : expectedSize_);
  averageSpeed_ = 0;
  // "취소" stays enabled: the transfer no longer holds the window, and it can stop it.
}

void UpdateSequence::idFtpWork(qint64 bytesSoFar) {
  const qint64 elapsed = transferStart_.secsTo(clock_.Now());
  if (elapsed > 0) {
    averageSpeed_ = (static_cast<double>(bytesSoFar / 1024) / static_cast<double>(elapsed) + averageSpeed_) * 0.5;
  }
  view_.ShowStatus(QString::fromUtf8(kTextSpeed) + QString::asprintf("%.2f KB/s", averageSpeed_));
  if (abortRequested_) client_.Abort();
  view_.SetGaugePosition(bytesSoFar);
}

void UpdateSequence::idFtpWorkEnd() {
  view_.ShowStatus(kTextIdle);
  expectedSize_ = 0;
  transferBusy_ = false;
  view_.SetGaugePosition(0);
  averageSpeed_ = 0;
  view_.EnableCancel(true);
}

// --- worker side --------------------------------------------------------------------------

FtpTransferLimits UpdateSequence::TransferLimits(std::int64_t maxBytes) const {
  return FtpTransferLimits{maxBytes, transferLimits_.speedWindow, transferLimits_.minBytesPerSecond};
}

void UpdateSequence::FailTransfer(const FtpError& error) {
  // The window used to stay on the last status of the FTP client; the user learns why the
  // update failed on the last panel, and its countdown closes the window. A connection that
  // failed a transfer is not used again.
  client_.Disconnect();
  FailWith(QString::fromUtf8(FailureText(error.code)), UpdateOutcome::Failed);
}

void UpdateSequence::FailWith(const QString& text, UpdateOutcome outcome) {
  Post([this, text, outcome] {
    view_.ShowStatus(text);
    view_.ShowCompletion(false, text);
    End(outcome, text);
  });
}

bool UpdateSequence::CancelledHere() {
  if (!cancelRequested_) return false;
  client_.Disconnect();
  Post([this] { End(UpdateOutcome::Failed, "cancelled"); });
  return true;
}

void UpdateSequence::RunAttempt(const UpdateSettings& s) {
  const FtpLogin login{s.host, s.port, s.userid, s.userpwd, s.ftp_tls, s.ftp_ca_file};
  FtpError error;
  if (!client_.Connect(login, &error)) {
    if (CancelledHere()) return;
    return FailTransfer(error);
  }
  if (CancelledHere()) return;
  if (!client_.Connected()) {
    Post([this] {
      view_.ShowMessage(kTextConnectFailed);
      End(UpdateOutcome::Failed, kTextConnectFailed);
    });
    return;
  }
  DownloadUpgrade(s);
}

void UpdateSequence::DownloadUpgrade(const UpdateSettings& s) {
  const std::string& temp = tempFolder_;
  client_.SetTransferType(FtpTransferType::Ascii);
  std::error_code ec;
  std::filesystem::create_directories(temp, ec);
  (void)DeleteFilesIn(temp, "*.*");
  // The clean-up may stop at a file it cannot delete; a script left from an earlier run must
  // never be taken for the one the verified archive brings.
  for (const char* name : {"upgrade.bat", "upgrade1.bat", "upgrade.zip"}) {
    const std::string path = JoinPath(temp, name);
    if (std::remove(path.c_str()) != 0 && FileExists(path)) {
      return FailTransfer({FtpErrorCode::LocalFile, "cannot delete " + path});
    }
  }

  auto nothingToDo = [this] {
    Post([this] {
      view_.ShowMessage(kTextNothingToDo);
      End(UpdateOutcome::NoUpdate, kTextNothingToDo);
    });
  };
  auto refuse = [this](const QString& message, const std::string& detail) {
    Post([this, message, d = Q(detail)] {
      view_.ShowMessage(message);
      view_.EnableCancel(true);
      End(UpdateOutcome::Refused, d);
    });
  };

  // SIZE feeds the gauge and decides nothing: many servers refuse it, and only a list that is
  // not on the server means there is nothing to do.
  const std::int64_t listSize = client_.Size("upgrade.inf");
  Post([this, listSize] { expectedSize_ = listSize; });
  if (CancelledHere()) return;

  FtpError error;
  const std::string listPath = JoinPath(temp, "upgrade.inf");
  const std::string signaturePath = JoinPath(temp, "upgrade.inf.sig");
  // A list or signature beyond its cap is cut while it arrives and refused; what did arrive
  // is not kept.
  auto listTooLarge = [&] {
    std::remove(listPath.c_str());
    std::remove(signaturePath.c_str());
    refuse(kTextListTooLarge, error.message);
  };
  const FtpTransferLimits listLimits = TransferLimits(transferLimits_.listMaxBytes);
  if (!client_.Get("upgrade.inf", listPath, listLimits, &error)) {
    if (CancelledHere()) return;
    if (error.code == FtpErrorCode::NotFound) return nothingToDo();
    if (error.code == FtpErrorCode::TooLarge) return listTooLarge();
    return FailTransfer(error);
  }
  if (CancelledHere()) return;
  // A list without its signature is refused.
  if (!client_.Get("upgrade.inf.sig", signaturePath, listLimits, &error)) {
    if (CancelledHere()) return;
    if (error.code == FtpErrorCode::NotFound) {
      return refuse(kTextBadSignature, "upgrade.inf.sig is missing on the server");
    }
    if (error.code == FtpErrorCode::TooLarge) return listTooLarge();
    return FailTransfer(error);
  }
  if (CancelledHere()) return;

  std::string list;
  std::string signature;
  if (!ReadWhole(listPath, &list) || !ReadWhole(signaturePath, &signature)) {
    return FailTransfer({FtpErrorCode::LocalFile, "cannot read the version list in " + temp});
  }
  std::string why;
  if (!VerifyVersionList(list, signature, s.public_key, &why)) return refuse(kTextBadSignature, why);
  list = NormalizeLineEnds(list);
  // A replayed older list or a stale one is refused even though its signature holds.
  if (const ListCheckResult check = CheckVersionList(list, programFolder_, clock_.Now().toSecsSinceEpoch());
      check.status != ListCheck::Accepted) {
    return refuse(ListCheckMessage(check), check.detail);
  }

  const auto newer = FindNewerVersion(list, cp949::FromUtf8(s.version));
  if (!newer) return nothingToDo();

  const std::string archivePath = JoinPath(temp, "upgrade.zip");
  Post([this, v = Q(cp949::ToUtf8(newer->version)), a = Q(cp949::ToUtf8(newer->archive))] {
    view_.ShowNewVersion(v);
    view_.ShowPath(QString::fromUtf8(kTextTempFolder) + u'\\' + a);
  });
  const std::int64_t archiveSize = client_.Size(newer->archive);
  Post([this, archiveSize] { expectedSize_ = archiveSize; });
  if (CancelledHere()) return;
  client_.SetTransferType(FtpTransferType::Binary);
  // Bounded by the size in the signed line, never by what the server says of the file.
  const std::int64_t archiveCap = newer->size > 0 ? newer->size : transferLimits_.archiveMaxBytes;
  std::string received;
  if (!client_.Get(newer->archive, archivePath, TransferLimits(archiveCap), &error, &received)) {
    if (CancelledHere()) return;
    if (error.code == FtpErrorCode::TooLarge) return refuse(kTextArchiveTooLong, error.message);
    return FailTransfer(error);
  }
  if (CancelledHere()) return;

  client_.Disconnect();
  Post([this] {
    view_.EnableStart(false);
    view_.EnableCancel(false);
  });
  InstallUpgrade(newer->sha256, received, newer->version, s.script_timeout_sec);
}

void UpdateSequence::InstallUpgrade(const std::string& expectedSha256, const std::string& receivedSha256,
                                    const std::string& version, int scriptTimeoutSec) {
  const std::string& temp = tempFolder_;
  const std::string archivePath = JoinPath(temp, "upgrade.zip");
  auto refuse = [this](const char* message, const std::string& detail, UpdateOutcome outcome) {
    Post([this, message, d = Q(detail), outcome] {
      view_.ShowMessage(message);
      view_.EnableCancel(true);  // the window has no other way to close
      End(outcome, d);
    });
  };

  if (receivedSha256 != expectedSha256) {
    // Removed, so that nothing later takes it for the release.
    std::remove(archivePath.c_str());
    return refuse(kTextBadHash, "upgrade.zip has SHA-256 " + receivedSha256 + ", the list says " + expectedSha256,
                  UpdateOutcome::Refused);
  }

  if (FileExists(archivePath)) {
    Post([this] { view_.ShowStatus(kTextUnpacking); });
    const UnpackResult unpacked = UnpackUpgrade(archivePath, temp, relay_.get(), limits_);
    switch (unpacked.status) {
      case UnpackStatus::Done:
        break;
      case UnpackStatus::Unsafe:
        return refuse(kTextUnsafeArchive, unpacked.error, UpdateOutcome::Refused);
      case UnpackStatus::TooLarge:
        return refuse(kTextArchiveTooLarge, unpacked.error, UpdateOutcome::Refused);
      case UnpackStatus::Failed:
        return refuse(kTextUnpackFailed, unpacked.error, UpdateOutcome::Failed);
    }
    Post([this] { view_.ShowStatus(kTextUpgrading); });
  }

  if (!FileExists(JoinPath(temp, "upgrade.bat"))) {
    // The release brings no script: the files stay unpacked, nothing runs.
    Post([this] { End(UpdateOutcome::NoScript, "the release has no upgrade.bat; nothing was run"); });
    return;
  }

  Post([this] { view_.ShowWaitingPanel(); });
  std::string error;
  if (!CopyInstallScript(temp, &error)) {
    Post([this, e = Q(error)] {
      view_.ShowCompletion(false, {});
      End(UpdateOutcome::ScriptFailed, e);
    });
    return;
  }
  Post([this] { view_.HideCommandBar(); });
  const ScriptRun run = RunInstallScript(temp, std::chrono::seconds(scriptTimeoutSec));
  if (run.timedOut) {
    FailWith(QString::fromUtf8(kTextScriptTimeout).arg(scriptTimeoutSec), UpdateOutcome::ScriptFailed);
    return;
  }
  // Unless the installed version is recorded, every later run would install it again.
  std::string recordError;
  if (run.Succeeded() && !RecordInstalledVersion(programFolder_, cp949::ToUtf8(version), &recordError)) {
    return Post([this, e = Q(recordError)] {
      view_.ShowMessage(kTextVersionNotRecorded);
      view_.ShowCompletion(false, kTextVersionNotRecorded);
      End(UpdateOutcome::ScriptFailed, e);
    });
  }
  Post([this, ok = run.Succeeded(), e = Q(run.error)] {
    view_.ShowCompletion(ok, {});
    End(ok ? UpdateOutcome::Installed : UpdateOutcome::ScriptFailed, e);
  });
}
