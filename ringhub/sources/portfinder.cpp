/*
 * Searches the listed serial ports for a caller-ID box. Each tick of timSeek_ closes the port
 * probed before, opens the next one and sends an identity request, and comSeekRxChar checks the
 * first reply for a known model. When the list runs out, a second pass repeats it with long-form
 * requests, and the next run-out ends the search as failed. All progress is reported through
 * SetLabState, which emits stateChanged.
 */
#include "ringhub/sources/portfinder.h"

#include <QCoreApplication>

#include "ringhub/core/callpacket.h"
#include "ringhub/core/devicetexts.h"
#include "ringhub/sources/boxprotocol.h"
#include "ringhub/sources/portnames.h"
#include "ringhub/sources/serialbox.h"

namespace {

constexpr std::size_t kProbeReadLimit = 255;
constexpr std::size_t kModelLength = 7;

// The model name in an identity frame: data positions 6-12, that is frame bytes 9-15 of a
// short frame and 17-23 of a long one; empty for any other frame.
std::string ModelInReply(std::string_view reply) {
  const auto stx = reply.find(kStx);
  if (stx == std::string_view::npos) return {};
  const auto etx = reply.find(kEtx, stx);
  if (etx == std::string_view::npos) return {};
  const std::string_view frame = reply.substr(stx, etx - stx + 1);
  std::string model;
  // Frame sizes other than the two known ones give an empty model; trailing blanks are then
  // trimmed, so a padded name shorter than seven characters fails the length check in
  // comSeekRxChar.
  if (frame.size() == box::kShortFrameSize)
    model = frame.substr(9, kModelLength);
  else if (frame.size() == box::kLongFrameSize)
    model = frame.substr(17, kModelLength);
  while (!model.empty() && model.back() == ' ') model.pop_back();
  return model;
}

}  // namespace

PortFinder::PortFinder(std::vector<std::string> portNames, std::function<void()> closeMainPort,
                       QObject* parent)
    : QObject(parent),
      portNames_(std::move(portNames)),
      closeMainPort_(std::move(closeMainPort)),
      labState_(text::kSeekIdle) {
  ConfigureBoxPort(comSeek_);
  timSeek_.setInterval(kSeekIntervalMs);
  connect(&timSeek_, &QTimer::timeout, this, &PortFinder::timSeekTimer);
  connect(&comSeek_, &QSerialPort::readyRead, this, &PortFinder::comSeekRxChar);
}

PortFinder::~PortFinder() {
  timSeek_.stop();
  // Cut before closing, so that no readyRead handler runs during destruction.
  comSeek_.disconnect(this);
  if (comSeek_.isOpen()) comSeek_.close();
}

void PortFinder::bcmdSeekClick() {
  portFound_ = false;
  // The server's own box port is closed first so that it does not hold a port the search needs to
  // open.
  if (closeMainPort_) closeMainPort_();
  portIndex_ = 0;
  probePass_ = 0;
  foundPort_.clear();
  SetLabState(text::kSeekSearching);
  timSeek_.start();
}

void PortFinder::timSeekTimer() {
  // Each port gets one tick, kSeekIntervalMs, to answer before it is closed.
  CloseSeekPort();
  if (portIndex_ < static_cast<int>(portNames_.size())) {
    const std::string name = portNames_[static_cast<std::size_t>(portIndex_)];
    ++portIndex_;
    probedName_ = name;
    const std::string path = ResolvePortPath(name);
    comSeek_.setPortName(QString::fromStdString(path));
    comSeek_.clearError();
    if (comSeek_.open(QIODevice::ReadWrite)) {
      HoldModemLinesOff(comSeek_);
      comSeekAfterOpen();
      SetLabState(text::SeekChecking(name));
    } else {
      std::string text = text::SeekOpenError(name);
      if (PortAccessDenied(path)) text += "\n" + PortOpenFailureText(path, true, {});
      SetLabState(text);
      portFound_ = false;
    }
  } else if (probePass_ == 0) {
    probePass_ = 1;
    portIndex_ = 0;
    SetLabState(text::kSeekSearchingMemory);
  } else {
    timSeek_.stop();
    probePass_ = -1;
    SetLabState(text::kSeekFailed);
  }
  // A reply that already arrived is handled before the next tick.
  QCoreApplication::processEvents();
}

void PortFinder::comSeekAfterOpen() { SendProbeCommand('P', ""); }

void PortFinder::SendProbeCommand(char letter, std::string_view argument) {
  // The long form is sent in every pass but the first.
  const std::string frame = box::FormatBoxCommand(letter, argument, probePass_ != 0);
  comSeek_.write(frame.data(), static_cast<qint64>(frame.size()));
}

void PortFinder::comSeekRxChar() {
  if (!comSeek_.isOpen()) return;
  const QByteArray reply = comSeek_.read(static_cast<qint64>(kProbeReadLimit));
  // The text of the read ends at its first zero byte.
  std::string_view text(reply.constData(), static_cast<std::size_t>(reply.size()));
  text = text.substr(0, text.find('\0'));
  const std::string model = ModelInReply(text);
  // The model is looked up as a substring of the ";"-separated list, so any seven-character piece
  // of that list matches.
  if (model.size() == kModelLength && knownModels_.find(model) != std::string::npos) {
    timSeek_.stop();
    foundPort_ = probedName_;
    const bool memoryCapable =
        model.find("224") != std::string::npos || model.find("424") != std::string::npos;
    // From here probePass_ records the model's memory capability instead of the search pass.
    probePass_ = memoryCapable ? 1 : 0;
    portFound_ = true;
    SetLabState(text::SeekFound(foundPort_, model));
  }
  // Whatever the first read brought ends the probe of this port.
  CloseSeekPort();
}

void PortFinder::FormClose() {
  timSeek_.stop();
  CloseSeekPort();
}

void PortFinder::CloseSeekPort() {
  if (comSeek_.isOpen()) comSeek_.close();
}

void PortFinder::SetLabState(std::string text) {
  labState_ = std::move(text);
  emit stateChanged();
}
