/*
 * Keeps a Windows-style registry tree in one SQLite file, with a row in keys for each key (its
 * parent's id and its full path) and a row in vals for each value. A RegistryKey holds a key's id
 * and a share of the connection that Connect opens and caches for the process. Operations on a
 * path go through SplitPath and JoinPath to FindKey; those on an open key use its id. They take
 * the connection's mutex before they touch the database, and those that change it also run inside
 * a WriteTxn, so that an early return rolls back.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/core/root.h"

namespace platform {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// The id that InitSchema gives the root row; Create starts its walk here without a query.
constexpr std::int64_t kRootId = 1;
constexpr const char* kRootName = "HKLM";

// One connection per registry file and process, shared by every open key.
// SQLite serialises the processes; the mutex keeps one transaction of this
// process on the connection at a time.
struct Db {
  sqlite3* handle = nullptr;
  std::string file;
  // The process that opened the connection. After a fork the child's id differs, which makes
  // Connect open a new connection and keeps the destructor from closing the inherited one.
  pid_t pid = 0;
  std::mutex mu;
  ~Db() {
    // A connection inherited through fork belongs to the parent; leave it.
    if (handle != nullptr && pid == getpid()) sqlite3_close_v2(handle);
  }
};

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The one-row answer of a query as text ("" when none or on failure).
std::string QueryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    if (t != nullptr) out = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(st);
  return out;
}

// Whether the tables and the root key are there; a plain read, which in WAL
// mode never waits on a writer.
bool SchemaReady(sqlite3* db) {
  // The count of 3 stands for the two tables and the index. On a new file the queries fail or give
  // other answers, QueryText turns a failure into an empty string, and the result is simply false.
  return QueryText(db, "PRAGMA journal_mode") == "wal" &&
         QueryText(db,
                   "SELECT count(*) FROM sqlite_master WHERE name IN ('keys', 'vals', 'keys_by_parent')") == "3" &&
         QueryText(db, "SELECT count(*) FROM keys WHERE id = 1") == "1";
}

bool InitSchema(sqlite3* db) {
  // SQLite keeps this setting per connection, not in the file, and ignores it inside a
  // transaction, so it is set on every new connection before anything else.
  if (!Exec(db, "PRAGMA foreign_keys=ON")) return false;
  // A new connection to a made registry only reads, so that a process that
  // starts while another holds a write transaction is not held up by it.
  if (SchemaReady(db)) return true;
  // journal_mode is a property of the file; asking again is harmless.
  if (QueryText(db, "PRAGMA journal_mode=WAL") != "wal") return false;
  // Two processes may both find the schema missing. The second waits here for the first, and IF
  // NOT EXISTS and OR IGNORE then leave what the first has made as it is.
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  bool ok = Exec(db,
                 "CREATE TABLE IF NOT EXISTS keys("
                 " id INTEGER PRIMARY KEY,"
                 " parent INTEGER REFERENCES keys(id),"
                 " name TEXT NOT NULL COLLATE NOCASE,"
                 " path TEXT NOT NULL UNIQUE COLLATE NOCASE);"
                 "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, name);"
                 "CREATE TABLE IF NOT EXISTS vals("
                 " key INTEGER NOT NULL REFERENCES keys(id),"
                 " name TEXT NOT NULL COLLATE NOCASE,"
                 " type INTEGER NOT NULL,"
                 " data BLOB NOT NULL,"
                 " PRIMARY KEY(key, name));"
                 "INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(1, NULL, 'HKLM', 'HKLM');");
  ok = ok && Exec(db, "COMMIT");
  if (!ok) Exec(db, "ROLLBACK");
  return ok;
}

std::mutex g_cache_mu;
std::shared_ptr<Db> g_cache;  // the connection of the most recently used root

// Returns the cached connection when it belongs to the current registry file and to this process,
// and otherwise opens one and puts it in the cache. Null on any failure before that, so that the
// next call tries again from the start.
std::shared_ptr<Db> Connect() {
  std::string file;
  try {
    file = RegistryFile();
  } catch (...) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_cache_mu);
  // The file is compared because the root may have changed since the last call, and the process id
  // because a SQLite connection must not be used across a fork.
  if (g_cache && g_cache->file == file && g_cache->pid == getpid()) return g_cache;
  MakePrivateDirectories(std::filesystem::path(file).parent_path());
  // Made here, owner and group only (readers of the group write the shared
  // index too); SQLite gives its WAL and index files the database's mode.
  // An existing file is never opened here: closing a descriptor drops every
  // lock this process holds on the file, the ones another connection of
  // the process (another library's) holds included, and a writer in
  // another process would then take itself for the last one and remove the
  // log that connection still reads.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    // O_EXCL makes this fail when another process has made the file since the lstat. A failure
    // needs no handling here: sqlite3_open_v2 comes next and reports a file that cannot be opened.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd >= 0) ::close(fd);
  } else if (S_ISREG(st.st_mode) && st.st_size == 0 && (st.st_mode & 07777) != kPrivateFileMode) {
    ::chmod(file.c_str(), kPrivateFileMode);
  }
  auto db = std::make_shared<Db>();
  db->file = file;
  db->pid = getpid();
  // SQLite usually hands out a handle even when the open fails; it is in db already, so the
  // destructor of Db closes it on the early return.
  if (sqlite3_open_v2(file.c_str(), &db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    return nullptr;
  }
  // Set before InitSchema, whose BEGIN IMMEDIATE may have to wait for another process.
  sqlite3_busy_timeout(db->handle, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db->handle, 1);
  if (!InitSchema(db->handle)) return nullptr;
  // Replaces the connection of an earlier root in the cache only. Keys opened through that one
  // hold their own share of it and go on working.
  g_cache = db;
  return db;
}

// A prepared statement that finalises itself.
class Stmt {
 public:
  // A failed prepare or bind is remembered in ok_ and makes the later binds do nothing and Step
  // return SQLITE_ERROR. Callers can therefore chain the binds and check the result of Step alone.
  Stmt(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) == SQLITE_OK; }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return ok_; }
  Stmt& Bind(int i, std::int64_t v) {
    ok_ = ok_ && sqlite3_bind_int64(st_, i, v) == SQLITE_OK;
    return *this;
  }
  Stmt& Bind(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may go away
    // before Step.
    ok_ = ok_ && sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  Stmt& BindBlob(int i, const void* p, std::size_t n) {
    // A zero-length blob is still a blob (never NULL).
    static const char kEmpty = 0;
    ok_ = ok_ && sqlite3_bind_blob(st_, i, n ? p : &kEmpty, static_cast<int>(n), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return ok_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  // The column readers are meaningful only after Step has returned SQLITE_ROW, and what Blob
  // points to is valid only until the next Step or the end of the statement.
  std::int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
  std::string Text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    // The length comes from SQLite and not from a search for a zero byte, so text with a zero byte
    // inside stays whole.
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }
  const void* Blob(int col) const { return sqlite3_column_blob(st_, col); }
  std::size_t Bytes(int col) const { return static_cast<std::size_t>(sqlite3_column_bytes(st_, col)); }

 private:
  sqlite3_stmt* st_ = nullptr;
  bool ok_ = false;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed. The begin waits
// at most the busy time-out for another process's write transaction.
class WriteTxn {
 public:
  explicit WriteTxn(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock at the start, so a conflict with another writer shows up
    // here, before anything has been read or changed, and not halfway through.
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    open_ = rc == SQLITE_OK;
    // Connect turns on extended result codes, which carry the primary code in the low byte:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
    busy_ = (rc & 0xFF) == SQLITE_BUSY;
  }
  ~WriteTxn() {
    if (open_) Exec(db_, "ROLLBACK");
  }
  bool ok() const { return open_; }
  // Why the transaction did not begin: kBusy while another writer holds it.
  RegStatus failure() const { return busy_ ? RegStatus::kBusy : RegStatus::kFailed; }
  bool Commit() {
    if (!open_) return false;
    // Cleared first, so that the destructor does not roll back again. A COMMIT that fails may
    // leave the transaction open, and the next BEGIN on this shared connection would then fail,
    // hence the explicit ROLLBACK below.
    open_ = false;
    if (Exec(db_, "COMMIT")) return true;
    Exec(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
  bool busy_ = false;
};

// Folds ASCII letters only, independent of the locale, as SQLite's NOCASE does for the stored
// names.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Splits a path below HKLM into its key names; false for a malformed path
// (an empty name between two separators, or a name with a zero byte).
bool SplitPath(std::string_view path, std::vector<std::string_view>* parts) {
  for (std::string_view root : {"HKEY_LOCAL_MACHINE", "HKLM"}) {
    // The root name counts only as a whole component: "hklm\A" gives the one part "A", while
    // "HKLMX\A" gives "HKLMX" and "A", both below the root. A path without a root name is taken as
    // below HKLM too.
    if (StartsWithNoCase(path, root) && (path.size() == root.size() || path[root.size()] == '\\')) {
      path.remove_prefix(root.size());
      if (!path.empty()) path.remove_prefix(1);
      break;
    }
  }
  // One separator at the end is allowed, so "HKLM\A\" is the same key as "HKLM\A".
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  parts->clear();
  // No parts is a valid result and means the root key itself.
  if (path.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part.find('\0') != std::string_view::npos) return false;
    // The parts are views into the caller's path and must not outlive it.
    parts->push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// Puts the short root name in front whichever form the caller used, so that "HKEY_LOCAL_MACHINE\A"
// is looked up as "HKLM\A", the form in which paths are stored.
std::string JoinPath(const std::vector<std::string_view>& parts) {
  std::string p = kRootName;
  for (auto part : parts) {
    p += '\\';
    p.append(part);
  }
  return p;
}

// The key's id and stored path, or kNotFound.
RegStatus FindKey(sqlite3* db, const std::string& path, std::int64_t* id, std::string* stored) {
  // The comparison takes the NOCASE collation of the path column, so any ASCII case finds the key;
  // the path handed back has the spelling it was created with.
  Stmt st(db, "SELECT id, path FROM keys WHERE path = ?");
  st.Bind(1, path);
  int rc = st.Step();
  if (rc == SQLITE_DONE) return RegStatus::kNotFound;
  if (rc != SQLITE_ROW) return RegStatus::kFailed;
  *id = st.Int(0);
  if (stored) *stored = st.Text(1);
  return RegStatus::kOk;
}

RegStatus KeyAlive(sqlite3* db, std::int64_t id) {
  Stmt st(db, "SELECT 1 FROM keys WHERE id = ?");
  st.Bind(1, id);
  int rc = st.Step();
  if (rc == SQLITE_ROW) return RegStatus::kOk;
  return rc == SQLITE_DONE ? RegStatus::kNotFound : RegStatus::kFailed;
}

// One row of (name, type, data) into *out.
RegStatus StepValueRow(Stmt& st, RegValueInfo* out) {
  int rc = st.Step();
  if (rc == SQLITE_DONE) return RegStatus::kNotFound;
  if (rc != SQLITE_ROW) return RegStatus::kFailed;
  out->name = st.Text(0);
  out->type = static_cast<RegType>(st.Int(1));
  auto p = static_cast<const std::uint8_t*>(st.Blob(2));
  // For a zero-length blob SQLite gives a null pointer and a length of 0, which makes an empty
  // vector.
  out->data.assign(p, p + st.Bytes(2));
  return RegStatus::kOk;
}

}  // namespace

// What an open key holds: a share of the connection and the row id. It holds no lock and no open
// statement, so the key can be deleted by others while it is open.
struct RegistryKey::Impl {
  std::shared_ptr<Db> db;
  std::int64_t id = 0;
  std::string path;
};

const char* RegStatusText(RegStatus s) {
  switch (s) {
    case RegStatus::kOk: return "ok";
    case RegStatus::kNotFound: return "not found";
    case RegStatus::kMoreData: return "buffer too small";
    case RegStatus::kHasSubkeys: return "key has subkeys";
    case RegStatus::kInvalid: return "invalid path, name or value";
    case RegStatus::kBusy: return "registry busy: another process holds a write transaction";
    case RegStatus::kFailed: return "registry database failure";
  }
  return "unknown";
}

const char* RegTypeName(RegType t) {
  switch (t) {
    case RegType::kNone: return "REG_NONE";
    case RegType::kString: return "REG_SZ";
    case RegType::kExpandString: return "REG_EXPAND_SZ";
    case RegType::kBinary: return "REG_BINARY";
    case RegType::kDword: return "REG_DWORD";
    case RegType::kMultiString: return "REG_MULTI_SZ";
    case RegType::kQword: return "REG_QWORD";
  }
  // Types read from the database are cast from a plain integer, so a value outside the enum can
  // get here.
  return "REG_UNKNOWN";
}

std::string RegistryFile() { return (Root() / "registry.db").string(); }

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

const std::string& RegistryKey::path() const {
  // Static, so that the reference returned for a closed key stays valid.
  static const std::string kEmpty;
  return impl_ ? impl_->path : kEmpty;
}

void RegistryKey::Close() { impl_.reset(); }

RegStatus RegistryKey::Open(std::string_view path, RegistryKey* out) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return RegStatus::kInvalid;
  auto db = Connect();
  if (!db) return RegStatus::kFailed;
  std::lock_guard<std::mutex> lock(db->mu);
  auto impl = std::make_unique<Impl>();
  RegStatus s = FindKey(db->handle, JoinPath(parts), &impl->id, &impl->path);
  if (s != RegStatus::kOk) return s;
  impl->db = db;
  // The caller's key is replaced only on success; after a failure it still refers to what it did
  // before. Exists passes null here and uses the status alone.
  if (out) out->impl_ = std::move(impl);
  return RegStatus::kOk;
}

// False also when the path is malformed or the database cannot be read, so it does not prove that
// the key is missing.
bool RegistryKey::Exists(std::string_view path) { return Open(path, nullptr) == RegStatus::kOk; }

// Walks down from the root one component at a time, opening the keys that exist and inserting
// those that do not. The whole walk is one transaction: either every missing key on the path is
// made or none.
RegStatus RegistryKey::Create(std::string_view path, RegistryKey* out, bool* created) {
  if (created) *created = false;
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return RegStatus::kInvalid;
  auto db = Connect();
  if (!db) return RegStatus::kFailed;
  std::lock_guard<std::mutex> lock(db->mu);
  // Declared after the lock and so destroyed before it: the rollback of an early return still runs
  // under the mutex.
  WriteTxn txn(db->handle);
  if (!txn.ok()) return txn.failure();
  std::int64_t id = kRootId;
  std::string stored = kRootName;
  bool made = false;
  std::vector<std::string_view> prefix;
  for (auto part : parts) {
    prefix.push_back(part);
    std::string full = JoinPath(prefix);
    std::int64_t child = 0;
    std::string child_path;
    RegStatus s = FindKey(db->handle, full, &child, &child_path);
    if (s == RegStatus::kFailed) return s;
    if (s == RegStatus::kNotFound) {
      // Built on the parent's stored path and not on the caller's spelling: with "HKLM\Software"
      // present, creating "software\Foo" stores "HKLM\Software\Foo".
      child_path = stored + "\\" + std::string(part);
      Stmt ins(db->handle, "INSERT INTO keys(parent, name, path) VALUES(?, ?, ?)");
      ins.Bind(1, id).Bind(2, part).Bind(3, child_path);
      if (ins.Step() != SQLITE_DONE) return RegStatus::kFailed;
      // The connection remembers only its latest insert; the mutex keeps another thread's insert
      // from coming between.
      child = sqlite3_last_insert_rowid(db->handle);
      made = true;
    } else {
      // Reset at each step, so that the flag ends up telling about the last component only. For
      // the root path the loop does not run and it stays false.
      made = false;
    }
    id = child;
    stored = child_path;
  }
  if (!txn.Commit()) return RegStatus::kFailed;
  if (created) *created = made;
  if (out) {
    auto impl = std::make_unique<Impl>();
    impl->db = db;
    impl->id = id;
    impl->path = stored;
    out->impl_ = std::move(impl);
  }
  return RegStatus::kOk;
}

RegStatus RegistryKey::Delete(std::string_view path, bool tree) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return RegStatus::kInvalid;
  if (parts.empty()) return RegStatus::kInvalid;  // the root key stays
  auto db = Connect();
  if (!db) return RegStatus::kFailed;
  std::lock_guard<std::mutex> lock(db->mu);
  WriteTxn txn(db->handle);
  if (!txn.ok()) return txn.failure();
  std::int64_t id = 0;
  RegStatus s = FindKey(db->handle, JoinPath(parts), &id, nullptr);
  if (s != RegStatus::kOk) return s;
  if (!tree) {
    // Asked inside the write transaction, so no other process can add a subkey between this answer
    // and the deletion.
    Stmt sub(db->handle, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    sub.Bind(1, id);
    int rc = sub.Step();
    if (rc == SQLITE_ROW) return RegStatus::kHasSubkeys;
    if (rc != SQLITE_DONE) return RegStatus::kFailed;
  }
  // Each statement collects the key and all its descendants by following parent ids. Values go
  // first because vals.key refers to keys, and foreign keys are enforced. All the keys go in one
  // statement, since SQLite checks these references at its end, when parents and children are both
  // gone.
  static const char* const kSteps[] = {
      "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
      " DELETE FROM vals WHERE key IN t",
      "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
      " DELETE FROM keys WHERE id IN t",
  };
  for (const char* sql : kSteps) {
    Stmt st(db->handle, sql);
    st.Bind(1, id);
    if (st.Step() != SQLITE_DONE) return RegStatus::kFailed;
  }
  return txn.Commit() ? RegStatus::kOk : RegStatus::kFailed;
}

// Reports the value's full length in *size and its type even when the buffer is too small. A
// 12-byte value read with a capacity of 8 sets *size to 12, leaves the buffer alone and gives
// kMoreData. The mutex is released between two calls, so the value may have grown by the second
// one and kMoreData can come again.
RegStatus RegistryKey::ReadValue(std::string_view name, void* buf, std::uint32_t* size, RegType* type) const {
  if (!impl_ || size == nullptr) return RegStatus::kInvalid;
  std::lock_guard<std::mutex> lock(impl_->db->mu);
  Stmt st(impl_->db->handle, "SELECT type, data FROM vals WHERE key = ? AND name = ?");
  st.Bind(1, impl_->id).Bind(2, name);
  int rc = st.Step();
  if (rc == SQLITE_DONE) return RegStatus::kNotFound;
  if (rc != SQLITE_ROW) return RegStatus::kFailed;
  std::size_t n = st.Bytes(1);
  if (type) *type = static_cast<RegType>(st.Int(0));
  std::uint32_t capacity = *size;
  *size = static_cast<std::uint32_t>(n);
  // A null buffer asks for the length and gives kMoreData even for an empty value.
  if (buf == nullptr || n > capacity) return RegStatus::kMoreData;
  if (n) std::memcpy(buf, st.Blob(1), n);
  return RegStatus::kOk;
}

RegStatus RegistryKey::ReadValue(std::string_view name, RegValueInfo* out) const {
  if (!impl_ || out == nullptr) return RegStatus::kInvalid;
  std::lock_guard<std::mutex> lock(impl_->db->mu);
  Stmt st(impl_->db->handle, "SELECT name, type, data FROM vals WHERE key = ? AND name = ?");
  // The name in the result is the stored spelling, which may differ in case from the one asked
  // for.
  st.Bind(1, impl_->id).Bind(2, name);
  return StepValueRow(st, out);
}

RegStatus RegistryKey::ReadDword(std::string_view name, std::uint32_t* out) const {
  RegValueInfo v;
  RegStatus s = ReadValue(name, &v);
  if (s != RegStatus::kOk) return s;
  // A value of another type or length is not converted; *out keeps its old contents. The bytes are
  // put together below in the little-endian order that WriteDword uses, on any host.
  if (v.type != RegType::kDword || v.data.size() != 4) return RegStatus::kInvalid;
  *out = static_cast<std::uint32_t>(v.data[0]) | static_cast<std::uint32_t>(v.data[1]) << 8 |
         static_cast<std::uint32_t>(v.data[2]) << 16 | static_cast<std::uint32_t>(v.data[3]) << 24;
  return RegStatus::kOk;
}

RegStatus RegistryKey::ReadString(std::string_view name, std::string* out) const {
  RegValueInfo v;
  RegStatus s = ReadValue(name, &v);
  if (s != RegStatus::kOk) return s;
  if (v.type != RegType::kString && v.type != RegType::kExpandString) return RegStatus::kInvalid;
  // The text ends at the first zero byte, or at the end of the data when there is none, so strings
  // stored without a terminator can be read too.
  std::size_t n = 0;
  while (n < v.data.size() && v.data[n] != 0) ++n;
  out->assign(reinterpret_cast<const char*>(v.data.data()), n);
  return RegStatus::kOk;
}

RegStatus RegistryKey::WriteValue(std::string_view name, RegType type, const void* data, std::size_t size) {
  if (!impl_ || (data == nullptr && size != 0) || name.find('\0') != std::string_view::npos) return RegStatus::kInvalid;
  // BindBlob passes the length to SQLite as an int, and ReadValue reports it in 32 bits; this
  // limit fits both.
  if (size > static_cast<std::size_t>(INT32_MAX)) return RegStatus::kInvalid;
  std::lock_guard<std::mutex> lock(impl_->db->mu);
  sqlite3* db = impl_->db->handle;
  WriteTxn txn(db);
  if (!txn.ok()) return txn.failure();
  // The key may have been deleted since it was opened. Without its row the insert would break the
  // foreign key and come back as kFailed; this check answers kNotFound instead.
  RegStatus alive = KeyAlive(db, impl_->id);
  if (alive != RegStatus::kOk) return alive;
  // Names are compared without regard to case, so writing "PATH" over "Path" updates the same row.
  // Only type and data change; the name keeps its first spelling.
  Stmt st(db,
          "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?)"
          " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  st.Bind(1, impl_->id).Bind(2, name).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size);
  if (st.Step() != SQLITE_DONE) return RegStatus::kFailed;
  return txn.Commit() ? RegStatus::kOk : RegStatus::kFailed;
}

RegStatus RegistryKey::WriteString(std::string_view name, std::string_view text) {
  std::string bytes(text);
  // The terminator is part of the stored data: "AB" takes 3 bytes, and a raw ReadValue returns all
  // 3.
  bytes.push_back('\0');
  return WriteValue(name, RegType::kString, bytes.data(), bytes.size());
}

// Stores the bytes exactly as given, with no terminator added.
RegStatus RegistryKey::WriteStringBytes(std::string_view name, const void* data, std::size_t size) {
  return WriteValue(name, RegType::kString, data, size);
}

RegStatus RegistryKey::WriteDword(std::string_view name, std::uint32_t value) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  const std::uint8_t le[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return WriteValue(name, RegType::kDword, le, sizeof le);
}

RegStatus RegistryKey::DeleteValue(std::string_view name) {
  if (!impl_) return RegStatus::kInvalid;
  std::lock_guard<std::mutex> lock(impl_->db->mu);
  sqlite3* db = impl_->db->handle;
  WriteTxn txn(db);
  if (!txn.ok()) return txn.failure();
  Stmt st(db, "DELETE FROM vals WHERE key = ? AND name = ?");
  st.Bind(1, impl_->id).Bind(2, name);
  if (st.Step() != SQLITE_DONE) return RegStatus::kFailed;
  // Counts the rows of the DELETE just run. Removing a value that is not there still commits, and
  // is then reported as kNotFound.
  bool removed = sqlite3_changes(db) > 0;
  if (!txn.Commit()) return RegStatus::kFailed;
  return removed ? RegStatus::kOk : RegStatus::kNotFound;
}

RegStatus RegistryKey::EnumSubkey(std::uint32_t index, std::string* name) const {
  if (!impl_ || name == nullptr) return RegStatus::kInvalid;
  std::lock_guard<std::mutex> lock(impl_->db->mu);
  // Every call is a query of its own, so an index is only a position in the present order. When
  // the key at index 0 is deleted, the one at 1 moves to 0, and a caller that deletes while
  // counting upwards would skip keys.
  Stmt st(impl_->db->handle, "SELECT name FROM keys WHERE parent = ? ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET ?");
  st.Bind(1, impl_->id).Bind(2, static_cast<std::int64_t>(index));
  int rc = st.Step();
  if (rc == SQLITE_DONE) return RegStatus::kNotFound;
  if (rc != SQLITE_ROW) return RegStatus::kFailed;
  *name = st.Text(0);
  return RegStatus::kOk;
}

RegStatus RegistryKey::EnumValue(std::uint32_t index, RegValueInfo* out) const {
  if (!impl_ || out == nullptr) return RegStatus::kInvalid;
  std::lock_guard<std::mutex> lock(impl_->db->mu);
  Stmt st(impl_->db->handle,
          "SELECT name, type, data FROM vals WHERE key = ? ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET ?");
  st.Bind(1, impl_->id).Bind(2, static_cast<std::int64_t>(index));
  return StepValueRow(st, out);
}

}  // namespace platform
