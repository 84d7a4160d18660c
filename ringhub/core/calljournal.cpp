/*
 * Keeps calls on disk until their records are committed, and hands out record keys. Submit takes a
 * key and queues the call in submitted_. The writer thread started by Open appends each batch with
 * one write and one sync, then moves it into pending_, where Front, Pending, Remove and Rekey work
 * on it. keyMutex_ guards the counter, queueMutex_ the submitted queue and totals, and fileMutex_
 * the descriptor and pending_. Where two are held, fileMutex_ is taken first, and the writer
 * releases queueMutex_ before taking fileMutex_.
 */
#include "ringhub/core/calljournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/clock.h"
#include "common/durablefile.h"

namespace {

// The counter of a key "yymmdd:hhnnss:nnnnnn"; -1 when it has none.
int KeyCounter(const std::string& key) {
  // Reads the digits after the last colon and stops above 1000000 so a long run cannot overflow:
  // "250101:093000:0042" gives 42, while "x:" and "abc" give -1.
  const auto colon = key.rfind(':');
  if (colon == std::string::npos || colon + 1 >= key.size()) return -1;
  int n = 0;
  for (std::size_t i = colon + 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return -1;
    n = n * 10 + (key[i] - '0');
    if (n > 1000000) return -1;
  }
  return n;
}

bool PlainKey(const std::string& key) {
  // Lines are split on spaces, so a key must be 1 to 63 printable ASCII characters without a
  // space, or it would read back as several fields.
  return !key.empty() && key.size() < 64 &&
         std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 127; });
}

std::string EntryLine(const JournalEntry& e) {
  // The full 544 bytes are always written; base64 holds no spaces, so the packet reads back as one
  // field.
  const QByteArray packet = QByteArray(e.packet.data(), kCallPacketSize).toBase64();
  return "A " + e.key + " " + std::to_string(e.time.toMSecsSinceEpoch()) + " " +
         packet.toStdString() + "\n";
}

}  // namespace

CallJournal::CallJournal(std::string path) : path_(std::move(path)) {}

CallJournal::~CallJournal() {
  {
    // stopping_ is set under the queue lock so the writer cannot miss the wakeup, and the
    // descriptor is closed only after the writer has finished its last batch.
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) ::close(fd_);
}

void CallJournal::SetDurableHandler(std::function<void()> handler) {
  durable_ = std::move(handler);
}

bool CallJournal::Open(std::string* error) {
  std::lock_guard lock(fileMutex_);
  std::string reason;
  QFile file(QString::fromStdString(path_));
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      reason = "cannot read " + path_ + ": " + file.errorString().toStdString();
    } else {
      std::deque<JournalEntry> entries;
      int next = 0;
      while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        if (!raw.endsWith('\n')) break;  // torn by a crash
        std::istringstream in(raw.trimmed().toStdString());
        std::string tag, a, b, c;
        in >> tag >> a;
        if (tag == "N") {
          // The counter restarts from this value, and unreadable or negative text gives 0.
          next = std::max(0, std::atoi(a.c_str()));
        } else if (tag == "A" && PlainKey(a) && (in >> b >> c)) {
          const QByteArray packet = QByteArray::fromBase64(QByteArray::fromStdString(c));
          if (packet.size() != static_cast<qsizetype>(kCallPacketSize)) continue;
          JournalEntry e;
          e.key = a;
          e.time = QDateTime::fromMSecsSinceEpoch(std::atoll(b.c_str()));
          std::copy(packet.begin(), packet.end(), e.packet.bytes.begin());
          entries.push_back(std::move(e));
          // The last A or K line read sets `next`, not the largest: after "N 5" and a key ending
          // ":0007", next is 8.
          if (const int n = KeyCounter(a); n >= 0) next = n + 1;
        } else if (tag == "K" && (in >> b) && PlainKey(b)) {
          for (JournalEntry& e : entries)
            if (e.key == a) e.key = b;
          if (const int n = KeyCounter(b); n >= 0) next = n + 1;
        } else if (tag == "D") {
          std::erase_if(entries, [&](const JournalEntry& e) { return e.key == a; });
        }
      }
      pending_ = std::move(entries);
      std::lock_guard keys(keyMutex_);
      // The counter wraps, so a next of 10000 becomes 0.
      counter_ = next % kKeyModulus;
    }
  }
  // A missing file or a file just read is rewritten with one N line and the surviving A lines.
  // When reading failed, no rewrite is tried, fileFailed_ is set and the journal stays in memory.
  if (reason.empty() && !RewriteLocked())
    reason = "cannot write " + path_ + ": " + std::strerror(errno);
  fileFailed_ = !reason.empty();
  // Open may run again, but the writer is started only once.
  if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
  if (error) *error = reason;
  return reason.empty();
}

std::string CallJournal::NextKey(const QDateTime& time) {
  // The modulus is applied before use, so keys count 0 to 9999 and 9999 is followed by 0.
  counter_ %= kKeyModulus;
  return RowKey(time, counter_++);
}

