#include "update/core/updatesequence.h"

#include <QMetaObject>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/codepage.h"
#include "common/durablefile.h"
#include "common/jobthread.h"
#include "common/programfolder.h"
#include "update/core/installscript.h"
#include "update/core/listguard.h"
#include "update/core/releasesignature.h"
#include "update/core/updatelock.h"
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

  void OnUnpackProgress(UnpackProgressKind kind, const std::string& name,
                        std::int64_t size) override {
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
      lock_(std::make_unique<UpdateLock>()),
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
  if (!settings_.bad_script_timeout.empty()) {
    view_.ShowMessage(
        QString::fromUtf8(kTextBadScriptTimeout).arg(Q(settings_.bad_script_timeout)));
  }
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
    view_.Finished(UpdateOutcome::Refused,
                   "no valid public_key in [UPGRADE] of system/version.ini");
    return;
  }
  if (!TakeLock()) return;
  running_ = true;
  cancelRequested_ = false;
  // A new attempt after a failed one: the disconnect that ended it must not stop its transfers.
  abortRequested_ = false;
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
  lock_->Release();
  view_.Finished(outcome, detail);
}

bool UpdateSequence::TakeLock() {
  std::string why;
  const char* text = nullptr;
  switch (lock_->Acquire(programFolder_, &why)) {
    case UpdateLock::Status::Held:
      return true;
    case UpdateLock::Status::OtherUpdate:
      text = kTextOtherUpdateRunning;
      break;
    case UpdateLock::Status::ScriptAlive:
      text = kTextScriptStillRunning;
      break;
    case UpdateLock::Status::Failed:
      text = kTextLockFailed;
      break;
  }
  EndOnFailurePanel(QString::fromUtf8(text), UpdateOutcome::Failed, Q(why));
  return false;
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
  // "취소" stays enabled: the transfer runs without holding the window, so it can stop it.
}

