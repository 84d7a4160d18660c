/*
 * Plays the exchange for each linked control. PeerServer hands each request to OnRequest, which
 * logs lines in and out and answers recording commands. The public call methods push RING,
 * CHANNELLIST and CHANNELOUT events to the socket a line is linked to. Each Line in lines_ holds
 * its peer, login flag, recording flag and the number of its current call, and calls_ numbers
 * calls across all lines, so channel names and ids differ from call to call. A line is linked only
 * while it has a peer and is logged in, and a socket holds at most one line.
 */
#include "tools/lgsim/lgsimulator.h"

LgSimulator::LgSimulator(QObject* parent) : QObject(parent) {
  connect(&peers_, &simlink::PeerServer::request, this, &LgSimulator::OnRequest);
  // A closed socket leaves its line unlinked and not recording, so calls on that line return false
  // until a control logs in again.
  connect(&peers_, &simlink::PeerServer::peerGone, this, [this](QTcpSocket* peer) {
    if (Line* line = LineOf(peer)) {
      line->peer = nullptr;
      line->loggedIn = false;
      line->recording = false;
    }
  });
}

void LgSimulator::AddLine(const QString& number, const QString& password,
                          const QString& extension) {
  Line& line = lines_[number];
  line.password = password;
  line.extension = extension;
}

LgSimulator::Line* LgSimulator::LineOf(QTcpSocket* peer) {
  for (auto& [number, line] : lines_)
    if (line.peer == peer) return &line;
  return nullptr;
}

LgSimulator::Line* LgSimulator::Linked(const QString& number) {
  const auto it = lines_.find(number);
  if (it == lines_.end() || !it->second.peer || !it->second.loggedIn) return nullptr;
  return &it->second;
}

bool LgSimulator::LoggedIn(const QString& number) const {
  const auto it = lines_.find(number);
  return it != lines_.end() && it->second.loggedIn;
}

void LgSimulator::OnRequest(QTcpSocket* peer, const QStringList& w) {
  const QString& name = w.value(0);
  if (name == "LOGIN") {
    // The DCS address is kept only when the request carries a fourth word; a login with just line
    // and password leaves it nullopt.
    LoginSeen seen{w.value(1), w.value(2), std::nullopt};
    if (w.size() > 3) seen.dcs = w.value(3);
    logins_.push_back(seen);
    // A refused line is answered 0 and gets no LOGINRESULT event, but the attempt still counts in
    // logins_.
    if (refused_.count(seen.line)) {
      peers_.Reply(peer, {"0"});
      return;
    }
    // Any other login is accepted as a request (answer 1), and its outcome follows as an event:
    // STATUS 1 on success, -1 for an unknown line, -2 for a wrong password.
    peers_.Reply(peer, {"1"});
    const auto it = lines_.find(seen.line);
    QString status = "1";
    QString msg = "LOGIN OK";
    if (it == lines_.end()) {
      status = "-1";
      msg = "ID ERROR,no such line";
    } else if (it->second.password != seen.password) {
      status = "-2";
      msg = "PASSWORD ERROR,check the password";
    }
    // An unknown line reports an empty extension, since there is no entry to read it from.
    const QString ext = it == lines_.end() ? QString() : it->second.extension;
    peers_.Event(
        peer, {"LOGINRESULT", QString("STATUS:%1|EXTEN:%2|CALLERID:%3|DOMAIN:centrex.uplus|MSG:%4")
                                  .arg(status, ext, seen.line, msg)});
    if (status == "1") {
      // The socket first gives up any line it held before, so one socket links one line; a line
      // held by another socket is taken over by this one.
      if (Line* old = LineOf(peer)) old->peer = nullptr;
      it->second.peer = peer;
      it->second.loggedIn = true;
      emit lineLoggedIn(seen.line);
    }
  } else if (name == "ISCONNECTED") {
    const Line* line = LineOf(peer);
    peers_.Reply(peer, {line && line->loggedIn ? "1" : "0"});
  } else if (name == "DISCONNECT") {
    ++disconnects_;
    // A DISCONNECT from a socket holding no line is still counted and answered.
    if (Line* line = LineOf(peer)) {
      line->loggedIn = false;
      line->peer = nullptr;
    }
    peers_.Reply(peer, {});
  } else if (name == "STARTRECORD" || name == "STOPRECORD") {
    const bool start = name == "STARTRECORD";
    (start ? startRecords_ : stopRecords_)++;
    peers_.Reply(peer, {});
    // Both requests are counted and answered before the state is looked at. A start needs a call
    // in progress, while a stop does not: with call 0, STARTRECORD sends no event, but STOPRECORD
    // on a recording line still ends recording.
    Line* line = LineOf(peer);
    // The exchange answers only a change of an ongoing call's recording.
    if (line && line->recording != start && (line->call != 0 || !start)) {
      line->recording = start;
      peers_.Event(peer, {"COMMANDRESULT",
                          QString("CMD:MONITOR|ACT:%1|RES:OK").arg(start ? "START" : "STOP")});
    }
  } else {
    peers_.Refuse(peer, "unknown request " + name);
  }
}

