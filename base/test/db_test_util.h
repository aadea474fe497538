// Small helpers for the database tests.
#ifndef BASE_TEST_DB_TEST_UTIL_H_
#define BASE_TEST_DB_TEST_UTIL_H_

#include <sqlite3.h>

#include <string>

#include "base/db/database.h"

namespace vbase_test {

// SQLite's file header text: the first 16 bytes of every plain database.
inline const std::string& SqliteHeader() {
  static const std::string header("SQLite format 3\0", 16);
  return header;
}

// Runs a query and returns the first column of its first row as text; the
// result code of the failing step in *rc (SQLITE_ROW when a row came).
inline std::string QueryText(vdb::SQLiteDB& db, const char* sql, int* rc = nullptr) {
  vdb::SQLiteStatement statement;
  int result = db.Compile(statement, sql);
  std::string text;
  if (result == SQLITE_OK) {
    result = statement.NextRow();
    if (result == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(statement.handle(), 0);
      if (value != nullptr) text = reinterpret_cast<const char*>(value);
    }
  }
  if (rc != nullptr) *rc = result;
  return text;
}

// The result code of the first statement that reads the file.
inline int FirstReadResult(vdb::SQLiteDB& db) {
  int rc = 0;
  QueryText(db, "SELECT count(*) FROM sqlite_master", &rc);
  return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

}  // namespace vbase_test

#endif  // BASE_TEST_DB_TEST_UTIL_H_
