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

#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "common/commandline.h"
#include "tools/boxsim/boxsimulator.h"
#include "tools/boxsim/pseudoterminal.h"

namespace {

// Replaces bytes 0x02 and 0x03 with visible markers so logged frames show their delimiters, and
// copies every other byte, e.g. "\x02AB\x03" logs as "<STX>AB<ETX>".
std::string Readable(std::string_view frame) {
  std::string out;
  for (const char c : frame) {
    if (c == 0x02)
      out += "<STX>";
    else if (c == 0x03)
      out += "<ETX>";
    else
      out += c;
  }
  return out;
}

// Goes to stderr because stdout carries only port paths. std::endl flushes, so each line shows at
// once.
void Log(const std::string& text) { std::cerr << "boxsim: " << text << std::endl; }

// Joins one BoxSimulator to one BoxLine, re-plugs the line after a vanish, and turns stdin command
// lines into simulator calls.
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

  // Uses a new pseudo-terminal when no --port was given, else the named device. On success it
  // attaches the simulator to the descriptor and prints the port path on stdout. It runs at start
  // and after every vanish, so each re-plug prints a new line. On failure it logs the line's error
  // and returns false.
  bool Plug() {
    const bool ok =
        port_.isEmpty() ? line_.OpenPseudoTerminal() : line_.OpenDevice(port_.toStdString());
    if (!ok) {
      Log(line_.Error());
      return false;
    }
    sim_.Attach(line_.Fd());
    std::cout << line_.PortPath() << std::endl;
    return true;
  }

  // Returns at once when the line is already closed, so a second vanish during the pause schedules
  // no second re-plug. The simulator is detached before the descriptor it uses is closed.
  void Unplug(int seconds) {
    if (!line_.IsOpen()) return;
    Log("unplugged for " + std::to_string(seconds) + " s");
    sim_.Detach();
    line_.Close();
    // With 0 seconds, the line is re-plugged on the next turn of the event loop. If re-opening
    // fails, the whole program exits with 1.
    QTimer::singleShot(seconds * 1000, this, [this] {
      if (!Plug()) QCoreApplication::exit(1);
    });
  }

  // An empty number takes the next entry of numbers_ in turn. With three numbers, successive rings
  // use indices 0, 1, 2, 0. With no numbers at all, it rings with an empty number.
  void Ring(const QString& number) {
    QString n = number;
    if (n.isEmpty() && !numbers_.isEmpty()) n = numbers_[next_++ % numbers_.size()];
    Log("-> I " + n.toStdString());
    sim_.Ring(n.toStdString());
  }

