/*
 * Implements the error type, row lookup by column name, and the lifetime of the link and its
 * transactions over the Firebird client interfaces. Each client call runs inside Impl::Guard,
 * which turns a thrown FbException into a DatabaseError through Fail; a lost-link code there drops
 * every handle without a server round trip and then calls the lost-link handler. Transactions and
 * statements share their State objects with Impl, which keeps only weak_ptrs, so closing the link
 * can null each live state's owner and handle, and later use of it throws. Cursors are released
 * before their transaction ends. The default transaction starts lazily in TransactionFor and ends
 * with Database::Commit or Rollback.
 */
#include "common/db/database.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/codepage.h"
#include "common/db/databaseimpl.h"

namespace fb = Firebird;

// ---------------------------------------------------------------------------------------------
// Errors

DatabaseError::DatabaseError(std::vector<long> codes, const std::string& message,
                             std::vector<std::string> systemTexts)
    : std::runtime_error(message), codes_(std::move(codes)), systemTexts_(std::move(systemTexts)) {}

DatabaseError::DatabaseError(const std::string& message) : std::runtime_error(message) {}

// Fail uses these codes, through IsLostLink, to decide whether to close the whole Database.
bool DatabaseError::IsLostLinkCode(long code) {
  switch (code) {
    case isc_network_error:       // Unable to complete network request to host
    case isc_net_read_err:        // Error reading data from the connection
    case isc_net_write_err:       // Error writing data to the connection
    case isc_lost_db_connection:  // Connection lost to database
    case isc_conn_lost:           // Connection lost to pipe server
    case isc_att_shutdown:        // Connection shutdown
    case isc_shutdown:            // database shutdown
      return true;
    default:
      return false;
  }
}

bool DatabaseError::IsLostLink() const {
  return std::any_of(codes_.begin(), codes_.end(), IsLostLinkCode);
}

// Checks every code in the vector, not only Code(), so a duplicate key is found even when another
// code comes first.
bool DatabaseError::IsDuplicateKey() const {
  return std::any_of(codes_.begin(), codes_.end(), [](long code) {
    return code == isc_unique_key_violation || code == isc_no_dup;
  });
}

namespace {

// The status vector is tag/value pairs ended by isc_arg_end, except isc_arg_cstring, which carries
// a length and a pointer and takes three slots. For {isc_arg_gds, A, isc_arg_cstring, len, ptr,
// isc_arg_end}: i=0 pushes A, i=2 jumps to 5, and the loop stops, giving {A}.
std::vector<long> ErrorCodes(const intptr_t* v) {
  std::vector<long> codes;
  for (std::size_t i = 0; v[i] != isc_arg_end;) {
    if (v[i] == isc_arg_gds) codes.push_back(static_cast<long>(v[i + 1]));
    i += v[i] == isc_arg_cstring ? 3 : 2;
  }
  return codes;
}

// The system's reasons, which the server sends already put into words.
std::vector<std::string> SystemTexts(const intptr_t* v) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; v[i] != isc_arg_end;) {
    // The value slot holds a char pointer stored as an integer; a null one is skipped.
    if (v[i] == isc_arg_interpreted && v[i + 1])
      texts.emplace_back(reinterpret_cast<const char*>(v[i + 1]));
    i += v[i] == isc_arg_cstring ? 3 : 2;
  }
  return texts;
}

// Sizes must match before the per-character compare. The cast to unsigned char keeps tolower
// defined for bytes above 127. "Name" matches "NAME"; "NAME " does not.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Read committed, newest committed versions, no waiting on locks: a conflict fails at once
// instead of blocking the thread that owns the link.
constexpr std::array<unsigned char, 5> kTpb = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};

}  // namespace

std::string EncodeText(TextCoding coding, std::string_view text) {
  return coding == TextCoding::Cp949 ? cp949::FromUtf8(text) : std::string(text);
}

std::string DecodeText(TextCoding coding, std::string_view bytes) {
  return coding == TextCoding::Cp949 ? cp949::ToUtf8(bytes) : std::string(bytes);
}

// ---------------------------------------------------------------------------------------------
// Rows

DbRow::DbRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DbValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

// A default-constructed row has no column list; the static empty vector lets this still return a
// reference.
const std::vector<std::string>& DbRow::Columns() const {
  static const std::vector<std::string> kNone;
  return columns_ ? *columns_ : kNone;
}

bool DbRow::Has(std::string_view column) const {
  const auto& names = Columns();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameName(n, column); });
}

