/*
 * Keeps two tables in an encrypted SQLite file: one local path per message id, and a log of
 * notifications that grows by a row per call. The constructor opens the file and creates the
 * tables through Load; after that each read or write takes the lock, compiles its statement, binds
 * the values and steps it once. These methods do not look at open_: without a database the compile
 * fails, and they log a reason and return false.
 */
#include "module/msglog/msg_extend_db.h"

#include <sqlite3.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"

namespace vel_comp {

namespace {

const char kMsgExDbFileName[] = "msg_extend.db";
// Reported for every failed compile, in place of the code that Compile returned.
const int kSqliteMisuse = 21;

// Run at every open, in this order; "IF NOT EXISTS" makes repeats harmless.
// The runs of tabs inside the column lists are part of the stored texts.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS msg_local_file(msg_id TEXT PRIMARY KEY, path TEXT, extend TEXT)",
    "CREATE TABLE IF NOT EXISTS custom_msglog(serial INTEGER PRIMARY KEY, "
    "\t\t\t\t\t\t\t  "
    "to_account TEXT, from_account TEXT, msg_type INTEGER, msg_time INTEGER, msg_id INTEGER, "
    "save_flag INTEGER, "
    "\t\t\t\t\t\t\t  "
    "msg_body TEXT, msg_attach TEXT, apns_text TEXT, msg_status INTEGER, msg_param TEXT)",
};

// REPLACE acts through the primary key on msg_id: storing an id again removes its old row, so path
// and extend are both replaced.
const char kUpsertLocalFile[] =
    "INSERT OR REPLACE into msg_local_file (msg_id, path, extend) values (?, ?, ?);";
const char kQueryLocalFile[] = "SELECT * FROM msg_local_file WHERE msg_id=?";
// NULL for serial lets SQLite number the row; the eleven placeholders therefore start at
// to_account, which is bind index 1.
const char kInsertCustomMsg[] =
    "insert into custom_msglog(serial, to_account, from_account, "
    "\t\t\t\t\t"
    "msg_type, msg_time, msg_id, save_flag, msg_body, msg_attach, apns_text, "
    "\t\t\t\t\t"
    "msg_status, msg_param) values(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

bool IsSuccess(int result) {
  return result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE;
}

void BindUtf8(vdb::SQLiteStatement& statement, int index, const std::string& text) {
  statement.BindText(index, text.c_str(), static_cast<int>(text.size()));
}

std::string ColumnText(sqlite3_stmt* row, int column) {
  // SQLite keeps this text only until the statement steps again or is finalised, hence the copy. A
  // NULL column reads as empty.
  const unsigned char* text = sqlite3_column_text(row, column);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

MsgExDB* MsgExDB::GetInstance() {
  // Initialised once: the account read on the first call fixes path and key for the rest of the
  // process, so that call must come after login.
  static MsgExDB instance(DatabasePathOf(LoginSession::GetInstance()->GetAccount()),
                          DatabaseKeyOf(LoginSession::GetInstance()->GetAccount()));
  return &instance;
}

std::string MsgExDB::DatabasePathOf(const std::string& account) {
  std::wstring folder = GetUserAppDataDir(account);
  // Without the folder the file would land in the working directory.
  if (folder.empty())
    return std::string();
  // Joined without a separator, so the folder must already end in one.
  return vbase::UTF16ToUTF8(folder) + kMsgExDbFileName;
}

std::string MsgExDB::DatabaseKeyOf(const std::string& account) { return GetStringMd5(account); }

MsgExDB::MsgExDB(const std::string& path, const std::string& key) : db_path_(path), key_(key) {
  open_ = Load();
}

MsgExDB::~MsgExDB() { db_.Close(); }

bool MsgExDB::Load() {
  if (db_path_.empty() || !db_.Open(db_path_.c_str(), key_))
    return false;
  bool all_created = true;
  for (const char* statement : kCreateStatements) {
    // A failure does not stop the loop, so the other table is still tried, but a single one makes
    // is_open() false.
    if (db_.Query(statement) != SQLITE_OK)
      all_created = false;
  }
  return all_created;
}

bool MsgExDB::InsertData(const std::string& msg_id, const std::string& path,
                         const std::string& extend) {
  // Every write holds the lock, so that no other statement of this
  // connection runs between prepare and finalise.
  vbase::ScopedLock lock(lock_);
  // Declared after the lock, so it is destroyed first, while the lock is still held.
  vdb::SQLiteStatement statement;
  int result = db_.Compile(statement, kUpsertLocalFile);
  if (result == SQLITE_OK) {
    BindUtf8(statement, 1, msg_id);
    BindUtf8(statement, 2, path);
    BindUtf8(statement, 3, extend);
    result = statement.NextRow();
  } else {
    result = kSqliteMisuse;
  }
  if (IsSuccess(result))
    return true;
  VLOG_ERR(L"error: insert MsgExDB for id: {0}, path: {1}, reason: {2}")
      << msg_id << vbase::UTF8ToUTF16(path) << static_cast<int64_t>(result);
  return false;
}

bool MsgExDB::QueryDataWithMsgId(const std::string& msg_id, std::string& path,
                                 std::string& extend) {
  vbase::ScopedLock lock(lock_);
  vdb::SQLiteStatement statement;
  int result = db_.Compile(statement, kQueryLocalFile);
  if (result == SQLITE_OK) {
    BindUtf8(statement, 1, msg_id);
    result = statement.NextRow();
  } else {
    result = kSqliteMisuse;
  }
  if (result == SQLITE_ROW) {
    // SELECT * gives the columns in table order, counted from 0: msg_id is 0, path 1, extend 2.
    // Reordering them in CREATE TABLE would break these reads.
    path = ColumnText(statement.handle(), 1);
    extend = ColumnText(statement.handle(), 2);
    return true;
  }
  // SQLITE_DONE means that no row matched: an ordinary miss, which is not logged and leaves the
  // outputs alone.
  if (result != SQLITE_OK && result != SQLITE_DONE) {
    VLOG_ERR(L"error: QueryDataWithMsgId for id: {0}, reason: {1}")
        << vbase::UTF8ToUTF16(msg_id) << static_cast<int64_t>(result);
  }
  return false;
}

bool MsgExDB::InsertMsgData(const vel::SysMessage& message) {
  vbase::ScopedLock lock(lock_);
  vdb::SQLiteStatement statement;
  int result = db_.Compile(statement, kInsertCustomMsg);
  if (result == SQLITE_OK) {
    BindUtf8(statement, 1, message.receiver_accid);
    BindUtf8(statement, 2, message.sender_accid);
    statement.BindInt(3, message.type);
    statement.BindInt64(4, message.timetag);
    statement.BindInt64(5, message.id);
    statement.BindInt(6, message.msg_setting.need_offline);
    BindUtf8(statement, 7, message.content);
    BindUtf8(statement, 8, message.attach);
    BindUtf8(statement, 9, message.msg_setting.push_content);
    statement.BindInt(10, message.status);
    BindUtf8(statement, 11, std::string());
    result = statement.NextRow();
  } else {
    result = kSqliteMisuse;
  }
  if (IsSuccess(result))
    return true;
  VLOG_ERR(L"error: InsertMsgData, reason: {0}") << static_cast<int64_t>(result);
  return false;
}

}  // namespace vel_comp
