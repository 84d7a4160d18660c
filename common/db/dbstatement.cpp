// Prepared statements of the database layer: text parameters in, text columns out.

#include <algorithm>
#include <array>
#include <cstring>

#include "common/db/database.h"
#include "common/db/databaseimpl.h"

namespace fb = Firebird;

namespace {

// The longest VARCHAR a message can carry.
constexpr unsigned kMaxVarying = 32765;
// Room for any number, date or time the server turns into text.
constexpr unsigned kNonTextWidth = 64;

// Releases a reference-counted client object when the scope ends.
template <class T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* object) : p(object) {}
  ~Ref() {
    if (p) p->release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p; }
  // Hands over the pointer, so the destructor no longer releases it.
  T* Take() {
    T* t = p;
    p = nullptr;
    return t;
  }
};

void Offsets(fb::IMessageMetadata* meta, fb::ThrowStatusWrapper* st, unsigned count,
             std::vector<unsigned>& offset, std::vector<unsigned>& nullOffset,
             std::vector<unsigned char>& buffer) {
  offset.resize(count);
  nullOffset.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    offset[i] = meta->getOffset(st, i);
    nullOffset[i] = meta->getNullOffset(st, i);
  }
  // Message buffer sized to the metadata's length and zeroed.
  buffer.assign(meta->getMessageLength(st), 0);
}

void PutVarying(std::vector<unsigned char>& buf, unsigned offset, std::string_view bytes) {
  // Two-byte length, then the bytes: "abc" is stored as length 3 followed by 'a','b','c'.
  // BindInput keeps every value at or below kMaxVarying, so the length fits.
  const auto len = static_cast<std::uint16_t>(bytes.size());
  std::memcpy(&buf[offset], &len, sizeof len);
  if (len) std::memcpy(&buf[offset + sizeof len], bytes.data(), len);
}

std::string_view GetVarying(const std::vector<unsigned char>& buf, unsigned offset) {
  std::uint16_t len = 0;
  std::memcpy(&len, &buf[offset], sizeof len);
  // A view into buf, valid only until the buffer is refilled or resized.
  return {reinterpret_cast<const char*>(&buf[offset + sizeof len]), len};
}

bool IsNull(const std::vector<unsigned char>& buf, unsigned nullOffset) {
  std::int16_t flag = 0;
  std::memcpy(&flag, &buf[nullOffset], sizeof flag);
  return flag != 0;
}

void SetNull(std::vector<unsigned char>& buf, unsigned nullOffset, bool null) {
  // -1 marks NULL; IsNull treats any nonzero flag as NULL.
  const std::int16_t flag = null ? -1 : 0;
  std::memcpy(&buf[nullOffset], &flag, sizeof flag);
}

std::string ReadBlob(Database::Impl& d, fb::ITransaction* tra, ISC_QUAD id) {
  fb::IBlob* blob = d.Guard([&] { return d.att->openBlob(&d.status, tra, &id, 0, nullptr); });
  std::string bytes;
  try {
    std::array<char, 16384> chunk{};
    for (;;) {
      unsigned got = 0;
      const int r =
          blob->getSegment(&d.status, static_cast<unsigned>(chunk.size()), chunk.data(), &got);
      // RESULT_SEGMENT is a partial segment and is still appended; any other result ends the loop.
      if (r != fb::IStatus::RESULT_OK && r != fb::IStatus::RESULT_SEGMENT) break;
      bytes.append(chunk.data(), got);
    }
    blob->close(&d.status);  // a successful close releases the handle
  } catch (const fb::FbException& e) {
    // The handle is released before Fail reports the status.
    blob->release();
    d.Fail(e.getStatus());
  }
  return bytes;
}

DbStatement::State& Live(const std::shared_ptr<DbStatement::State>& s) {
  // Drop clears owner and stmt, so a statement whose link was dropped reports a closed link here.
  if (!s || !s->owner || !s->stmt) throw DatabaseError("the database link is closed");
  return *s;
}