const DbValue& DbRow::Value(std::string_view column) const {
  const auto& names = Columns();
  // Bounded by both sizes; with duplicate names the first match wins.
  for (std::size_t i = 0; i < names.size() && i < values_.size(); ++i)
    if (SameName(names[i], column)) return values_[i];
  throw DatabaseError("no column " + std::string(column) + " in the row");
}

std::string DbRow::Text(std::string_view column) const { return Value(column).value_or(""); }

// ---------------------------------------------------------------------------------------------
// Database internals

Database::Impl::Impl()
    : master(fb::fb_get_master_interface()),
      util(master->getUtilInterface()),
      status(master->getStatus()) {}

Database::Impl::~Impl() { status.dispose(); }

// The buffer is zero-filled and formatStatus gets one byte less, so the text always ends in a
// zero. The lost-link path needs an open attachment: a failed Attach or Create, which leaves att
// null, only throws. DropAll runs before the handler, so the handler already sees IsOpen() false.
void Database::Impl::Fail(fb::IStatus* failed) {
  std::array<char, 2048> text{};
  util->formatStatus(text.data(), static_cast<unsigned>(text.size() - 1), failed);
  DatabaseError error(ErrorCodes(failed->getErrors()), text.data(),
                      SystemTexts(failed->getErrors()));
  if (error.IsLostLink() && att) {
    DropAll();
    if (onLostLink) {
      try {
        onLostLink(error);
      } catch (...) {
        // The handler reports; it has no say in what happens to the failed call.
      }
    }
  }
  throw error;
}

void Database::Impl::RequireOpen() const {
  if (!att) throw DatabaseError("the database link is closed");
}

// Called on each Begin so the weak lists do not keep growing with dead entries.
void Database::Impl::Prune() {
  auto expired = [](const auto& w) { return w.expired(); };
  statements.erase(std::remove_if(statements.begin(), statements.end(), expired), statements.end());
  transactions.erase(std::remove_if(transactions.begin(), transactions.end(), expired),
                     transactions.end());
}

// If startTransaction fails, Guard throws before the state is registered, so no half-built state
// reaches the list.
std::shared_ptr<DbTransaction::State> Database::Impl::Begin() {
  RequireOpen();
  auto state = std::make_shared<DbTransaction::State>();
  state->owner = this;
  state->tra = Guard([&] {
    return att->startTransaction(&status, static_cast<unsigned>(kTpb.size()), kTpb.data());
  });
  Prune();
  transactions.push_back(state);
  return state;
}

// A state dropped by DropAll has a null owner, and a committed or rolled-back one has a null
// handle; both throw. A state from another Database fails the owner check.
fb::ITransaction* Database::Impl::TransactionFor(
    const std::shared_ptr<DbTransaction::State>& transaction) {
  RequireOpen();
  if (transaction) {
    if (transaction->owner != this || !transaction->tra)
      throw DatabaseError("the transaction is no longer active");
    return transaction->tra;
  }
  // Also starts a fresh default transaction after the previous one was committed, which nulls its
  // handle.
  if (!defaultTra || !defaultTra->tra) defaultTra = Begin();
  return defaultTra->tra;
}

// Statements with a null transaction run in the default one, so they count as its cursors too.
void Database::Impl::ReleaseCursorsOf(const std::shared_ptr<DbTransaction::State>& t) {
  const bool isDefault = t == defaultTra;
  for (auto& weak : statements)
    if (auto s = weak.lock(); s && (s->transaction == t || (isDefault && !s->transaction)))
      s->ReleaseCursor();
}

// Statements go before transactions and the attachment is released, not detached, because the
// server is assumed gone.
void Database::Impl::DropAll() {
  for (auto& weak : statements)
    if (auto s = weak.lock()) s->Drop();
  for (auto& weak : transactions)
    if (auto t = weak.lock()) t->Drop();
  statements.clear();
  transactions.clear();
  defaultTra.reset();
  if (att) {
    att->release();
    att = nullptr;
  }
}

