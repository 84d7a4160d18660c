#include "ringhub/sources/serialbox.h"

#include <unistd.h>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "common/codepage.h"
#include "ringhub/core/devicemodel.h"
#include "ringhub/core/devicetexts.h"
#include "ringhub/core/texts.h"
#include "ringhub/sources/portnames.h"

namespace {

constexpr qint64 kPortBufferSize = 2048;

std::string DataField(const CallPacket& packet) {
  return std::string(packet.data() + packet::kNumberOffset, box::kDataLength);
}

}  // namespace

void ConfigureBoxPort(QSerialPort& port) {
  port.setBaudRate(QSerialPort::Baud19200);
  port.setDataBits(QSerialPort::Data8);
  port.setParity(QSerialPort::NoParity);
  port.setStopBits(QSerialPort::OneStop);
  port.setFlowControl(QSerialPort::NoFlowControl);
  port.setReadBufferSize(kPortBufferSize);
}

void HoldModemLinesOff(QSerialPort& port) {
  port.setDataTerminalReady(false);
  port.setRequestToSend(false);
  port.clearError();
}

SerialBox::SerialBox(ServerContext& context, DeviceTitle& title, QObject* parent)
    : QObject(parent), context_(context), title_(title) {
  ConfigureBoxPort(comPort_);
  connect(&comPort_, &QSerialPort::readyRead, this, &SerialBox::comPortRxChar);
  connect(&comPort_, &QSerialPort::errorOccurred, this, &SerialBox::comPortError);
}

SerialBox::~SerialBox() {
  // No title and no error handling for a server that may be half torn down.
  comPort_.disconnect(this);
  if (comPort_.isOpen()) comPort_.close();
}

bool SerialBox::OpenDevicePort() {
  ClosePort();
  CtiSettings& settings = context_.Settings();
  if (DeviceSourceOf(settings.device_offset) == DeviceSource::MultiLine) {
    settings.cti_is_memory = 1;
    return true;
  }
  const std::string path = ResolvePortPath(settings.com_port);
  comPort_.setPortName(QString::fromStdString(path));
  comPort_.clearError();
  if (!comPort_.open(QIODevice::ReadWrite)) {
    ReportOpenFailure(path);
    return false;
  }
  lastOpenFailure_.clear();
  HoldModemLinesOff(comPort_);
  comPortAfterOpen();
  RequestBoxIdentity();
  return true;
}

void SerialBox::ReportOpenFailure(const std::string& path) {
  // The countdown tries again every few seconds: one line for each new cause, not one a try.
  const std::string text =
      PortOpenFailureText(path, PortAccessDenied(path), comPort_.errorString().toStdString());
  if (text == lastOpenFailure_) return;
  lastOpenFailure_ = text;
  context_.WriteLog(text::kLogPortOpenFailed, "E", text);
}

void SerialBox::ClosePort() {
  if (!comPort_.isOpen()) return;
  comPort_.close();
  comPortAfterClose();
}

void SerialBox::comPortAfterOpen() {
  title_.Show(text::kTitlePortOpen, colours::kGreen);
  title_.ClearStatus();
}

void SerialBox::comPortAfterClose() {
  title_.Show(text::kPortClosed, colours::kSilver);
  title_.ClearStatus();
}

void SerialBox::comPortError(QSerialPort::SerialPortError error) {
  // Only a vanished device ends the port; other errors (DTR on a pseudo-terminal, a failed
  // write) leave it usable.
  if (error != QSerialPort::ResourceError) return;
  // Closing inside the port's own notification is unsafe; close once the event loop is back.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!comPort_.isOpen()) return;
        ClosePort();
        emit portLost();
      },
      Qt::QueuedConnection);
}

void SerialBox::SendBoxCommand(char letter, std::string_view argument) {
  const CtiSettings& settings = context_.Settings();
  if (DeviceSourceOf(settings.device_offset) == DeviceSource::MultiLine || !comPort_.isOpen())
    return;
  const std::string frame =
      box::FormatBoxCommand(letter, cp949::FromUtf8(argument), settings.cti_is_memory == 1);
  std::size_t written = 0;
  // With nothing queued in the port object, the frame goes straight to the line: one system
  // call instead of a round of the event loop per acknowledgement. Whatever the line does not
  // take at once is queued behind, in order.
  if (comPort_.bytesToWrite() == 0 && comPort_.handle() >= 0) {
    ssize_t n;
    do {
      n = ::write(comPort_.handle(), frame.data(), frame.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) written = static_cast<std::size_t>(n);
  }
  if (written < frame.size())
    comPort_.write(frame.data() + written, static_cast<qint64>(frame.size() - written));
}

void SerialBox::RequestBoxIdentity() {
  if (DeviceSourceOf(context_.Settings().device_offset) == DeviceSource::SerialBox)
    SendBoxCommand('P', "");
}

void SerialBox::comPortRxChar() {
  if (DeviceSourceOf(context_.Settings().device_offset) == DeviceSource::SerialBox)
    ReceiveBoxData();
}

void SerialBox::ReceiveBoxData() {
  // One pass per read of at most what the accumulator takes; what stays in the port is read by
  // the next pass rather than waiting for more bytes to arrive.
  do {
    std::array<char, box::kAccumulatorLimit> bytes;
    const std::size_t room = std::min(accumulator_.PrepareRead(), bytes.size());
    const qint64 n = comPort_.read(bytes.data(), static_cast<qint64>(room));
    if (n > 0) accumulator_.Append(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
    while (const auto frame = accumulator_.NextFrame()) {
      const QDateTime now = context_.clock().Now();
      const CallPacket packet = box::PacketFromFrame(*frame, now);
      context_.DispatchCallPacket(packet, now);
    }
  } while (comPort_.isOpen() && comPort_.bytesAvailable() > 0);
}

void SerialBox::HandleBoxLetter(const CallPacket& packet) {
  CtiSettings& settings = context_.Settings();
  switch (packet.Letter()) {
    case 'P': {
      // A 'P' in the middle of the configuration (the box reset) simply configures it again.
      settings.cti_device_in_model = cp949::ToUtf8(DataField(packet));
      if (DeviceSourceOf(settings.device_offset) != DeviceSource::SerialBox) break;
      char dial[32];
      std::snprintf(dial, sizeof dial, "%02d%02d", settings.dial_ontime, settings.dial_offtime);
      SendBoxCommand('H', "0");
      SendBoxCommand('T', "0");
      SendBoxCommand('C', "0");
      SendBoxCommand('t', dial);
      SendBoxCommand('m', "");
      break;
    }
    case 'T':
      SendBoxCommand('G', std::to_string(settings.dtmf_gain));
      break;
    case 'C':
      SendBoxCommand('T', "0");
      break;
    case 'M':
      SendBoxCommand('C', "0");
      break;
    case 'm': {
      SendBoxCommand('I', "");
      const std::string_view text(packet.data(), packet::kNulOffset);
      lbCtiMemory_.push_front(cp949::ToUtf8(text.substr(0, text.find('\0'))));
      // Nothing reads them back; a box that keeps delivering must not grow memory for ever.
      if (lbCtiMemory_.size() > kMemoryRecordLimit) lbCtiMemory_.pop_back();
      break;
    }
    case 'Z':
      ParseBoxStatus(packet);
      break;
    default:
      break;
  }
}

void SerialBox::ParseBoxStatus(const CallPacket& packet) {
  statusPrevious_ = statusCurrent_;
  statusCurrent_ = box::DecodeBoxStatus(DataField(packet));
}
