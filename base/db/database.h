// A thin object layer over SQLite for the client's local databases. A
// database opened with a key has every page of its file encrypted (see
// sqlite_page_codec.h).
#ifndef BASE_DB_DATABASE_H_
#define BASE_DB_DATABASE_H_

#include <stdint.h>

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vdb {

class SQLiteStatement;

class SQLiteDB {
 public:
  SQLiteDB() = default;
  virtual ~SQLiteDB();
  SQLiteDB(const SQLiteDB&) = delete;
  SQLiteDB& operator=(const SQLiteDB&) = delete;

  // Closes any open connection, then opens the file (UTF-8 path) for
  // reading and writing, creating it, in serialized mode. A non-empty key
  // encrypts the file; a wrong key is noticed only by the first statement
  // that reads the file (SQLite's not-a-database error, 26).
  bool Open(const char* path, const std::string& key);
  // Interrupts a statement running on another thread, then closes. The
  // connection stays open while SQLite refuses to close it (statements not
  // yet finalised).
  void Close();

  // Prepares the first SQL statement of the text into the statement (its
  // previous one finalised first). Returns SQLite's result code; 21
  // (misuse) without a connection or text.
  int Compile(SQLiteStatement& statement, const char* sql);
  // Runs the text without reading rows; SQLite's result code, 21 without a
  // connection or text.
  int Query(const char* sql);

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class SQLiteStatement {
 public:
  SQLiteStatement() = default;
  virtual ~SQLiteStatement();
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  // The handle is cleared only when SQLite finalises successfully.
  void Finalize();
  // SQLite's step result (100 a row, 101 done); 21 without a handle.
  int NextRow();

  // 1-based indexes; skipped without a handle. The text is copied, so the
  // caller's string need not outlive the statement.
  void BindText(int index, const char* text, int length);
  void BindInt(int index, int32_t value);
  void BindInt64(int index, int64_t value);

  // Rows are read with SQLite's column functions on the handle.
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class SQLiteDB;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace vdb

#endif  // BASE_DB_DATABASE_H_
