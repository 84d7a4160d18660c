/*
 * Decides whether the PC is online before an LG U+ login. It reads the kernel's IPv4 and IPv6
 * route tables for interfaces with a default route, then accepts any non-loopback interface that
 * is up, running and has such a route.
 */
#include "ringhub/sources/internetcheck.h"

#include <QFile>
#include <QNetworkInterface>
#include <QSet>

namespace {

// Interfaces that carry a default route.
QSet<QString> DefaultRouteInterfaces() {
  QSet<QString> names;
  QFile v4("/proc/net/route");
  if (v4.open(QIODevice::ReadOnly)) {
    // Only the IPv4 table has a heading line to skip.
    v4.readLine();  // header
    while (!v4.atEnd()) {
      const QList<QByteArray> f = v4.readLine().simplified().split(' ');
      if (f.size() > 2 && f[1] == "00000000") names.insert(QString::fromLatin1(f[0]));
    }
  }
  QFile v6("/proc/net/ipv6_route");
  if (v6.open(QIODevice::ReadOnly)) {
    while (!v6.atEnd()) {
      const QList<QByteArray> f = v6.readLine().simplified().split(' ');
      // The IPv6 default route has a destination of 32 zeros and a prefix length of 00, and field
      // 9 names its device.
      if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo")
        names.insert(QString::fromLatin1(f[9]));
    }
  }
  return names;
}

}  // namespace

bool SystemInternetCheck::IsOnline() const {
  // Turning the check off in the settings skips the route tables entirely.
  if (settings_ && settings_->lg_check_internet == 0) return true;
  const QSet<QString> routed = DefaultRouteInterfaces();
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
      continue;
    if (routed.contains(iface.name())) return true;
  }
  return false;
}
