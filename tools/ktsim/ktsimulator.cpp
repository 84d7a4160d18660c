/*
 * Simulates a login server for simlink peers. OnRequest answers LOGIN, LOGOUT and KICKOUT. It
 * keeps sessions_, mapping each id to the socket holding it, and waitingForKick_, mapping each id
 * to the socket that got 301 for it. The peerGone handler drops every entry of a closed socket
 * from both maps. The Raise methods send CID, LOGIN or CONNECT events to every connected peer.
 */
#include "tools/ktsim/ktsimulator.h"

KtSimulator::KtSimulator(QObject* parent) : QObject(parent) {
  connect(&peers_, &simlink::PeerServer::request, this, &KtSimulator::OnRequest);
  connect(&peers_, &simlink::PeerServer::peerGone, this, [this](QTcpSocket* peer) {
    for (auto it = sessions_.begin(); it != sessions_.end();)
      it = it->second == peer ? sessions_.erase(it) : std::next(it);
    for (auto it = waitingForKick_.begin(); it != waitingForKick_.end();)
      it = it->second == peer ? waitingForKick_.erase(it) : std::next(it);
  });
}

// Checks in a fixed order. A forced code wins. Then a wrong auth key gives 504, an unknown id 401
// and a wrong password 405. An id held by another socket gives 301 and records this socket as
// waiting. Otherwise the answer is 200, also when the same socket logs in again.
int KtSimulator::Answer(QTcpSocket* peer, const Login& login) {
  if (const auto forced = forced_.find(login.id); forced != forced_.end()) return forced->second;
  if (!authKey_.isEmpty() && login.authKey != authKey_) return 504;
  const auto account = accounts_.find(login.id);
  if (account == accounts_.end()) return 401;
  if (account->second != login.password) return 405;
  if (const auto held = sessions_.find(login.id); held != sessions_.end() && held->second != peer) {
    waitingForKick_[login.id] = peer;
    return 301;
  }
  return 200;
}

void KtSimulator::OnRequest(QTcpSocket* peer, const QStringList& w) {
  const QString& name = w.value(0);
  if (name == "LOGIN") {
    // Missing words become empty texts or id 0. The answer is filled in after the check.
    Login login{w.value(1).toInt(), w.value(2), w.value(3), w.value(4), 0};
    login.answer = Answer(peer, login);
    logins_.push_back(login);
    peers_.Reply(peer, {QString::number(login.answer)});
    if (login.answer == 200) {
      // Only a 200 answer records the session and sends the CONNECT 1 and LOGIN 200 events.
      sessions_[login.id] = peer;
      peers_.Event(peer, {"CONNECT", "1"});
      peers_.Event(peer, {"LOGIN", "200"});
      emit loggedIn(login.id);
    }
  } else if (name == "LOGOUT") {
    ++logouts_;
    // Removes every session this socket held, whatever id it logged in with.
    for (auto it = sessions_.begin(); it != sessions_.end();)
      it = it->second == peer ? sessions_.erase(it) : std::next(it);
    peers_.Reply(peer, {});
    peers_.Event(peer, {"LOGIN", "300"});
  } else if (name == "KICKOUT") {
    ++kickOuts_;
    peers_.Reply(peer, {});
    // The session held elsewhere ends; the place that asked may log in now.
    for (auto it = waitingForKick_.begin(); it != waitingForKick_.end();) {
      if (it->second != peer) {
        ++it;
        continue;
      }
      // For each id this socket waited on, the current holder gets LOGIN 400 and loses its
      // session. The waiting socket must then send LOGIN again to get 200.
      if (const auto held = sessions_.find(it->first); held != sessions_.end()) {
        peers_.Event(held->second, {"LOGIN", "400"});
        sessions_.erase(held);
      }
      it = waitingForKick_.erase(it);
    }
  } else {
    peers_.Refuse(peer, "unknown request " + name);
  }
}

void KtSimulator::RaiseCid(const QString& caller, const QString& callee, const QString& result,
                           const QString& clSeqno, const QString& miSeqno) {
  for (QTcpSocket* peer : peers_.Peers())
    peers_.Event(peer, {"CID", caller, callee, result, clSeqno, miSeqno});
}

void KtSimulator::RaiseLogin(int code) {
  for (QTcpSocket* peer : peers_.Peers()) peers_.Event(peer, {"LOGIN", QString::number(code)});
}

void KtSimulator::RaiseConnect(int code) {
  for (QTcpSocket* peer : peers_.Peers()) peers_.Event(peer, {"CONNECT", QString::number(code)});
}
