#pragma once
// KT's side of the Open API link as ktsim plays it: an account table that Login is checked
// against (or a forced answer per account: 200, 301, 401, 402, 405, ...), one session per
// account with kick-out and logout, and the provider's events (connect, login state, caller
// ID with any result code).

#include <QObject>
#include <QStringList>
#include <map>

#include "tools/simlink/peerserver.h"

class KtSimulator final : public QObject {
  Q_OBJECT

 public:
  struct Login {
    int server;
    QString authKey, id, password;
    int answer;
  };

  explicit KtSimulator(QObject* parent = nullptr);
  // Peers still connected go with the listener; their going must not reach the tables,
  // which are gone by then.
  ~KtSimulator() override { disconnect(&peers_, nullptr, this, nullptr); }

  bool Listen(quint16 port, QString* error = nullptr) { return peers_.Listen(port, error); }
  [[nodiscard]] quint16 Port() const { return peers_.Port(); }

  void AddAccount(const QString& id, const QString& password) { accounts_[id] = password; }
  // Login of `id` answers `code` from now on, whatever the password.
  void ForceLoginAnswer(const QString& id, int code) { forced_[id] = code; }
  // An auth key other than this one is answered 504; empty accepts any.
  void SetAuthKey(const QString& key) { authKey_ = key; }

  // Events to every linked control.
  void RaiseCid(const QString& caller, const QString& callee, const QString& result,
                const QString& clSeqno = "CL0001", const QString& miSeqno = "MI0001");
  void RaiseLogin(int code);
  void RaiseConnect(int code);

  [[nodiscard]] const std::vector<Login>& Logins() const { return logins_; }
  [[nodiscard]] int Logouts() const { return logouts_; }
  [[nodiscard]] int KickOuts() const { return kickOuts_; }
  [[nodiscard]] int PeerCount() const { return static_cast<int>(peers_.Peers().size()); }
  // Whether `id` holds a session.
  [[nodiscard]] bool SessionOf(const QString& id) const { return sessions_.count(id) != 0; }

 signals:
  void loggedIn(const QString& id);

 private:
  void OnRequest(QTcpSocket* peer, const QStringList& words);
  int Answer(QTcpSocket* peer, const Login& login);

  simlink::PeerServer peers_;
  std::map<QString, QString> accounts_;
  std::map<QString, int> forced_;
  std::map<QString, QTcpSocket*> sessions_;
  std::map<QString, QTcpSocket*> waitingForKick_;
  QString authKey_;
  std::vector<Login> logins_;
  int logouts_ = 0;
  int kickOuts_ = 0;
};