// Nulling owner makes IsActive false and makes TransactionFor throw for this state.
void DbTransaction::State::Drop() {
  if (tra) tra->release();
  tra = nullptr;
  owner = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Transactions

DbTransaction::DbTransaction(std::shared_ptr<State> state) : state_(std::move(state)) {}
DbTransaction::DbTransaction(DbTransaction&&) noexcept = default;
// The transaction being overwritten is rolled back first, with errors swallowed, so it does not
// stay open on the server with no object left to end it.
DbTransaction& DbTransaction::operator=(DbTransaction&& other) noexcept {
  if (this != &other) {
    if (IsActive()) {
      try {
        Rollback();
      } catch (...) {
      }
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

DbTransaction::~DbTransaction() {
  if (!IsActive()) return;
  try {
    Rollback();
  } catch (...) {
    // A failed rollback leaves nothing to do here; a lost link has closed the Database.
  }
}

// All three are needed: a state, an open link (owner), and a handle not yet committed or rolled
// back.
bool DbTransaction::IsActive() const { return state_ && state_->owner && state_->tra; }

// Unlike Rollback, this throws on an inactive transaction. If the commit call throws, the handle
// is kept, so IsActive stays true and a later Rollback or the destructor can still end it.
void DbTransaction::Commit() {
  if (!IsActive()) throw DatabaseError("the transaction is no longer active");
  Database::Impl* owner = state_->owner;
  owner->ReleaseCursorsOf(state_);
  owner->Guard([&] { state_->tra->commit(&owner->status); });
  state_->tra = nullptr;  // a successful commit releases the handle
}

// An inactive transaction returns quietly, which lets the destructor and Detach call this freely.
void DbTransaction::Rollback() {
  if (!IsActive()) return;
  Database::Impl* owner = state_->owner;
  owner->ReleaseCursorsOf(state_);
  owner->Guard([&] { state_->tra->rollback(&owner->status); });
  state_->tra = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database() : impl_(std::make_unique<Impl>()) {}

Database::~Database() { Detach(); }

namespace {

// lc_ctype NONE keeps the server from transliterating, so the CP949 bytes pass unchanged. Role and
// timeout go in only when set.
void BuildDpb(fb::IXpbBuilder* dpb, fb::ThrowStatusWrapper* st, const DbConnectParams& p) {
  dpb->insertInt(st, isc_dpb_sql_dialect, 1);
  dpb->insertString(st, isc_dpb_user_name, p.user.c_str());
  dpb->insertString(st, isc_dpb_password, p.password.c_str());
  dpb->insertString(st, isc_dpb_lc_ctype, "NONE");
  if (!p.role.empty()) dpb->insertString(st, isc_dpb_sql_role_name, p.role.c_str());
  if (p.connectTimeoutSeconds > 0)
    dpb->insertInt(st, isc_dpb_connect_timeout, p.connectTimeoutSeconds);
}

// Builds the connection parameters (plus what `extra` adds), hands them to `open` with the
// dispatcher, and releases the builder and the dispatcher whatever happens.
template <class Extra, class Open>
fb::IAttachment* OpenAttachment(fb::IUtil* util, fb::IMaster* master,
                                fb::ThrowStatusWrapper* status, const DbConnectParams& params,
                                Extra&& extra, Open&& open) {
  // Both objects are obtained before the try block; from there on they are released on success and
  // on failure alike.
  fb::IXpbBuilder* dpb = util->getXpbBuilder(status, fb::IXpbBuilder::DPB, nullptr, 0);
  fb::IProvider* provider = master->getDispatcher();
  try {
    BuildDpb(dpb, status, params);
    extra(dpb);
    fb::IAttachment* att = open(provider, dpb->getBufferLength(status), dpb->getBuffer(status));
    provider->release();
    dpb->dispose();
    return att;
  } catch (...) {
    provider->release();
    dpb->dispose();
    throw;
  }
}

}  // namespace

// d.att is assigned only when the open call returns, so a failed attach leaves the Database closed
// after the Detach above.
void Database::Attach(const DbConnectParams& params) {
  Detach();
  Impl& d = *impl_;
  d.Guard([&] {
    d.att = OpenAttachment(
        d.util, d.master, &d.status, params, [](fb::IXpbBuilder*) {},
        [&](fb::IProvider* provider, unsigned length, const unsigned char* buffer) {
          return provider->attachDatabase(&d.status, params.database.c_str(), length, buffer);
        });
  });
}

// Same path as Attach; the extra step adds the page size and the forced-writes flag to the
// parameter block.
void Database::Create(const DbConnectParams& params, int pageSize, bool forcedWrites) {
  Detach();
  Impl& d = *impl_;
  d.Guard([&] {
    d.att = OpenAttachment(
        d.util, d.master, &d.status, params,
        [&](fb::IXpbBuilder* dpb) {
          dpb->insertInt(&d.status, isc_dpb_page_size, pageSize);
          dpb->insertInt(&d.status, isc_dpb_force_write, forcedWrites ? 1 : 0);
        },
        [&](fb::IProvider* provider, unsigned length, const unsigned char* buffer) {
          return provider->createDatabase(&d.status, params.database.c_str(), length, buffer);
        });
  });
}

// Each live transaction is first rolled back on the server through a temporary DbTransaction; a
// DatabaseError ends that loop, and whatever is left is dropped below.
void Database::Detach() {
  Impl& d = *impl_;
  if (!d.att) return;
  // Whatever fails here, the link ends up closed: a lost link drops everything through Fail.
  try {
    for (auto& weak : d.transactions)
      if (auto t = weak.lock(); t && t->tra) DbTransaction(t).Rollback();
  } catch (const DatabaseError&) {
  }
  // A lost link during a rollback has already run DropAll through Fail.
  if (!d.att) return;
  for (auto& weak : d.statements)
    if (auto s = weak.lock()) s->Drop();
  for (auto& weak : d.transactions)
    if (auto t = weak.lock()) t->Drop();
  d.statements.clear();
  d.transactions.clear();
  d.defaultTra.reset();
  try {
    // Called outside Guard, so a failure here never reaches the lost-link handler; the handle is
    // released either way.
    d.att->detach(&d.status);  // a successful detach releases the handle
  } catch (const fb::FbException&) {
    d.att->release();
  }
  d.att = nullptr;
}

bool Database::IsOpen() const { return impl_->att != nullptr; }

void Database::SetLostLinkHandler(LostLinkHandler handler) {
  impl_->onLostLink = std::move(handler);
}

void Database::SetTextCoding(TextCoding coding) { impl_->coding = coding; }
TextCoding Database::GetTextCoding() const { return impl_->coding; }
void Database::SetStatementDialect(unsigned dialect) { impl_->statementDialect = dialect; }
unsigned Database::GetStatementDialect() const { return impl_->statementDialect; }

// The old values are saved before any change, and the destructor puts back both, even when no
// coding was given.
StatementModeScope::StatementModeScope(Database& db, unsigned dialect,
                                       std::optional<TextCoding> coding)
    : db_(db), dialect_(db.GetStatementDialect()), coding_(db.GetTextCoding()) {
  db_.SetStatementDialect(dialect);
  if (coding) db_.SetTextCoding(*coding);
}

StatementModeScope::~StatementModeScope() {
  db_.SetStatementDialect(dialect_);
  db_.SetTextCoding(coding_);
}

DbTransaction Database::StartTransaction() { return DbTransaction(impl_->Begin()); }

void Database::Commit() {
  Impl& d = *impl_;
  // A closed link may have taken uncommitted work with it (a lost link drops the default
  // transaction): returning quietly would let the caller count that work as stored.
  d.RequireOpen();
  // Nothing begun means nothing to commit; this returns without error.
  if (!d.defaultTra || !d.defaultTra->tra) return;
  // After a successful commit the handle is null, so the temporary's destructor does nothing. If
  // the commit throws, defaultTra keeps its handle and the next statement reuses it.
  DbTransaction(d.defaultTra).Commit();
  d.defaultTra.reset();
}

// Unlike Commit, a closed link returns quietly, since nothing is left to undo.
void Database::Rollback() {
  Impl& d = *impl_;
  if (!d.att || !d.defaultTra || !d.defaultTra->tra) return;
  DbTransaction(d.defaultTra).Rollback();
  d.defaultTra.reset();
}

// The statement is local and is destroyed when this returns.
std::uint64_t Database::Execute(std::string_view sql, const DbParams& params,
                                DbTransaction* transaction) {
  DbStatement statement = Prepare(sql, transaction);
  return statement.Execute(params);
}

std::vector<DbRow> Database::Query(std::string_view sql, const DbParams& params,
                                   DbTransaction* transaction) {
  DbStatement statement = Prepare(sql, transaction);
  statement.Execute(params);
  return statement.FetchAll();
}

// Only the first row is fetched; the Row is copied out before the statement is destroyed.
std::optional<DbRow> Database::QueryFirst(std::string_view sql, const DbParams& params,
                                          DbTransaction* transaction) {
  DbStatement statement = Prepare(sql, transaction);
  statement.Execute(params);
  if (!statement.Next()) return std::nullopt;
  return statement.Row();
}

// Rollback runs only while the link stands (a lost link has already dropped the default
// transaction), and its own errors are swallowed so the original error is the one rethrown.
std::uint64_t Database::ExecuteAndCommit(std::string_view sql, const DbParams& params) {
  try {
    const std::uint64_t n = Execute(sql, params);
    Commit();
    return n;
  } catch (const DatabaseError&) {
    if (IsOpen()) {
      try {
        Rollback();
      } catch (const DatabaseError&) {
      }
    }
    throw;
  }
}
