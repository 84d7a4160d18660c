#pragma once
// KT's Open API control as the KT source uses it: eight operations and the three events the
// server handles. Texts are UTF-16 here, as the control delivers them; the source converts.
// KtLoopbackControl is the replacement for this platform; a Windows build can put an adapter
// of the ActiveX control behind the same interface.

#include <QObject>
#include <QString>
#include <functional>

#include "ringhub/core/providersettings.h"
#include "ringhub/sources/loopbacklink.h"

class KtControl : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The immediate answer to the login request (200 accepted; 301, 401, ... refused). The
  // outcome follows as OnEventLogin.
  virtual int Login(int nServer, const QString& sAuthKey, const QString& sLoginID,
                    const QString& sLoginPwd) = 0;
  virtual void LoginKickOut() = 0;
  virtual void Logout() = 0;
  virtual void LineJoin(const QString& sAuthKey) = 0;
  virtual void SetMyInfo() = 0;
  virtual void FindPasswd() = 0;
  virtual void Help() = 0;
  virtual void UserJoinEx(int nServer) = 0;

 signals:
  // 1 connected to KT's server, any other value disconnected.
  void OnEventConnect(int nResult);
  void OnEventCID(const QString& sCaller, const QString& sCallee, const QString& sResult,
                  const QString& sClSeqno, const QString& sMiSeqno);
  void OnEventLogin(int nResult);
};

class KtLoopbackControl final : public KtControl {
  Q_OBJECT

 public:
  // The answer of Login when the provider cannot be reached or does not answer: not a code
  // of KT's table, so the source reports "기타 요청 실패" and retries.
  static constexpr int kNoAnswer = -1;

  // `openPage` shows a member page (a web address); the default hands it to the desktop.
  // `settings` (the provider's address and the member pages) is read at each use and must
  // outlive the control.
  explicit KtLoopbackControl(const ProviderSettings& settings,
                             std::function<void(const QString&)> openPage = {},
                             QObject* parent = nullptr);

  int Login(int nServer, const QString& sAuthKey, const QString& sLoginID,
            const QString& sLoginPwd) override;
  void LoginKickOut() override;
  void Logout() override;
  void LineJoin(const QString& sAuthKey) override;
  void SetMyInfo() override;
  void FindPasswd() override;
  void Help() override;
  void UserJoinEx(int nServer) override;

 private:
  void OnEvent(const QStringList& words);
  void OpenPage(const QString& address);

  const ProviderSettings& settings_;
  std::function<void(const QString&)> openPage_;
  LoopbackLink link_;
};
