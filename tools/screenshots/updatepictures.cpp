/*
 * Renders the updater window's stages into PNG files without reaching any server, because
 * IdleFtpClient refuses every request. Each picture drives the window straight into a state
 * through its Show and gauge calls. Where a step of Timer1 matters, the timer is stopped and
 * Timer1Timer is called by hand, so the step happens before the grab. One window passes through
 * start, download, waiting and completion; fresh windows show a plain failure, a refused login and
 * a bad signature.
 */
#include "tools/screenshots/updatepictures.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

#include "common/clock.h"
#include "update/core/updatetexts.h"
#include "update/ui/updatemain.h"

namespace {

// Pictures need no server: a client that is never asked anything.
class IdleFtpClient final : public FtpClient {
 public:
  // Connect returns false, Size returns -1 and Get returns false, so the window never gets past a
  // failed request.
  void SetEvents(FtpEvents*) override {}
  bool Connect(const FtpLogin&, FtpError*) override { return false; }
  bool Connected() const override { return false; }
  void SetTransferType(FtpTransferType) override {}
  std::int64_t Size(const std::string&) override { return -1; }
  bool Get(const std::string&, const std::string&, const FtpTransferLimits&, FtpError*,
           std::string*) override {
    return false;
  }
  void Abort() override {}
  void Disconnect() override {}
};

// A single repaint and one pass of events come before the grab. Each result is printed as "wrote"
// on stdout or "cannot write" on stderr.
bool Save(QWidget& window, const QString& folder, const QString& name) {
  window.repaint();
  QApplication::processEvents();
  const QString path = QDir(folder).filePath(name);
  const bool ok = window.grab().save(path);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
  return ok;
}

// A run that failed before anything was installed: the status line and the completion panel
// both say why.
bool SaveFailedRun(const QString& folder, const std::string& programFolder, FtpClient& client,
                   const Clock& clock, const char* reason, const QString& name) {
  // Each failure gets a fresh window, so nothing from an earlier picture carries over.
  TfrmUpdatemain window(programFolder, client, clock);
  window.show();
  window.ShowFilePanel();
  window.ShowStatus(QString::fromUtf8(reason));
  window.ShowCompletion(false, QString::fromUtf8(reason));
  // The timer is stopped first, so only the single hand-made step below runs before the grab.
  window.Timer1.stop();
  window.Timer1Timer();
  return Save(window, folder, name);
}

}  // namespace

int RenderUpdatePictures(const QString& folder, const std::string& programFolder) {
  QDir().mkpath(folder);
  SystemClock clock;
  IdleFtpClient client;
  bool ok = true;
  {
    TfrmUpdatemain window(programFolder, client, clock);
    window.SetMessageBoxesShown(false);
    window.show();
    ok &= Save(window, folder, "update-1-start.png");

    window.ShowFilePanel();
    window.ShowNewVersion(QStringLiteral("Ver:3.21_2009/02/10:0"));
    window.ShowPath(QStringLiteral(".\\Temp\\sivaro_321.zip"));
    window.ShowStatus(QStringLiteral("내려받는 속도 1843.50 KB/s"));
    // The gauge is set to 29,500,000 of 48,000,000 bytes, about 61 percent.
    window.SetGaugeMax(48'000'000);
    window.SetGaugePosition(29'500'000);
    ok &= Save(window, folder, "update-2-download.png");

    window.ShowWaitingPanel();
    window.HideCommandBar();
    ok &= Save(window, folder, "update-3-waiting.png");

    window.ShowCompletion(true, {});
    window.Timer1.stop();
    // The completed picture takes two timer steps; the failed pictures take one.
    window.Timer1Timer();
    window.Timer1Timer();
    ok &= Save(window, folder, "update-4-completed.png");
  }
  {
    TfrmUpdatemain window(programFolder, client, clock);
    window.show();
    window.ShowWaitingPanel();
    window.ShowCompletion(false, {});
    window.Timer1.stop();
    window.Timer1Timer();
    ok &= Save(window, folder, "update-5-failed.png");
  }
  // A wrong password, and a list whose signature does not hold (where "시작" tries again).
  ok &= SaveFailedRun(folder, programFolder, client, clock, kTextLoginDenied,
                      "update-6-login-failed.png");
  ok &= SaveFailedRun(folder, programFolder, client, clock, kTextBadSignature,
                      "update-7-bad-signature.png");
  // The return is 1 when any picture could not be written.
  return ok ? 0 : 1;
}
