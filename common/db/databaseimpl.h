#pragma once
// Internals shared by database.cpp and dbstatement.cpp; nothing outside the database layer
// includes this header (it pulls in the Firebird client headers).

#include <firebird/Interface.h>

#include <memory>
#include <string>
#include <vector>

#include "common/db/database.h"

struct DbTransaction::State {
  Database::Impl* owner = nullptr;  // null once the link is closed
  Firebird::ITransaction* tra = nullptr;

  // Lets go of the handle without a server round trip (the link is gone or closing).
  void Drop();
};

struct DbStatement::State {
  ~State();

  Database::Impl* owner = nullptr;                    // null once the link is closed
  std::shared_ptr<DbTransaction::State> transaction;  // null: the default transaction
  TextCoding coding = TextCoding::Cp949;
  Firebird::IStatement* stmt = nullptr;
  Firebird::IResultSet* cursor = nullptr;
  bool isSelect = false;

  // Input: every parameter a VARYING of charset NONE; capacities only grow, so the message
  // layout is rebuilt only when a longer value comes along.
  unsigned inCount = 0;
  std::vector<unsigned> inCapacity;
  Firebird::IMessageMetadata* inMeta = nullptr;
  std::vector<unsigned char> inBuf;
  std::vector<unsigned> inOffset, inNullOffset;

  // Output: every column a VARYING of charset NONE, except blobs, which are read whole.
  unsigned outCount = 0;
  std::vector<bool> outIsBlob;
  Firebird::IMessageMetadata* outMeta = nullptr;
  std::vector<unsigned char> outBuf;
  std::vector<unsigned> outOffset, outNullOffset;
  std::shared_ptr<const std::vector<std::string>> columns;
  bool singletonPending = false;  // an executed non-SELECT with output values
  DbRow row;

  void Drop();
  void ReleaseCursor();
};

class Database::Impl {
 public:
  Impl();
  ~Impl();

  Firebird::IMaster* master;
  Firebird::IUtil* util;
  Firebird::ThrowStatusWrapper status;
  Firebird::IAttachment* att = nullptr;
  std::shared_ptr<DbTransaction::State> defaultTra;
  std::vector<std::weak_ptr<DbStatement::State>> statements;
  std::vector<std::weak_ptr<DbTransaction::State>> transactions;
  LostLinkHandler onLostLink;
  TextCoding coding = TextCoding::Cp949;
  unsigned statementDialect = 1;

  // Runs a client library call; its failure becomes a DatabaseError, and a lost link closes
  // this Database before the error goes on.
  template <class F>
  decltype(auto) Guard(F&& call) {
    try {
      return call();
    } catch (const Firebird::FbException& e) {
      Fail(e.getStatus());
    }
  }
  [[noreturn]] void Fail(Firebird::IStatus* failed);

  void RequireOpen() const;
  // The handle of `transaction`, or of the default transaction (started when needed).
  Firebird::ITransaction* TransactionFor(const std::shared_ptr<DbTransaction::State>& transaction);
  std::shared_ptr<DbTransaction::State> Begin();
  // Releases every handle without talking to the server and forgets the attachment.
  void DropAll();
  // Cursors die with their transaction; let go of their handles first.
  void ReleaseCursorsOf(const std::shared_ptr<DbTransaction::State>& transaction);
  void Prune();
};

// The bytes that go to the database for a text of this side, and back.
std::string EncodeText(TextCoding coding, std::string_view text);
std::string DecodeText(TextCoding coding, std::string_view bytes);
