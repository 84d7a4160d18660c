/*
 * Turns a field of a CP949 packet into UTF-8 so the provider tests can compare it with Korean
 * strings.
 */
#include "tests/ringhub/sources/providers/providertesting.h"

#include "common/codepage.h"

namespace providertest {

std::string PacketText(const QByteArray& packet, int offset, int length) {
  return cp949::ToUtf8(packet.mid(offset, length).toStdString());
}

}  // namespace providertest