  // Splits on spaces and ignores repeated ones. Words after the ones a verb uses are ignored, and
  // verbs are case-sensitive.
  void Command(const QString& text) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    const QString verb = words[0];
    const QString arg = words.size() > 1 ? words[1] : QString();
    if (verb == "ring") {
      Ring(arg);
    } else if (verb == "mem" && !arg.isEmpty()) {
      // Without a time, the record gets "01010000" in MMDDHHNN form.
      const QString time = words.size() > 2 ? words[2] : QStringLiteral("01010000");
      sim_.QueueMemoryRecord(arg.toStdString(), time.toStdString());
      Log("memory record queued: " + arg.toStdString());
    } else if (verb == "status") {
      // Takes everything after the first space rather than words[1], so the status data may itself
      // contain spaces.
      sim_.SendStatus(text.mid(text.indexOf(u' ') + 1).toStdString());
    } else if (verb == "T" || verb == "C" || verb == "M") {
      sim_.SendRequest(verb.toLatin1()[0]);
    } else if (verb == "P") {
      sim_.SendIdentity();
    } else if (verb == "vanish") {
      // toInt yields 0 for a non-number, so "vanish x" unplugs for 0 seconds.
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
  // Counts rings without a number. Its remainder by the list size picks the next number.
  int next_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  cli::Reading line(cli::Parser(
      "boxsim",
      {"[--model NAME] [--long-only] [--port PATH] [--line CHAR] [--ring-every SEC] [--numbers "
       "LIST]",
       " [--memory LIST] [--misbehave LIST] [--vanish-after SEC] [--vanish-for SEC]"},
      "Simulated caller-ID box on a pseudo-terminal. The first line on standard output is the\n"
      "port to give the server; commands on standard input (ring [NUMBER], mem NUMBER [MMDDHHNN],\n"
      "status DATA, T, C, M, P, vanish [SEC], quit).",
      {
          {"model", "NAME", "Model name, 7 characters (default CTI-131)."},
          {"long-only", "", "Answer only long identity requests."},
          {"port", "PATH", "Use this serial device instead of a new pseudo-terminal."},
          {"line", "CHAR", "Line character of the frames (default 1)."},
          {"ring-every", "SEC", "Ring every SEC seconds."},
          {"numbers", "LIST", "Caller numbers, comma separated."},
          {"memory", "LIST", "Memory records to deliver, comma separated numbers."},
          {"misbehave", "LIST", "split,noise,noetx,vanish"},
          {"vanish-after", "SEC", "With vanish: unplug after SEC s (default 15)."},
          {"vanish-for", "SEC", "Stay unplugged SEC s (default 5)."},
      }));
  if (!line.Parse(argc, argv)) return line.Exit();
  constexpr long long kDay = 86400;
  // Each Number call takes a default, a minimum and a maximum. A ring interval of 0 turns the
  // ringer off.
  const long long ringEvery =
      line.Number("ring-every", 0, 0, kDay, "seconds from 0 (never) to 86400");
  const long long vanishAfter = line.Number("vanish-after", 15, 1, kDay, "seconds from 1 to 86400");
  const long long vanishFor = line.Number("vanish-for", 5, 0, kDay, "seconds from 0 to 86400");
  // Range errors from the three Number calls are checked together here, before Qt is set up.
  if (!line.Valid()) return line.Exit();
  const cli::Given& given = line.Options();

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("boxsim");

  BoxSimOptions options;
  options.model = given.Value("model", "CTI-131");
  options.longOnly = given.Has("long-only");
  const std::string lineChar = given.Value("line", "1");
  // Only the first character of --line is used, and an empty value falls back to '1'.
  options.line = lineChar.empty() ? '1' : lineChar[0];
  bool vanish = false;
  // "vanish" is not a simulator misbehaviour: it only starts the vanisher timer below. Any unknown
  // name ends the program.
  for (const QString& m :
       QString::fromStdString(given.Value("misbehave")).split(u',', Qt::SkipEmptyParts)) {
    if (m == "split")
      options.misbehave.insert(Misbehaviour::Split);
    else if (m == "noise")
      options.misbehave.insert(Misbehaviour::Noise);
    else if (m == "noetx")
      options.misbehave.insert(Misbehaviour::NoEtx);
    else if (m == "vanish")
      vanish = true;
    else {
      line.Refuse("--misbehave: unknown misbehaviour '" + m.toStdString() + "'");
      return line.Exit();
    }
  }

  BoxSimApp sim(options, QString::fromStdString(given.Value("port")),
                QString::fromStdString(given.Value("numbers", "0212345678,01012345678,0315551234"))
                    .split(u',', Qt::SkipEmptyParts),
                static_cast<int>(vanishFor));
  // The port must be open before memory records are queued and the timers start. The failure
  // itself was already logged by Plug.
  if (!sim.Plug()) return 1;

  // Memory records wait in the box until the server asks for them.
  for (const QString& n :
       QString::fromStdString(given.Value("memory")).split(u',', Qt::SkipEmptyParts))
    sim.Command("mem " + n);

  QTimer ringer;
  // The largest interval, 86400 s, gives 86,400,000 ms, which still fits in an int.
  if (const int every = static_cast<int>(ringEvery); every > 0) {
    QObject::connect(&ringer, &QTimer::timeout, &sim, [&sim] { sim.Ring({}); });
    ringer.start(every * 1000);
  }
  // The timer repeats, counting from its start, not from the last re-plug. A tick that comes while
  // the box is still unplugged does nothing, because Unplug checks IsOpen.
  QTimer vanisher;
  if (vanish) {
    QObject::connect(&vanisher, &QTimer::timeout, &sim,
                     [&] { sim.Unplug(static_cast<int>(vanishFor)); });
    vanisher.start(static_cast<int>(vanishAfter) * 1000);
  }

  // Reading stdin through the event loop lets commands interleave with the timers and the serial
  // traffic without blocking.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string buffered;
  QObject::connect(&input, &QSocketNotifier::activated, &sim, [&] {
    char buf[512];
    // A read may end in the middle of a line, so bytes collect in buffered until a newline
    // arrives.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input.setEnabled(false);  // stdin closed: keep running on the timers
      return;
    }
    buffered.append(buf, static_cast<std::size_t>(n));
    // Runs every complete line in the buffer. Text after the last newline waits for more input.
    for (auto nl = buffered.find('\n'); nl != std::string::npos; nl = buffered.find('\n')) {
      // trimmed also removes a trailing carriage return, so CRLF input gives the same verbs.
      sim.Command(QString::fromStdString(buffered.substr(0, nl)).trimmed());
      buffered.erase(0, nl + 1);
    }
  });
  return app.exec();
}
