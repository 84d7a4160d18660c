#include "ringhub/app/windowfront.h"

#include <QApplication>

#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/singleinstance.h"
#include "ringhub/ui/mainwindow.h"
#include "ringhub/ui/uistyle.h"

WindowFront::WindowFront(RinghubServer& server, SingleInstance& instance, QObject* parent)
    : QObject(parent),
      autoStart_(QCoreApplication::applicationFilePath().toStdString(), server.ProgramFolder()) {
  // No application display name: the platform would append it to every window's caption.
  QApplication::setFont(ui::WindowFont());
  // Hidden in the tray is still running.
  QApplication::setQuitOnLastWindowClosed(false);
  window_ = std::make_unique<TfrmRinghub>(server, autoStart_);
  window_->AttachInstance(instance);
  connect(window_.get(), &TfrmRinghub::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

WindowFront::~WindowFront() = default;

void WindowFront::Start() { window_->bcmdTrayClick(); }

void WindowFront::SetKtSource(KtSource* kt) { window_->SetKtSource(kt); }
