#pragma once
// The calls whose record is not in the database yet, kept in a file of the program folder so
// that neither a database outage nor a shutdown nor a crash loses one. Every call is written
// here (and synced) before the database is tried, and leaves only after its row is committed.
//
// The file is append-only while the program runs; one line per event:
//   N <counter>                     the next key counter (first line after a rewrite)
//   A <key> <ms since epoch> <packet in base64>   a call waiting for its record
//   K <old key> <new key>           the call took another key (the old one was taken)
//   D <key>                         the call's record is written (or given up)
// A torn last line (a crash in the middle of a write) is ignored. At open, and whenever the
// queue runs empty, the file is rewritten with only what still waits.
//
// The journal also hands out the record keys, so that a restart inside the same second goes on
// counting where the last run stopped instead of repeating its keys.

#include <QDateTime>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ringhub/core/callpacket.h"

struct JournalEntry {
  std::string key;  // the record's OID
  QDateTime time;   // when the call came in
  CallPacket packet;
};

class CallJournal final {
 public:
  // ringhub keys wrap at 10000.
  static constexpr int kKeyModulus = 10000;

  explicit CallJournal(std::string path);
  ~CallJournal();  // writes what was submitted, then ends the writer
  CallJournal(const CallJournal&) = delete;
  CallJournal& operator=(const CallJournal&) = delete;

  // Reads the file (when there is one), rewrites it with the calls still waiting and starts
  // the writer. On failure the journal keeps working in memory only and `error` says why.
  bool Open(std::string* error = nullptr);
  [[nodiscard]] const std::string& Path() const { return path_; }

  // Called on the writer's thread after submitted calls reached the disk.
  void SetDurableHandler(std::function<void()> handler);

  // Gives the call a key and queues it for the writer; returns at once. Any thread.
  std::string Submit(const QDateTime& time, const CallPacket& packet);
  // Blocks until everything submitted so far is on disk.
  void Flush();

  // The oldest call waiting (on disk already), if any.
  [[nodiscard]] std::optional<JournalEntry> Front() const;
  [[nodiscard]] std::size_t PendingCount() const;
  [[nodiscard]] std::vector<JournalEntry> Pending() const;
  // The record of `key` is written (or given up): it leaves the queue.
  void Remove(const std::string& key);
  // A key for a record that does not wait here (a dialled call's), from the same counter.
  std::string TakeKey(const QDateTime& time);
  // The call of `oldKey` takes a fresh key (returned) because its key is held by another row.
  std::string Rekey(const std::string& oldKey, const QDateTime& time);

 private:
  std::string NextKey(const QDateTime& time);  // keyMutex_ held
  void WriterLoop();
  bool AppendLocked(const std::string& lines);  // fileMutex_ held
  bool RewriteLocked();                         // fileMutex_ held

  std::string path_;
  std::function<void()> durable_;

  std::mutex keyMutex_;
  int counter_ = 0;

  // Submitted, not on disk yet.
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<JournalEntry> submitted_;
  std::size_t submittedTotal_ = 0;
  std::size_t writtenTotal_ = 0;
  bool stopping_ = false;
  std::thread writer_;

  // On disk, waiting for the database.
  mutable std::mutex fileMutex_;
  std::deque<JournalEntry> pending_;
  int fd_ = -1;
  bool fileFailed_ = false;
};