void UpdateSequence::idFtpWork(qint64 bytesSoFar) {
  const qint64 elapsed = transferStart_.secsTo(clock_.Now());
  if (elapsed > 0) {
    averageSpeed_ =
        (static_cast<double>(bytesSoFar / 1024) / static_cast<double>(elapsed) + averageSpeed_) *
        0.5;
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
  return FtpTransferLimits{maxBytes, transferLimits_.speedWindow,
                           transferLimits_.minBytesPerSecond};
}

void UpdateSequence::FailTransfer(const FtpError& error) {
  // The user learns why the update failed on the last panel, not from the FTP client's last
  // status, and its countdown closes the window. A connection that failed a transfer is not
  // used again.
  client_.Disconnect();
  FailWith(QString::fromUtf8(FailureText(error.code)), UpdateOutcome::Failed);
}

void UpdateSequence::FailWith(const QString& text, UpdateOutcome outcome, const QString& detail) {
  Post([this, text, outcome, detail] { EndOnFailurePanel(text, outcome, detail); });
}

void UpdateSequence::EndOnFailurePanel(const QString& text, UpdateOutcome outcome,
                                       const QString& detail) {
  view_.ShowStatus(text);
  view_.ShowCompletion(false, text);
  End(outcome, detail.isEmpty() ? text : detail);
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
  UpgradeFromServer(s);
}

// Each step ends the attempt itself when it cannot go on, and then returns false.
void UpdateSequence::UpgradeFromServer(const UpdateSettings& s) {
  if (!ClearTemp()) return;
  std::string list;
  std::string signature;
  if (!FetchSignedList(&list, &signature)) return;
  ListHeader header;
  if (!CheckSignedList(s, signature, list, &header)) return;
  const auto newer = FindNewerVersion(list, cp949::FromUtf8(s.version));
  if (!newer) return NothingToDo();
  std::string received;
  if (!FetchArchive(*newer, &received)) return;
  client_.Disconnect();
  Post([this] {
    view_.EnableStart(false);
    view_.EnableCancel(false);
  });
  InstallUpgrade(*newer, received, ScriptTimeoutSec(s, header.scriptTimeoutSec));
}

void UpdateSequence::NothingToDo() {
  Post([this] {
    view_.ShowMessage(kTextNothingToDo);
    End(UpdateOutcome::NoUpdate, kTextNothingToDo);
  });
}

void UpdateSequence::Refuse(const QString& message, const std::string& detail,
                            UpdateOutcome outcome) {
  client_.Disconnect();
  FailWith(message, outcome, Q(detail));
}

bool UpdateSequence::ClearTemp() {
  client_.SetTransferType(FtpTransferType::Ascii);
  std::error_code ec;
  std::filesystem::create_directories(tempFolder_, ec);
  (void)DeleteFilesIn(tempFolder_, "*.*");
  // The clean-up may stop at a file it cannot delete; a script left from an earlier run must
  // never be taken for the one the verified archive brings.
  for (const char* name : {"upgrade.bat", "upgrade1.bat", "upgrade.zip"}) {
    const std::string path = JoinPath(tempFolder_, name);
    if (std::remove(path.c_str()) != 0 && files::FileExists(path)) {
      FailTransfer({FtpErrorCode::LocalFile, "cannot delete " + path});
      return false;
    }
  }
  return true;
}

// upgrade.inf and upgrade.inf.sig into Temp and then into memory, each bounded while it
// arrives. A list without its signature is refused.
bool UpdateSequence::FetchSignedList(std::string* list, std::string* signature) {
  // SIZE feeds the gauge and decides nothing: many servers refuse it, and only a list that is
  // not on the server means there is nothing to do.
  const std::int64_t listSize = client_.Size("upgrade.inf");
  Post([this, listSize] { expectedSize_ = listSize; });
  if (CancelledHere()) return false;

  const std::string listPath = JoinPath(tempFolder_, "upgrade.inf");
  const std::string signaturePath = JoinPath(tempFolder_, "upgrade.inf.sig");
  const FtpTransferLimits limits = TransferLimits(transferLimits_.listMaxBytes);
  for (const auto& [name, path] :
       {std::pair{"upgrade.inf", listPath}, std::pair{"upgrade.inf.sig", signaturePath}}) {
    FtpError error;
    if (client_.Get(name, path, limits, &error)) {
      if (CancelledHere()) return false;
      continue;
    }
    if (CancelledHere()) return false;
    if (error.code == FtpErrorCode::NotFound) {
      if (path == listPath)
        NothingToDo();
      else
        Refuse(kTextBadSignature, "upgrade.inf.sig is missing on the server");
    } else if (error.code == FtpErrorCode::TooLarge) {
      // What did arrive is not kept.
      std::remove(listPath.c_str());
      std::remove(signaturePath.c_str());
      Refuse(kTextListTooLarge, error.message);
    } else {
      FailTransfer(error);
    }
    return false;
  }
  if (!ReadWhole(listPath, list) || !ReadWhole(signaturePath, signature)) {
    FailTransfer({FtpErrorCode::LocalFile, "cannot read the version list in " + tempFolder_});
    return false;
  }
  return true;
}

// The list must carry the maker's signature, and be neither stale nor older than one this
// folder accepted before (a replayed list's signature still holds). `list` comes back with
// its line ends normalised, `header` read from it.
bool UpdateSequence::CheckSignedList(const UpdateSettings& s, const std::string& signature,
                                     std::string& list, ListHeader* header) {
  std::string why;
  if (!VerifyVersionList(list, signature, s.public_key, &why)) {
    Refuse(kTextBadSignature, why);
    return false;
  }
  list = NormalizeLineEnds(list);
  if (const ListCheckResult check =
          CheckVersionList(list, programFolder_, clock_.Now().toSecsSinceEpoch());
      check.status != ListCheck::Accepted) {
    Refuse(ListCheckMessage(check), check.detail);
    return false;
  }
  (void)ParseListHeader(list, header, &why);  // read once already by the check
  return true;
}

bool UpdateSequence::FetchArchive(const NewerVersion& newer, std::string* receivedSha256) {
  Post([this, v = Q(cp949::ToUtf8(newer.version)), a = Q(cp949::ToUtf8(newer.archive))] {
    view_.ShowNewVersion(v);
    view_.ShowPath(QString::fromUtf8(kTextTempFolder) + u'\\' + a);
  });
  const std::int64_t archiveSize = client_.Size(newer.archive);
  Post([this, archiveSize] { expectedSize_ = archiveSize; });
  if (CancelledHere()) return false;
  client_.SetTransferType(FtpTransferType::Binary);
  // Bounded by the size in the signed line, never by what the server says of the file.
  const std::int64_t archiveCap = newer.size > 0 ? newer.size : transferLimits_.archiveMaxBytes;
  FtpError error;
  const std::string archivePath = JoinPath(tempFolder_, "upgrade.zip");
  if (!client_.Get(newer.archive, archivePath, TransferLimits(archiveCap), &error,
                   receivedSha256)) {
    if (CancelledHere()) return false;
    if (error.code == FtpErrorCode::TooLarge) {
      Refuse(kTextArchiveTooLong, error.message);
    } else {
      FailTransfer(error);
    }
    return false;
  }
  return !CancelledHere();
}

void UpdateSequence::InstallUpgrade(const NewerVersion& release, const std::string& receivedSha256,
                                    int scriptTimeoutSec) {
  const std::string archivePath = JoinPath(tempFolder_, "upgrade.zip");
  if (receivedSha256 != release.sha256) {
    // Removed, so that nothing later takes it for the release.
    std::remove(archivePath.c_str());
    return Refuse(kTextBadHash, "upgrade.zip has SHA-256 " + receivedSha256 + ", the list says " +
                                    release.sha256);
  }
  if (files::FileExists(archivePath) && !UnpackArchive(archivePath)) return;
  if (!files::FileExists(JoinPath(tempFolder_, "upgrade.bat"))) {
    // The release brings no script: the files stay unpacked, nothing runs.
    Post([this] {
      End(UpdateOutcome::NoScript, "the release has no upgrade.bat; nothing was run");
    });
    return;
  }
  RunScript(release.version, scriptTimeoutSec);
}

bool UpdateSequence::UnpackArchive(const std::string& archivePath) {
  Post([this] { view_.ShowStatus(kTextUnpacking); });
  const UnpackResult unpacked = UnpackUpgrade(archivePath, tempFolder_, relay_.get(), limits_);
  switch (unpacked.status) {
    case UnpackStatus::Done:
      Post([this] { view_.ShowStatus(kTextUpgrading); });
      return true;
    case UnpackStatus::Unsafe:
      Refuse(kTextUnsafeArchive, unpacked.error);
      break;
    case UnpackStatus::TooLarge:
      Refuse(kTextArchiveTooLarge, unpacked.error);
      break;
    case UnpackStatus::Failed:
      Refuse(kTextUnpackFailed, unpacked.error, UpdateOutcome::Failed);
      break;
  }
  return false;
}

void UpdateSequence::RunScript(const std::string& version, int scriptTimeoutSec) {
  Post([this] { view_.ShowWaitingPanel(); });
  std::string error;
  if (!CopyInstallScript(tempFolder_, &error)) {
    Post([this, e = Q(error)] {
      view_.ShowCompletion(false, {});
      End(UpdateOutcome::ScriptFailed, e);
    });
    return;
  }
  Post([this] { view_.HideCommandBar(); });
  ScriptOptions options;
  if (scriptTimeoutSec > 0) options.timeout = std::chrono::seconds(scriptTimeoutSec);
  options.stop = &cancelRequested_;
  options.groupChanged = [this](int group) { lock_->RecordScriptGroup(group); };
  const ScriptRun run = RunInstallScript(tempFolder_, options);
  if (run.timedOut) {
    FailWith(QString::fromUtf8(kTextScriptTimeout).arg(scriptTimeoutSec),
             UpdateOutcome::ScriptFailed);
    return;
  }
  // Unless the installed version is recorded, every later run would install it again.
  std::string recordError;
  if (run.Succeeded() &&
      !RecordInstalledVersion(programFolder_, cp949::ToUtf8(version), &recordError)) {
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