std::string CallJournal::Submit(const QDateTime& time, const CallPacket& packet) {
  JournalEntry entry;
  {
    std::lock_guard keys(keyMutex_);
    entry.key = NextKey(time);
  }
  entry.time = time;
  entry.packet = packet;
  const std::string key = entry.key;
  {
    std::lock_guard lock(queueMutex_);
    submitted_.push_back(std::move(entry));
    ++submittedTotal_;
  }
  queueChanged_.notify_all();
  return key;
}

void CallJournal::Flush() {
  std::unique_lock lock(queueMutex_);
  // Waits for the total at the time of the call, so later submissions do not hold it up. It
  // returns at once when no writer was started.
  const std::size_t target = submittedTotal_;
  queueChanged_.wait(lock, [&] { return writtenTotal_ >= target || !writer_.joinable(); });
}

void CallJournal::WriterLoop() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    queueChanged_.wait(lock, [&] { return stopping_ || !submitted_.empty(); });
    // The loop returns only once the queue is empty, so calls submitted before stopping are still
    // written.
    if (submitted_.empty()) return;  // stopping, nothing left
    std::deque<JournalEntry> batch;
    batch.swap(submitted_);
    lock.unlock();
    {
      // A burst becomes one write and one sync; no call is handed on before it is on disk.
      std::string lines;
      for (const JournalEntry& e : batch) lines += EntryLine(e);
      std::lock_guard file(fileMutex_);
      (void)AppendLocked(lines);
      for (JournalEntry& e : batch) pending_.push_back(std::move(e));
    }
    // No lock is held here, so the handler may call Front or Remove.
    if (durable_) durable_();
    lock.lock();
    // The batch is counted even when its append failed, so Flush does not wait on a file that
    // cannot be written.
    writtenTotal_ += batch.size();
    queueChanged_.notify_all();
  }
}

bool CallJournal::AppendLocked(const std::string& lines) {
  // After a failure nothing more is appended until RewriteLocked succeeds and clears fileFailed_.
  if (fileFailed_ || fd_ < 0) return false;
  if (!files::WriteAll(fd_, lines) || ::fdatasync(fd_) != 0) {
    fileFailed_ = true;  // in memory from here on; the next rewrite tries the file again
    return false;
  }
  return true;
}

bool CallJournal::RewriteLocked() {
  std::string text;
  {
    std::lock_guard keys(keyMutex_);
    text = "N " + std::to_string(counter_) + "\n";
  }
  for (const JournalEntry& e : pending_) text += EntryLine(e);
  // Private to the user, as the calls' numbers are.
  if (!WriteFileAtomically(path_, text, nullptr, 0600)) return false;
  if (fd_ >= 0) ::close(fd_);
  // The old descriptor may still point at the replaced file, so it is closed and the new file
  // reopened; O_APPEND keeps every later write at its end.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  fileFailed_ = fd_ < 0;
  return fd_ >= 0;
}

std::optional<JournalEntry> CallJournal::Front() const {
  std::lock_guard lock(fileMutex_);
  if (pending_.empty()) return std::nullopt;
  // A copy is returned, so the entry stays valid after the lock is released.
  return pending_.front();
}

std::size_t CallJournal::PendingCount() const {
  std::lock_guard lock(fileMutex_);
  return pending_.size();
}

std::vector<JournalEntry> CallJournal::Pending() const {
  std::lock_guard lock(fileMutex_);
  return {pending_.begin(), pending_.end()};
}

void CallJournal::Remove(const std::string& key) {
  std::lock_guard lock(fileMutex_);
  std::erase_if(pending_, [&](const JournalEntry& e) { return e.key == key; });
  bool empty = pending_.empty();
  if (empty) {
    // Nothing waits on disk; calls submitted but not written yet are appended after the rewrite.
    std::lock_guard queue(queueMutex_);
    empty = submitted_.empty();
  }
  // The file is rewritten only when nothing is pending or submitted, or to retry after a failure.
  // Otherwise, or if the rewrite fails, a D line is appended.
  if (empty || fileFailed_) {
    if (RewriteLocked()) return;
  }
  (void)AppendLocked("D " + key + "\n");
}

std::string CallJournal::TakeKey(const QDateTime& time) {
  std::lock_guard keys(keyMutex_);
  return NextKey(time);
}

std::string CallJournal::Rekey(const std::string& oldKey, const QDateTime& time) {
  std::string key;
  {
    std::lock_guard keys(keyMutex_);
    // The new key is drawn before the file lock. The K line lets a later Open replay the rename
    // and move its counter past the new key.
    key = NextKey(time);
  }
  std::lock_guard lock(fileMutex_);
  for (JournalEntry& e : pending_)
    if (e.key == oldKey) e.key = key;
  (void)AppendLocked("K " + oldKey + " " + key + "\n");
  return key;
}