QString LgSimulator::Channel(const QString&, const Line& line) const {
  // Call 26 on extension 201 gives SIP/201-0000001a, the call number in eight lower-case hex
  // digits padded with zeros.
  return QString("SIP/%1-%2").arg(line.extension).arg(line.call, 8, 16, QChar('0'));
}
QString LgSimulator::ReChannel(const Line& line) const {
  return QString("SIP/trunk-%1").arg(line.call, 8, 16, QChar('0'));
}
QString LgSimulator::UniqueId(const Line& line) const {
  return QString("1765800000.%1").arg(line.call);
}

bool LgSimulator::Ring(const QString& number, const QString& caller) {
  Line* line = Linked(number);
  if (!line) return false;
  // Each ring or dial takes the next number from the counter shared by all lines and replaces any
  // call still on this line.
  line->call = ++calls_;
  line->caller = caller;
  peers_.Event(
      line->peer,
      {"RING",
       QString(
           "ISDIAL:0|CHANNEL:%1|UNIQUEID:%2|RECHANNEL:%3|INEXTEN:%4|AGENT:%5|ATXFER:|CALLERID:%6")
           .arg(Channel(number, *line), UniqueId(*line), ReChannel(*line), number,
                number + line->extension, caller)});
  return true;
}

bool LgSimulator::Dial(const QString& number, const QString& dialled) {
  Line* line = Linked(number);
  if (!line) return false;
  line->call = ++calls_;
  // A dialled call has the line's extension as its caller, so Answer reports the extension as both
  // CALLER1ID and CALLER2ID.
  line->caller = line->extension;
  peers_.Event(
      line->peer,
      {"RING",
       QString("ISDIAL:1|CHANNEL:%1|UNIQUEID:%2|RECHANNEL:%3|INEXTEN:%4|AGENT:%5|CALLERID:%6")
           .arg(Channel(number, *line), UniqueId(*line), ReChannel(*line), number, line->extension,
                dialled)});
  return true;
}

bool LgSimulator::Answer(const QString& number) {
  Line* line = Linked(number);
  // Answer and Hangup need a call in progress; once Hangup has set call back to 0, a second Hangup
  // returns false.
  if (!line || line->call == 0) return false;
  peers_.Event(line->peer,
               {"CHANNELLIST", QString("CHANNEL1:%1|CHANNEL2:%2|UNIQUEID1:%3|UNIQUEID2:%3.1|"
                                       "CALLER1ID:%4|CALLER2ID:%5|INEXTEN:%6")
                                   .arg(Channel(number, *line), ReChannel(*line), UniqueId(*line),
                                        line->extension, line->caller, number)});
  return true;
}

bool LgSimulator::Hangup(const QString& number) {
  Line* line = Linked(number);
  if (!line || line->call == 0) return false;
  peers_.Event(line->peer,
               {"CHANNELOUT", QString("CHANNEL:%1|RECHANNEL:%2|UNIQUEID:%3|HCAUSE:16")
                                  .arg(Channel(number, *line), ReChannel(*line), UniqueId(*line))});
  line->call = 0;
  return true;
}

bool LgSimulator::Raise(const QString& number, const QStringList& event) {
  Line* line = Linked(number);
  if (!line) return false;
  peers_.Event(line->peer, event);
  return true;
}

bool LgSimulator::Drop(const QString& number) {
  const auto it = lines_.find(number);
  // Drop needs only a peer, not a login. The peer stays set here, and the peerGone handler clears
  // it when it reports this socket.
  if (it == lines_.end() || !it->second.peer) return false;
  it->second.loggedIn = false;
  peers_.Drop(it->second.peer);
  return true;
}