void BindInput(DbStatement::State& s, const DbParams& params) {
  if (params.size() != s.inCount)
    throw DatabaseError("the statement takes " + std::to_string(s.inCount) + " parameters, " +
                        std::to_string(params.size()) + " were given");
  if (s.inCount == 0) return;
  Database::Impl& d = *s.owner;

  std::vector<DbValue> bytes;
  bytes.reserve(params.size());
  bool rebuild = s.inMeta == nullptr;
  for (unsigned i = 0; i < s.inCount; ++i) {
    bytes.push_back(params[i] ? DbValue(EncodeText(s.coding, *params[i])) : std::nullopt);
    // An empty or NULL value still needs one byte of room.
    const std::size_t need = std::max<std::size_t>(bytes[i] ? bytes[i]->size() : 0, 1);
    if (need > kMaxVarying)
      throw DatabaseError("parameter " + std::to_string(i + 1) + " is longer than " +
                          std::to_string(kMaxVarying) + " bytes");
    if (need > s.inCapacity[i]) {
      // Capacity grows to at least 32 and at least double, capped at kMaxVarying. From 0, a 5-byte
      // value gives 32; then 40 bytes gives 64, and 100 bytes gives 128.
      s.inCapacity[i] = std::min<unsigned>(
          std::max<unsigned>({static_cast<unsigned>(need), 32u, s.inCapacity[i] * 2}), kMaxVarying);
      rebuild = true;
    }
  }

  // Rebuilt only when a capacity grew or no metadata exists, so shorter values reuse the existing
  // buffer.
  if (rebuild) {
    d.Guard([&] {
      Ref<fb::IMetadataBuilder> builder(d.master->getMetadataBuilder(&d.status, s.inCount));
      for (unsigned i = 0; i < s.inCount; ++i) {
        builder->setType(&d.status, i, SQL_VARYING + 1);  // +1: may be NULL
        builder->setCharSet(&d.status, i, 0);             // NONE: the bytes as they are
        builder->setLength(&d.status, i, s.inCapacity[i]);
      }
      fb::IMessageMetadata* meta = builder->getMetadata(&d.status);
      // The old metadata is released only after the new one is built.
      if (s.inMeta) s.inMeta->release();
      s.inMeta = meta;
      Offsets(s.inMeta, &d.status, s.inCount, s.inOffset, s.inNullOffset, s.inBuf);
    });
  }

  // Filled after any rebuild, because Offsets reassigns inBuf.
  for (unsigned i = 0; i < s.inCount; ++i) {
    SetNull(s.inBuf, s.inNullOffset[i], !bytes[i]);
    PutVarying(s.inBuf, s.inOffset[i], bytes[i] ? *bytes[i] : std::string_view());
  }
}

void DescribeOutput(DbStatement::State& s) {
  Database::Impl& d = *s.owner;
  Ref<fb::IMessageMetadata> out(s.stmt->getOutputMetadata(&d.status));
  s.outCount = out->getCount(&d.status);
  auto names = std::make_shared<std::vector<std::string>>();
  s.columns = names;
  // With no output columns, no output metadata or buffer is made.
  if (s.outCount == 0) return;

  Ref<fb::IMetadataBuilder> builder(out->getBuilder(&d.status));
  s.outIsBlob.assign(s.outCount, false);
  for (unsigned i = 0; i < s.outCount; ++i) {
    names->push_back(DecodeText(s.coding, out->getAlias(&d.status, i)));
    // Masking bit 0 drops the nullable flag, so nullable and non-nullable columns compare alike.
    const unsigned type = out->getType(&d.status, i) & ~1u;
    if (type == SQL_BLOB) {
      s.outIsBlob[i] = true;
      continue;
    }
    const bool text = type == SQL_TEXT || type == SQL_VARYING;
    // Each non-blob column is re-described as nullable VARYING with charset NONE, so the server
    // delivers it as text. Text keeps its width (at least 1) and other types get 64.
    builder->setType(&d.status, i, SQL_VARYING + 1);
    builder->setSubType(&d.status, i, 0);
    builder->setScale(&d.status, i, 0);
    builder->setCharSet(&d.status, i, 0);
    builder->setLength(&d.status, i,
                       text ? std::max(out->getLength(&d.status, i), 1u) : kNonTextWidth);
  }
  s.outMeta = builder->getMetadata(&d.status);
  Offsets(s.outMeta, &d.status, s.outCount, s.outOffset, s.outNullOffset, s.outBuf);
}

