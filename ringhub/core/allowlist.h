#pragma once
// Who may connect to a port: a comma-separated list of addresses and networks
// ("192.168.0.0/24, 10.1.2.3, ::1"). IPv4 peers that reach a dual-stack listener as
// ::ffff:a.b.c.d are matched in their IPv4 form, so one list serves both kinds of listener.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <string>
#include <string_view>

class AllowList final {
 public:
  // An empty list lets everyone in.
  AllowList() = default;

  // Reads `text`; false with a Korean message naming the first entry that is neither an
  // address nor a network (the list is then left empty). Blank entries are skipped.
  [[nodiscard]] static bool Parse(std::string_view text, AllowList& list,
                                  std::string* error = nullptr);
  // The entries of `text` that parse; for a value read from a file that someone may have
  // mistyped: a bad entry lets nobody extra in.
  [[nodiscard]] static AllowList Lenient(std::string_view text);
  // This PC's own networks (the subnets of its interfaces) and loopback.
  [[nodiscard]] static AllowList OwnNetworks();

  [[nodiscard]] bool IsEmpty() const { return subnets_.isEmpty(); }
  // Everyone when empty.
  [[nodiscard]] bool Allows(const QHostAddress& address) const;
  [[nodiscard]] bool Allows(std::string_view address) const;
  // The entries, "a.b.c.d/n" each, comma separated.
  [[nodiscard]] std::string Text() const;

 private:
  QList<QPair<QHostAddress, int>> subnets_;
};
