/*
 * Turns the server's signals into the board's JSON messages and keeps the latest of each kind, so
 * the welcome callback can hand them to a browser that joins. Rings and recorded calls are
 * broadcast at once. State changes are gathered by a zero-interval single-shot timer into one
 * state message, sent only when its text differs from the last. History comes from a reader living
 * on its own thread, whose results are posted back here before they are broadcast. Apply starts or
 * restarts the BoardServer from the settings and creates the reader thread once; Stop only stops
 * serving.
 */
#include "ringhub/board/callboard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ringhub/board/boardhistory.h"
#include "ringhub/core/callpipeline.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/texts.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Two lowercase hex digits per channel, zero-padded: r 255, g 8, b 0 gives "#ff0800".
QString Colour(Rgb rgb) {
  return QStringLiteral("#%1%2%3")
      .arg(rgb.r, 2, 16, QChar('0'))
      .arg(rgb.g, 2, 16, QChar('0'))
      .arg(rgb.b, 2, 16, QChar('0'));
}

// The compact form keeps each message on one line without spaces.
QString Json(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The digits a tel: link dials.
QString Dialable(const std::string& number) {
  QString digits;
  for (const char c : number)
    if ((c >= '0' && c <= '9') || c == '+') digits += QChar(c);
  return digits;
}

}  // namespace

