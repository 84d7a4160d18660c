#pragma once
// The call board: what the server knows, pushed live to browsers on the office's phones and
// PCs (boardserver.h serves it). It follows the server's signals and turns them into the
// page's messages:
//   {"t":"state"}   the device's state, the LG U+ lines, the client PCs, the browsers
//   {"t":"ring"}    an incoming call as it rings: number, line, channel, time
//   {"t":"record"}  the same call once the customer lookup is through: name, role, office
//   {"t":"history"} today's calls and the missed ones, from the CTI table
// A new browser gets the latest of each. The board is off while section BOARD's port is 0.

#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>
#include <string>

#include "ringhub/board/boardserver.h"
#include "ringhub/core/ctisettings.h"

class RinghubServer;
class RemovableDriveCheck;
class HistoryReader;
struct CallPacket;
struct CallRecord;

class CallBoard final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CallBoard)

 public:
  CallBoard(RinghubServer& server, const RemovableDriveCheck& removable, QObject* parent = nullptr);
  ~CallBoard() override;

  // Starts, restarts or stops the board as the server's settings say now.
  void Apply();
  // Stops serving (the settings stay as they are).
  void Stop();

  [[nodiscard]] BoardServer& Server() { return http_; }
  // "http://ADDRESS:PORT/" while the board runs, else empty.
  [[nodiscard]] std::string Address() const;

 private:
  void OnRing(const CallPacket& packet, const QDateTime& arrived);
  void OnRecord(const CallRecord& record);
  void ScheduleState();
  void PushState();
  void RefreshHistory();
  void StartReader();

  RinghubServer& server_;
  const RemovableDriveCheck& removable_;
  BoardServer http_;
  QTimer stateDue_;  // gathers the changes of one turn of the event loop into one message
  QString state_, ring_, record_, history_;
  QThread* readerThread_ = nullptr;
  HistoryReader* reader_ = nullptr;
  int port_ = 0;
  BoardSettings applied_;  // what the running board was started with
};

// The board's address for a port: this PC's address as the status bar shows it.
[[nodiscard]] std::string BoardAddress(const std::string& localAddress, int port);
