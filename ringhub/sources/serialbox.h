#pragma once
// The caller-ID box on the serial port `comPort`: opening and closing the port with its title
// texts, the receive path from raw bytes to call packets for the dispatcher, the command
// writer, and the answers to the box's own letters. Settings are read from the server at the
// moment they are used, so a settings reload takes effect without rebuilding this object.

#include <QObject>
#include <QSerialPort>
#include <deque>
#include <string>
#include <string_view>

#include "ringhub/core/callpacket.h"
#include "ringhub/core/servercontext.h"
#include "ringhub/sources/boxprotocol.h"
#include "ringhub/sources/devicetitle.h"

// Same settings on every serial port the server opens towards a box: 19200 8N1, no flow
// control. DTR and RTS are held off where the port supports it (a pseudo-terminal does not,
// which is no reason to refuse the port).
void ConfigureBoxPort(QSerialPort& port);
void HoldModemLinesOff(QSerialPort& port);

class SerialBox final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SerialBox)

 public:
  SerialBox(ServerContext& context, DeviceTitle& title, QObject* parent = nullptr);
  ~SerialBox() override;

  // Closes an open port, then opens `com_port` (model codes 11 and 12 open nothing and only
  // switch to the long command format). After an open the box is asked for its identity.
  // False when the port cannot be opened.
  [[nodiscard]] bool OpenDevicePort();
  // Closes the port if it is open; the title shows the closed port.
  void ClosePort();
  [[nodiscard]] bool IsOpen() const { return comPort_.isOpen(); }

  // Sends one command frame; nothing for model codes 11 and 12 or a closed port. Write errors
  // are not reported: the box protocol has no answer to them.
  void SendBoxCommand(char letter, std::string_view argument);
  // 'P' with an empty argument, for the box models on the serial port.
  void RequestBoxIdentity();
  // The box's letters other than 'I', on the dispatcher's copy of the packet.
  void HandleBoxLetter(const CallPacket& packet);

  // Receive event of the port: acts only for the box models (3, 4, 7).
  void comPortRxChar();
  // Reads what waits in the port, cuts frames and dispatches one packet per frame in order.
  void ReceiveBoxData();

  // Memory records kept; the oldest give way beyond this.
  static constexpr std::size_t kMemoryRecordLimit = 4096;

  // Texts of the memory records the box delivered, newest first; at most kMemoryRecordLimit.
  [[nodiscard]] const std::deque<std::string>& lbCtiMemory() const { return lbCtiMemory_; }
  [[nodiscard]] const box::BoxStatus& CurrentStatus() const { return statusCurrent_; }
  [[nodiscard]] const box::BoxStatus& PreviousStatus() const { return statusPrevious_; }
  [[nodiscard]] const box::ReceiveAccumulator& Accumulator() const { return accumulator_; }

 signals:
  // The open port went away (a USB box unplugged). The port is closed by then.
  void portLost();

 private:
  void comPortAfterOpen();
  void comPortAfterClose();
  void comPortError(QSerialPort::SerialPortError error);
  // Logs why `path` did not open (a missing group membership named as such).
  void ReportOpenFailure(const std::string& path);
  void ParseBoxStatus(const CallPacket& packet);

  ServerContext& context_;
  DeviceTitle& title_;
  QSerialPort comPort_;
  box::ReceiveAccumulator accumulator_;
  std::deque<std::string> lbCtiMemory_;
  box::BoxStatus statusCurrent_;
  box::BoxStatus statusPrevious_;
  std::string lastOpenFailure_;
};
