#pragma once
// LG U+'s centrex side of the Open API link as lgsim plays it: up to ten lines (each control
// links on its own), login with line number, password and an optional DCS address, and calls
// played through the events of the control: incoming ring, dialled ring, connect (channel
// list), end (channel out), recording results, and any other event on request. Event texts
// are items KEY:value joined by "|".

#include <QObject>
#include <QStringList>
#include <map>
#include <optional>

#include "tools/simlink/peerserver.h"

class LgSimulator final : public QObject {
  Q_OBJECT

 public:
  struct LoginSeen {
    QString line, password;
    std::optional<QString> dcs;
  };

  explicit LgSimulator(QObject* parent = nullptr);
  // Peers still connected go with the listener; their going must not reach the tables,
  // which are gone by then.
  ~LgSimulator() override { disconnect(&peers_, nullptr, this, nullptr); }

  bool Listen(quint16 port, QString* error = nullptr) { return peers_.Listen(port, error); }
  [[nodiscard]] quint16 Port() const { return peers_.Port(); }

  // A line of the exchange: its number, password and extension (the agent of its calls).
  void AddLine(const QString& number, const QString& password, const QString& extension);
  // LoginServer of this line is refused outright (answer 0) from now on.
  void RefuseRequests(const QString& number) { refused_[number] = true; }

  // Calls on a logged-in line, by the line's number. Return false when the line is not linked.
  bool Ring(const QString& line, const QString& caller);  // incoming
  bool Dial(const QString& line, const QString& number);  // the line dialled
  bool Answer(const QString& line);                       // connected: channel list
  bool Hangup(const QString& line);                       // ended: channel out
  // Any event of the control: NAME then its texts (see docs/provider-links.md).
  bool Raise(const QString& line, const QStringList& event);
  // The line's link breaks as a network failure would.
  bool Drop(const QString& line);

  [[nodiscard]] const std::vector<LoginSeen>& Logins() const { return logins_; }
  [[nodiscard]] bool LoggedIn(const QString& line) const;
  [[nodiscard]] int StartRecords() const { return startRecords_; }
  [[nodiscard]] int StopRecords() const { return stopRecords_; }
  [[nodiscard]] int Disconnects() const { return disconnects_; }

 signals:
  void lineLoggedIn(const QString& line);

 private:
  struct Line {
    QString password, extension;
    QTcpSocket* peer = nullptr;
    bool loggedIn = false;
    bool recording = false;
    int call = 0;  // number of the current call, for channel names and ids
    QString caller;
  };

  void OnRequest(QTcpSocket* peer, const QStringList& words);
  Line* LineOf(QTcpSocket* peer);
  Line* Linked(const QString& number);
  QString Channel(const QString& number, const Line& line) const;
  QString ReChannel(const Line& line) const;
  QString UniqueId(const Line& line) const;

  simlink::PeerServer peers_;
  std::map<QString, Line> lines_;
  std::map<QString, bool> refused_;
  std::vector<LoginSeen> logins_;
  int calls_ = 0;
  int startRecords_ = 0;
  int stopRecords_ = 0;
  int disconnects_ = 0;
};