std::string BoardAddress(const std::string& localAddress, int port) {
  const std::string host = localAddress.empty() ? "127.0.0.1" : localAddress;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// The HTTP server logs through the server's WriteLog and uses the server's clock, so sessions and
// the throttle follow the same time as the rest of the program.
CallBoard::CallBoard(RinghubServer& server, const RemovableDriveCheck& removable, QObject* parent)
    : QObject(parent),
      server_(server),
      removable_(removable),
      http_(
          server.ProgramFolder(),
          [&server](std::string_view subject, std::string_view kind, std::string_view detail) {
            server.WriteLog(subject, kind, detail);
          },
          nullptr, &server.clock()) {
  stateDue_.setSingleShot(true);
  stateDue_.setInterval(0);
  connect(&stateDue_, &QTimer::timeout, this, &CallBoard::PushState);
  // Sends state, history, ring and record in that order and skips any not yet produced. A browser
  // joining during a call thus sees the ring, and the record once it exists.
  http_.SetWelcome([this] {
    std::vector<QString> messages;
    for (const QString* message : {&state_, &history_, &ring_, &record_})
      if (!message->isEmpty()) messages.push_back(*message);
    return messages;
  });
  // The dispatch emits the call synchronously; the board's work follows when the dispatch is over.
  // A board that is off hands nothing over: a call then costs the loop no wake-up of its own.
  connect(&server_, &RinghubServer::incomingCall, this,
          [this](const CallPacket& packet, const QDateTime& arrived) {
            if (!http_.IsActive()) return;
            // The packet and arrival time are copied into the queued call, so they outlive the
            // signal's arguments.
            QMetaObject::invokeMethod(
                this, [this, packet, arrived] { OnRing(packet, arrived); }, Qt::QueuedConnection);
          });
  connect(&server_.Recorder(), &CallRecorder::callRecorded, this, &CallBoard::OnRecord);
  // Every change that the state message shows only schedules it; several changes in one pass give
  // one message.
  connect(&server_, &RinghubServer::titleChanged, this, &CallBoard::ScheduleState);
  connect(&server_, &RinghubServer::lgLinesChanged, this, &CallBoard::ScheduleState);
  connect(&server_.Clients(), &ClientServer::rowsChanged, this, &CallBoard::ScheduleState);
  connect(&http_, &BoardServer::browsersChanged, this, &CallBoard::ScheduleState);
  connect(&server_, &RinghubServer::settingsReloaded, this, &CallBoard::Apply);
}

CallBoard::~CallBoard() {
  Stop();
  if (!readerThread_) return;
  readerThread_->quit();
  // A database that does not answer holds the reader; it is left behind rather than waited for.
  if (!readerThread_->wait(3000)) readerThread_->setParent(nullptr);
}

// A port of 0 or below turns the board off. When the board already runs with the same port, allow
// list and browser limit, only the history is refreshed. Otherwise Start restarts the server,
// which drops every browser.
void CallBoard::Apply() {
  const BoardSettings& board = server_.Settings().board;
  if (board.port <= 0) {
    Stop();
    return;
  }
  // The dialog closing reloads the settings; browsers stay connected when nothing of the
  // board changed.
  if (http_.IsActive() && port_ == board.port && applied_.allow == board.allow &&
      applied_.max_browsers == board.max_browsers) {
    RefreshHistory();
    return;
  }
  // An empty allow list means the PC's own networks; otherwise the entries go through
  // AllowList::Lenient.
  const AllowList allow =
      board.allow.empty() ? AllowList::OwnNetworks() : AllowList::Lenient(board.allow);
  std::string error;
  // On failure port_ becomes 0 and applied_ keeps its old value, and the server is inactive, so
  // the next Apply tries again even with unchanged settings.
  if (!http_.Start(board.port, allow, board.max_browsers, &error)) {
    server_.WriteLog(text::kLogBoardPortFailed, "E", std::to_string(board.port) + " : " + error);
    port_ = 0;
    return;
  }
  port_ = board.port;
  applied_ = board;
  server_.WriteLog(text::kLogBoardAddress, "*", BoardAddress(server_.LocalAddress(), port_));
  // The reader is created on the first successful start only. The state and history are then
  // pushed for the browsers that connect.
  StartReader();
  PushState();
  RefreshHistory();
}

// The reader thread and the cached messages stay, so a later Apply resumes with them.
void CallBoard::Stop() {
  http_.Stop();
  port_ = 0;
}

std::string CallBoard::Address() const {
  return port_ > 0 ? BoardAddress(server_.LocalAddress(), port_) : std::string();
}

// The reader runs on readerThread_, so its log lines go to the server and its history results to
// this object through queued calls. A history identical to the last one is not broadcast again.
void CallBoard::StartReader() {
  if (readerThread_) return;
  // Parented to this object, so it is deleted with it unless the destructor has detached it.
  readerThread_ = new QThread(this);
  readerThread_->setObjectName("board-history");
  RinghubServer* server = &server_;
  LogSink log = [server](std::string_view subject, std::string_view kind, std::string_view detail) {
    QMetaObject::invokeMethod(
        server,
        [server, s = std::string(subject), k = std::string(kind), d = std::string(detail)] {
          server->WriteLog(s, k, d);
        },
        Qt::QueuedConnection);
  };
  reader_ = new HistoryReader(server_.ProgramFolder(), removable_, std::move(log),
                              [this](std::string message) {
                                QMetaObject::invokeMethod(
                                    this,
                                    [this, message = QString::fromStdString(message)] {
                                      if (message == history_) return;
                                      history_ = message;
                                      http_.Broadcast(history_);
                                    },
                                    Qt::QueuedConnection);
                              });
  reader_->moveToThread(readerThread_);
  // Its database link and timers are the thread's; they end on it.
  connect(readerThread_, &QThread::finished, reader_, &QObject::deleteLater);
  readerThread_->start();
}

// Nothing happens while the board is off or before the reader exists. Otherwise the date comes
// from the server's clock on this thread and is passed as yyyy-MM-dd to Refresh on the reader's
// thread.
void CallBoard::RefreshHistory() {
  if (!reader_ || !http_.IsActive()) return;
  const std::string today = server_.clock().Now().toString("yyyy-MM-dd").toStdString();
  QMetaObject::invokeMethod(
      reader_, [r = reader_, today] { r->Refresh(today); }, Qt::QueuedConnection);
}

// The previous call's record message is cleared, so a browser joining now gets this ring without
// another call's customer.
void CallBoard::OnRing(const CallPacket& packet, const QDateTime& arrived) {
  if (!http_.IsActive()) return;
  CallRecord record;
  FillRecordFromPacket(record, packet);
  const std::string number = CallerDisplayNumber(packet);
  const QJsonObject ring{{"t", "ring"},
                         {"number", Q(number)},
                         {"dial", Dialable(number)},
                         {"line", QString(QChar(packet.bytes[packet::kLineOffset])).trimmed()},
                         {"channel", Q(record.CALLERCHANNEL)},
                         {"trunk", Q(record.TRUNKNUM)},
                         {"time", arrived.toString("hh:mm:ss")},
                         // Only a recorded call has its customer looked up.
                         {"lookup", server_.Settings().csadmin2save == 1}};
  ring_ = Json(ring);
  record_.clear();
  http_.Broadcast(ring_);
}

// Each recorded call is broadcast and then the history is read again.
void CallBoard::OnRecord(const CallRecord& record) {
  if (!http_.IsActive()) return;
  const QJsonObject found{{"t", "record"},
                          {"number", Q(record.TELNO)},
                          {"name", Q(record.NAME)},
                          {"role", Q(record.NAMEMODE)},
                          {"office", Q(record.OFFICE)}};
  record_ = Json(found);
  http_.Broadcast(record_);
  RefreshHistory();
}

void CallBoard::ScheduleState() {
  if (http_.IsActive() && !stateDue_.isActive()) stateDue_.start();
}

// Lines are indexed from 1 to kLgLineCount. A line is listed when its settings mark it in use or
// it has a state text. The message is broadcast only when its JSON differs from the last one, so a
// scheduled push with no visible change sends nothing.
void CallBoard::PushState() {
  QJsonArray lines;
  const auto& rows = server_.LgLines();
  for (int n = 1; n <= kLgLineCount; ++n) {
    const LgLineRow& row = rows[n];
    if (server_.Settings().lines[n].lg_uplus_use != 1 && row.doc.empty()) continue;
    lines.append(QJsonObject{{"no", n},
                             {"telno", Q(row.telno)},
                             {"state", Q(row.doc)},
                             {"colour", Colour(row.docColour)}});
  }
  QJsonArray clients;
  for (const ConnectionRow& row : server_.Clients().Rows())
    clients.append(
        QJsonObject{{"ip", Q(row.rmIp)}, {"kind", Q(row.rmGubun)}, {"since", Q(row.rmTime)}});
  const QJsonObject state{{"t", "state"},
                          {"device", QJsonObject{{"text", Q(server_.TitleText())},
                                                 {"colour", Colour(server_.TitleColour())}}},
                          {"lines", lines},
                          {"clients", clients},
                          {"browsers", http_.BrowserCount()}};
  const QString message = Json(state);
  if (message == state_) return;
  state_ = message;
  http_.Broadcast(state_);
}
