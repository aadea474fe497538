/*
 * Wraps a SQLite connection and its prepared statements. Open attaches the page codec before any
 * SQL runs, Compile hands a prepared handle to a statement, and binding and NextRow then work on
 * that handle. Statements have to be finalised before Close can succeed.
 */
#include "base/db/database.h"

#include <string.h>

#include <sqlite3.h>

#include "base/db/sqlite_page_codec.h"

namespace vdb {
namespace {
const int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
}  // namespace

SQLiteDB::~SQLiteDB() {
  Close();
}

bool SQLiteDB::Open(const char* path, const std::string& key) {
  Close();
  if (path == nullptr) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, kOpenFlags, nullptr) != SQLITE_OK) {
    // SQLite can return a handle even when opening fails; if it will not close, it is kept for a
    // later Close.
    if (db != nullptr && sqlite3_close(db) != SQLITE_OK) db_ = db;
    return false;
  }
  db_ = db;
  if (key.empty()) return true;
  // A database meant to be encrypted is never used in the clear: when the
  // codec cannot be attached, the open fails.
  if (PageCodecAttach(db_, 0, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
    Close();
    return false;
  }
  return true;
}

void SQLiteDB::Close() {
  if (db_ == nullptr) return;
  sqlite3_interrupt(db_);
  if (sqlite3_close(db_) == SQLITE_OK) db_ = nullptr;
}

int SQLiteDB::Compile(SQLiteStatement& statement, const char* sql) {
  statement.Finalize();
  if (db_ == nullptr || sql == nullptr) return SQLITE_MISUSE;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, static_cast<int>(strlen(sql) + 1), &stmt, nullptr);
  // Null after an SQL error or for text holding only a comment, so NextRow then returns
  // SQLITE_MISUSE.
  statement.stmt_ = stmt;
  return rc;
}

int SQLiteDB::Query(const char* sql) {
  if (db_ == nullptr || sql == nullptr) return SQLITE_MISUSE;
  // Runs the statements in order and stops at the first error.
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

SQLiteStatement::~SQLiteStatement() {
  Finalize();
}

void SQLiteStatement::Finalize() {
  if (stmt_ != nullptr && sqlite3_finalize(stmt_) == SQLITE_OK) stmt_ = nullptr;
}

int SQLiteStatement::NextRow() {
  if (stmt_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_step(stmt_);
}

void SQLiteStatement::BindText(int index, const char* text, int length) {
  if (stmt_ == nullptr) return;
  // A negative length reads up to the terminator; a null text binds NULL.
  sqlite3_bind_text(stmt_, index, text, length, SQLITE_TRANSIENT);
}

void SQLiteStatement::BindInt(int index, int32_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int(stmt_, index, value);
}

void SQLiteStatement::BindInt64(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
}

}  // namespace vdb