DbRow ReadRow(DbStatement::State& s) {
  std::vector<DbValue> values;
  values.reserve(s.outCount);
  for (unsigned i = 0; i < s.outCount; ++i) {
    if (IsNull(s.outBuf, s.outNullOffset[i])) {
      values.emplace_back(std::nullopt);
    } else if (s.outIsBlob[i]) {
      ISC_QUAD id;
      std::memcpy(&id, &s.outBuf[s.outOffset[i]], sizeof id);
      Database::Impl& d = *s.owner;
      // A blob column holds only an id; the blob is read in the statement's own transaction.
      values.emplace_back(DecodeText(s.coding, ReadBlob(d, d.TransactionFor(s.transaction), id)));
    } else {
      values.emplace_back(DecodeText(s.coding, GetVarying(s.outBuf, s.outOffset[i])));
    }
  }
  return DbRow(s.columns, std::move(values));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DbStatement::State::~State() {
  Drop();
  // Drop runs first, so the statement handle is released before the metadata.
  if (inMeta) inMeta->release();
  if (outMeta) outMeta->release();
}

void DbStatement::State::ReleaseCursor() {
  if (cursor) cursor->release();
  cursor = nullptr;
  // Clearing the singleton flag keeps a stale row from being returned by Next.
  singletonPending = false;
}

void DbStatement::State::Drop() {
  ReleaseCursor();
  if (stmt) stmt->release();
  stmt = nullptr;
  // Owner is cleared too, so later calls throw through Live.
  owner = nullptr;
}

DbStatement::DbStatement(std::shared_ptr<State> state) : state_(std::move(state)) {}
DbStatement::DbStatement(DbStatement&&) noexcept = default;
DbStatement& DbStatement::operator=(DbStatement&&) noexcept = default;
DbStatement::~DbStatement() = default;

DbStatement Database::Prepare(std::string_view sql, DbTransaction* transaction) {
  Impl& d = *impl_;
  d.RequireOpen();
  auto s = std::make_shared<DbStatement::State>();
  s->owner = &d;
  s->coding = d.coding;
  if (transaction) {
    // Only an active transaction is accepted; otherwise the statement uses the one TransactionFor
    // picks.
    if (!transaction->IsActive()) throw DatabaseError("the transaction is no longer active");
    s->transaction = transaction->state_;
  }
  fb::ITransaction* tra = d.TransactionFor(s->transaction);
  const std::string text = EncodeText(s->coding, sql);
  // Registered first, so that a link lost half-way drops this handle with all the others.
  d.Prune();
  d.statements.push_back(s);
  d.Guard([&] {
    s->stmt = d.att->prepare(&d.status, tra, static_cast<unsigned>(text.size()), text.data(),
                             d.statementDialect, fb::IStatement::PREPARE_PREFETCH_METADATA);
    const unsigned type = s->stmt->getType(&d.status);
    s->isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    Ref<fb::IMessageMetadata> in(s->stmt->getInputMetadata(&d.status));
    s->inCount = in->getCount(&d.status);
    // Zero capacities make the first BindInput build input metadata.
    s->inCapacity.assign(s->inCount, 0);
    DescribeOutput(*s);
  });
  return DbStatement(s);
}

std::uint64_t DbStatement::Execute(const DbParams& params) {
  State& s = Live(state_);
  Database::Impl& d = *s.owner;
  // Re-executing discards any rows not yet fetched.
  s.ReleaseCursor();
  fb::ITransaction* tra = d.TransactionFor(s.transaction);
  BindInput(s, params);
  void* in = s.inCount ? s.inBuf.data() : nullptr;
  return d.Guard([&]() -> std::uint64_t {
    if (s.isSelect) {
      s.cursor = s.stmt->openCursor(&d.status, tra, s.inMeta, in, s.outMeta, 0);
      // A SELECT opens a cursor; rows come from Next, and the count returned is 0.
      return 0;
    }
    s.stmt->execute(&d.status, tra, s.inMeta, in, s.outMeta,
                    s.outCount ? s.outBuf.data() : nullptr);
    // Other statements that return values fill outBuf at once, and Next hands out that single row.
    s.singletonPending = s.outCount > 0;
    return s.stmt->getAffectedRecords(&d.status);
  });
}

bool DbStatement::Next() {
  State& s = Live(state_);
  // A singleton row is returned exactly once.
  if (s.singletonPending) {
    s.singletonPending = false;
    s.row = ReadRow(s);
    return true;
  }
  if (!s.cursor) return false;
  Database::Impl& d = *s.owner;
  const int r = d.Guard([&] { return s.cursor->fetchNext(&d.status, s.outBuf.data()); });
  if (r != fb::IStatus::RESULT_OK) {
    // End of data or any non-OK result closes the cursor, so further Next calls return false.
    s.ReleaseCursor();
    return false;
  }
  s.row = ReadRow(s);
  return true;
}

const DbRow& DbStatement::Row() const {
  if (!state_) throw DatabaseError("no statement");
  // The row last read by Next; it is empty before the first Next.
  return state_->row;
}

std::vector<DbRow> DbStatement::FetchAll() {
  std::vector<DbRow> rows;
  while (Next()) rows.push_back(state_->row);
  return rows;
}

const std::vector<std::string>& DbStatement::Columns() const {
  static const std::vector<std::string> kNone;
  // Without a state or column list, a shared empty vector is returned.
  return state_ && state_->columns ? *state_->columns : kNone;
}
