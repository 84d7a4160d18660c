/*
 * Turns comma-separated address and network text into a list of (address, prefix length) pairs and
 * tests peers against it. Parse and Lenient both use ParseEntry, which refuses IPv4 short forms
 * and turns a single address into a network of just itself. OwnNetworks instead builds the list
 * from loopback and the interfaces that are up. Single-address entries, interface addresses and
 * each tested peer pass through Plain, so a mapped IPv6 peer and a plain IPv4 entry compare in one
 * family. An empty list allows every peer.
 */
#include "ringhub/core/allowlist.h"

#include <QNetworkInterface>
#include <QString>
#include <QStringList>

#include "ringhub/core/texts.h"

namespace {

// ::ffff:a.b.c.d as a.b.c.d, so that IPv4 entries match peers of a dual-stack listener.
QHostAddress Plain(const QHostAddress& address) {
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol) return QHostAddress(v4);
  QHostAddress plain = address;
  plain.setScopeId({});
  return plain;
}

// The system's parser also takes short forms ("10.1.2" is 10.1.0.2): a list someone typed
// means what it shows, so IPv4 entries are written out in four parts.
bool FourPartsOrIpv6(const QString& entry) {
  const QString address = entry.section('/', 0, 0);
  return address.contains(':') || address.count('.') == 3;
}

bool ParseEntry(const QString& entry, QPair<QHostAddress, int>& subnet) {
  if (!FourPartsOrIpv6(entry)) return false;
  if (entry.contains('/')) {
    subnet = QHostAddress::parseSubnet(entry);
    return !subnet.first.isNull() && subnet.second >= 0;
  }
  QHostAddress address;
  if (!address.setAddress(entry)) return false;
  address = Plain(address);
  subnet = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
  return true;
}

}  // namespace

bool AllowList::Parse(std::string_view text, AllowList& list, std::string* error) {
  // The output is cleared first, so any failure leaves `list` empty; entries collect in `parsed`
  // and are moved in only after all of them parsed.
  list = AllowList();
  AllowList parsed;
  const QStringList entries =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(',');
  for (const QString& raw : entries) {
    const QString entry = raw.trimmed();
    // Pieces left blank by "a,,b" or a trailing comma are skipped, so an empty text yields an
    // empty list.
    if (entry.isEmpty()) continue;
    QPair<QHostAddress, int> subnet;
    if (!ParseEntry(entry, subnet)) {
      if (error) *error = text::NotAnAddress(entry.toStdString());
      return false;
    }
    parsed.subnets_.append(subnet);
  }
  list = std::move(parsed);
  return true;
}

AllowList AllowList::Lenient(std::string_view text) {
  AllowList list;
  const QStringList entries =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(',');
  for (const QString& raw : entries) {
    QPair<QHostAddress, int> subnet;
    // Entries that ParseEntry refuses, blank ones included, are left out, and the rest keep their
    // order.
    if (ParseEntry(raw.trimmed(), subnet)) list.subnets_.append(subnet);
  }
  return list;
}

AllowList AllowList::OwnNetworks() {
  AllowList list;
  list.subnets_.append({QHostAddress(QHostAddress::LocalHost), 8});
  list.subnets_.append({QHostAddress(QHostAddress::LocalHostIPv6), 128});
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!(interface.flags() & QNetworkInterface::IsUp)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress ip = Plain(entry.ip());
      if (ip.isNull() || ip.isLoopback()) continue;
      const int prefix = entry.prefixLength();
      // A prefix of -1 means the width is unknown; such an address is left out rather than given a
      // guessed network.
      if (prefix < 0) continue;
      list.subnets_.append({ip, prefix});
    }
  }
  return list;
}

bool AllowList::Allows(const QHostAddress& address) const {
  if (subnets_.isEmpty()) return true;
  const QHostAddress plain = Plain(address);
  for (const auto& subnet : subnets_)
    if (plain.isInSubnet(subnet)) return true;
  return false;
}

bool AllowList::Allows(std::string_view address) const {
  // The empty case returns before parsing. Otherwise text that is not an address becomes a null
  // QHostAddress, which lies in none of the subnets.
  if (subnets_.isEmpty()) return true;
  return Allows(
      QHostAddress(QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size()))));
}

std::string AllowList::Text() const {
  QStringList parts;
  for (const auto& [address, prefix] : subnets_)
    parts << address.toString() + '/' + QString::number(prefix);
  return parts.join(", ").toStdString();
}
