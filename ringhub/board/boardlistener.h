#pragma once
// The board's listening socket: a connection from an address outside the allow-list is closed
// before a byte of it is read, and logged with its address.

#include <QTcpServer>
#include <functional>
#include <string>

#include "ringhub/core/allowlist.h"

class BoardListener final : public QTcpServer {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BoardListener)

 public:
  // What one connection may send in all (requests, and on the feed the page's answers to pings
  // for the thirty days of a session, a few bytes each).
  static constexpr qint64 kMaxRequestBytes = 4 * 1024 * 1024;
  using RefusedHandler = std::function<void(const std::string& address)>;

  BoardListener(AllowList allow, RefusedHandler refused, QObject* parent = nullptr)
      : QTcpServer(parent), allow_(std::move(allow)), refused_(std::move(refused)) {}

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  AllowList allow_;
  RefusedHandler refused_;
};
