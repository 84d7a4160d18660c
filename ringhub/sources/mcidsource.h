#pragma once
// The multi-line caller-ID unit (device models 11 and 12): its caller-ID messages become
// incoming-call packets; ring and device-change events are logged. The handlers do not look
// at the model code: whatever the control reports is processed.
//
// A message, as CP949 bytes: port character ("0" first line), kind ("0" caller ID, others
// ignored), parameter type (0x02 when a number follows), the number's length as a byte, the
// number's digits.

#include <QObject>
#include <QString>
#include <optional>
#include <string_view>

#include "ringhub/core/callpacket.h"
#include "ringhub/core/servercontext.h"
#include "ringhub/sources/mcidcontrol.h"

// The packet of a caller-ID message, or nothing for a message of another kind.
[[nodiscard]] std::optional<CallPacket> McidCallPacket(std::string_view message,
                                                       const QDateTime& now);

class McidSource final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(McidSource)

 public:
  McidSource(ServerContext& context, McidControl& control, QObject* parent = nullptr);

  void mcidPortCidMsgRx(const QString& cidMsg, short blockNum);
  void mcidPortRingEvent(const QString& cidMsg, short blockNum);
  void mcidPortDeviceChange();

 private:
  ServerContext& context_;
};
