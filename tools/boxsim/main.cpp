// boxsim: plays a caller-ID box on a new pseudo-terminal (or on --port PATH). The first line
// on stdout is the port to give the server (com_port); after the box was unplugged and comes
// back, the new port is printed on a line of its own. Everything else goes to stderr.
//
// Commands on stdin, one per line:
//   ring [NUMBER]        incoming call (next number of --numbers when none is given)
//   mem NUMBER [MMDDHHNN] queue a memory record (sent once the server asked with 'm')
//   status DATA          status report 'Z' with up to 18 characters of data
//   T | C | M            the box's own requests
//   P                    identity as after a reset
//   vanish [SEC]         unplug the box for SEC seconds (default --vanish-for)
//   quit

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "tools/boxsim/boxsimulator.h"
#include "tools/boxsim/pseudoterminal.h"

namespace {

std::string Readable(std::string_view frame) {
  std::string out;
  for (const char c : frame) {
    if (c == 0x02) out += "<STX>";
    else if (c == 0x03) out += "<ETX>";
    else out += c;
  }
  return out;
}

void Log(const std::string& text) { std::cerr << "boxsim: " << text << std::endl; }

class BoxSimApp final : public QObject {
 public:
  BoxSimApp(BoxSimOptions options, QString port, QStringList numbers, int vanishForSec)
      : sim_(std::move(options)),
        port_(std::move(port)),
        numbers_(std::move(numbers)),
        vanishForSec_(vanishForSec) {
    connect(&sim_, &BoxSimulator::commandReceived, this,
            [](const QString& frame) { Log("<- " + Readable(frame.toLatin1().toStdString())); });
    connect(&sim_, &BoxSimulator::lineLost, this, [] { Log("line lost"); });
  }

  bool Plug() {
    const bool ok = port_.isEmpty() ? line_.OpenPseudoTerminal() : line_.OpenDevice(port_.toStdString());
    if (!ok) {
      Log(line_.Error());
      return false;
    }
    sim_.Attach(line_.Fd());
    std::cout << line_.PortPath() << std::endl;
    return true;
  }

  void Unplug(int seconds) {
    if (!line_.IsOpen()) return;
    Log("unplugged for " + std::to_string(seconds) + " s");
    sim_.Detach();
    line_.Close();
    QTimer::singleShot(seconds * 1000, this, [this] {
      if (!Plug()) QCoreApplication::exit(1);
    });
  }

  void Ring(const QString& number) {
    QString n = number;
    if (n.isEmpty() && !numbers_.isEmpty()) n = numbers_[next_++ % numbers_.size()];
    Log("-> I " + n.toStdString());
    sim_.Ring(n.toStdString());
  }

  void Command(const QString& text) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    const QString verb = words[0];
    const QString arg = words.size() > 1 ? words[1] : QString();
    if (verb == "ring") {
      Ring(arg);
    } else if (verb == "mem" && !arg.isEmpty()) {
      const QString time = words.size() > 2 ? words[2] : QStringLiteral("01010000");
      sim_.QueueMemoryRecord(arg.toStdString(), time.toStdString());
      Log("memory record queued: " + arg.toStdString());
    } else if (verb == "status") {
      sim_.SendStatus(text.mid(text.indexOf(u' ') + 1).toStdString());
    } else if (verb == "T" || verb == "C" || verb == "M") {
      sim_.SendRequest(verb.toLatin1()[0]);
    } else if (verb == "P") {
      sim_.SendIdentity();
    } else if (verb == "vanish") {
      Unplug(arg.isEmpty() ? vanishForSec_ : arg.toInt());
    } else if (verb == "quit") {
      QCoreApplication::quit();
    } else {
      Log("unknown command: " + text.toStdString());
    }
  }

 private:
  BoxSimulator sim_;
  BoxLine line_;
  QString port_;
  QStringList numbers_;
  int vanishForSec_;
  int next_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("boxsim");

  QCommandLineParser parser;
  parser.setApplicationDescription("Simulated caller-ID box on a pseudo-terminal.");
  parser.addHelpOption();
  const QCommandLineOption model("model", "Model name, 7 characters (default CTI-131).", "NAME",
                                 "CTI-131");
  const QCommandLineOption longOnly("long-only", "Answer only long identity requests.");
  const QCommandLineOption port("port", "Use this serial device instead of a new pseudo-terminal.",
                                "PATH");
  const QCommandLineOption line("line", "Line character of the frames (default 1).", "CHAR", "1");
  const QCommandLineOption ringEvery("ring-every", "Ring every SEC seconds.", "SEC", "0");
  const QCommandLineOption numbers("numbers", "Caller numbers, comma separated.", "LIST",
                                   "0212345678,01012345678,0315551234");
  const QCommandLineOption memory("memory", "Memory records to deliver, comma separated numbers.",
                                  "LIST");
  const QCommandLineOption misbehave("misbehave", "split,noise,noetx,vanish", "LIST");
  const QCommandLineOption vanishAfter("vanish-after", "With vanish: unplug after SEC s.", "SEC", "15");
  const QCommandLineOption vanishFor("vanish-for", "Stay unplugged SEC s.", "SEC", "5");
  parser.addOptions({model, longOnly, port, line, ringEvery, numbers, memory, misbehave,
                     vanishAfter, vanishFor});
  parser.process(app);

  BoxSimOptions options;
  options.model = parser.value(model).toStdString();
  options.longOnly = parser.isSet(longOnly);
  options.line = parser.value(line).isEmpty() ? '1' : parser.value(line).toLatin1()[0];
  bool vanish = false;
  for (const QString& m : parser.value(misbehave).split(u',', Qt::SkipEmptyParts)) {
    if (m == "split") options.misbehave.insert(Misbehaviour::Split);
    else if (m == "noise") options.misbehave.insert(Misbehaviour::Noise);
    else if (m == "noetx") options.misbehave.insert(Misbehaviour::NoEtx);
    else if (m == "vanish") vanish = true;
    else {
      std::cerr << "boxsim: unknown misbehaviour " << m.toStdString() << std::endl;
      return 2;
    }
  }

  BoxSimApp sim(options, parser.value(port), parser.value(numbers).split(u',', Qt::SkipEmptyParts),
                parser.value(vanishFor).toInt());
  if (!sim.Plug()) return 1;

  // Memory records wait in the box until the server asks for them.
  for (const QString& n : parser.value(memory).split(u',', Qt::SkipEmptyParts))
    sim.Command("mem " + n);

  QTimer ringer;
  if (const int every = parser.value(ringEvery).toInt(); every > 0) {
    QObject::connect(&ringer, &QTimer::timeout, &sim, [&sim] { sim.Ring({}); });
    ringer.start(every * 1000);
  }
  QTimer vanisher;
  if (vanish) {
    QObject::connect(&vanisher, &QTimer::timeout, &sim,
                     [&] { sim.Unplug(parser.value(vanishFor).toInt()); });
    vanisher.start(parser.value(vanishAfter).toInt() * 1000);
  }

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string buffered;
  QObject::connect(&input, &QSocketNotifier::activated, &sim, [&] {
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input.setEnabled(false);  // stdin closed: keep running on the timers
      return;
    }
    buffered.append(buf, static_cast<std::size_t>(n));
    for (auto nl = buffered.find('\n'); nl != std::string::npos; nl = buffered.find('\n')) {
      sim.Command(QString::fromStdString(buffered.substr(0, nl)).trimmed());
      buffered.erase(0, nl + 1);
    }
  });
  return app.exec();
}
