#pragma once
// The link of a replacement control to its provider or unit: one TCP connection speaking the
// line protocol of docs/provider-links.md. A line is words separated by single blanks, each
// word the percent-encoding of UTF-8 text. The control sends requests and waits for the one
// reply each gets ("OK ..." or "ERR ..."); the peer sends events ("EV NAME ...") at any time.
// Events that arrive while a request waits for its reply are delivered after the request has
// returned, from the event loop, so a control's caller never sees an event inside an operation.

#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>

namespace wire {

// One line of the protocol for `words`, with its line end.
[[nodiscard]] QByteArray EncodeLine(const QStringList& words);
// The words of one line (line end already removed).
[[nodiscard]] QStringList DecodeLine(const QByteArray& line);

// "host:port" split; false when it is not of that form.
bool ParseAddress(const QString& address, QString* host, quint16* port);

}  // namespace wire

class LoopbackLink final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LoopbackLink)

 public:
  // How long a connect or a reply is waited for.
  static constexpr int kWaitMs = 5000;

  // `address` gives "host:port" of the peer; it is asked at every connect, so a change of
  // the settings takes effect at the next connect.
  explicit LoopbackLink(std::function<QString()> address, QObject* parent = nullptr);
  // Closes the connection without raising linkDown: whoever listens may be going too.
  ~LoopbackLink() override;

  [[nodiscard]] bool IsConnected() const;
  // Connects when not connected, waiting at most kWaitMs. False with the reason otherwise.
  bool EnsureConnected(QString* error = nullptr);
  // Starts a connect without waiting; `linkUp` or `linkDown` tells the outcome.
  void ConnectInBackground();
  // Closes the link; no `linkDown` is raised for it.
  void Close();

  // Sends a request and waits for its reply: the words after "OK", or nullopt with the reason
  // (no link, no reply in time, an "ERR" reply).
  std::optional<QStringList> Request(const QStringList& words, QString* error = nullptr);

 signals:
  // The words after "EV".
  void event(const QStringList& words);
  void linkUp();
  // The peer went away or the link broke (not raised by Close()).
  void linkDown();

 private:
  void ReadLines();
  void FlushEvents();

  std::function<QString()> address_;
  QTcpSocket socket_;
  std::deque<QStringList> replies_;
  std::deque<QStringList> pending_;
  bool inRequest_ = false;
  bool closing_ = false;
};
