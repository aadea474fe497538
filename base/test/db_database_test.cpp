/*
 * Pins down how the database and statement wrappers behave at their edges: null arguments, closed
 * connections, failed compiles and statements left open. Each test opens a fresh file and watches
 * the raw handles, where null means closed or finalised. The order of calls matters throughout,
 * since a statement must be finalised before its connection can really close.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "base/db/database.h"
#include "base/test/db_test_util.h"
#include "base/test/temp_dir_test_util.h"

namespace {

using vbase_test::QueryText;
using vbase_test::ScopedTempDir;

TEST(DbDatabase, OpenWithNullPathClosesThePreviousConnection) {
  ScopedTempDir dir;
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(dir.Utf8Path(L"a.db").c_str(), ""));
  ASSERT_NE(nullptr, db.handle());
  // The old connection is given up before the path is looked at, so a failed Open does not leave
  // the previous database in use.
  EXPECT_FALSE(db.Open(nullptr, ""));
  EXPECT_EQ(nullptr, db.handle());
}

TEST(DbDatabase, ClosedDatabaseAndFailedCompileGiveMisuse) {
  ScopedTempDir dir;
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(dir.Utf8Path(L"a.db").c_str(), ""));
  vdb::SQLiteStatement statement;
  ASSERT_EQ(SQLITE_OK, db.Compile(statement, "SELECT 1"));
  ASSERT_NE(nullptr, statement.handle());
  EXPECT_EQ(SQLITE_MISUSE, db.Compile(statement, nullptr));
  EXPECT_EQ(nullptr, statement.handle()) << "the previous statement is finalised first";
  // A syntax error leaves the statement without a handle, so stepping it afterwards gives misuse
  // and does not run older SQL.
  EXPECT_EQ(SQLITE_ERROR, db.Compile(statement, "SELECT FROM nowhere"));
  EXPECT_EQ(SQLITE_MISUSE, statement.NextRow());
  EXPECT_EQ(SQLITE_MISUSE, db.Query(nullptr));

  db.Close();
  EXPECT_EQ(SQLITE_MISUSE, db.Compile(statement, "SELECT 1"));
  EXPECT_EQ(nullptr, statement.handle());
  EXPECT_EQ(SQLITE_MISUSE, db.Query("SELECT 1"));
}

TEST(DbDatabase, CloseKeepsTheConnectionWhileAStatementIsOpen) {
  ScopedTempDir dir;
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(dir.Utf8Path(L"a.db").c_str(), ""));
  vdb::SQLiteStatement statement;
  ASSERT_EQ(SQLITE_OK, db.Compile(statement, "SELECT 1"));
  db.Close();
  // SQLite refuses to close a connection with an unfinalised statement. The wrapper keeps the
  // handle, so a later Close can still succeed.
  EXPECT_NE(nullptr, db.handle());
  statement.Finalize();
  db.Close();
  EXPECT_EQ(nullptr, db.handle());
}

TEST(DbDatabase, BoundTextIsCopied) {
  ScopedTempDir dir;
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(dir.Utf8Path(L"a.db").c_str(), "key"));
  ASSERT_EQ(SQLITE_OK, db.Query("CREATE TABLE t(name TEXT, small INTEGER, big INTEGER)"));
  {
    vdb::SQLiteStatement insert;
    ASSERT_EQ(SQLITE_OK, db.Compile(insert, "INSERT INTO t VALUES(?, ?, ?)"));
    {
      std::string name = "\xE5\xBC\xA0\xE4\xB8\x89 account";  // UTF-8 text
      insert.BindText(1, name.c_str(), static_cast<int>(name.size()));
      // Same length, so the characters are overwritten in the same buffer; a binding that kept
      // only the pointer would store '#' signs.
      name.assign(name.size(), '#');  // the caller's buffer changes before the step
    }
    insert.BindInt(2, -7);
    // This is 2^53 + 1, which a double cannot hold, so a detour through floating point would
    // change the last digit.
    insert.BindInt64(3, 9007199254740993LL);
    EXPECT_EQ(SQLITE_DONE, insert.NextRow());
  }
  EXPECT_EQ("\xE5\xBC\xA0\xE4\xB8\x89 account|-7|9007199254740993",
            QueryText(db, "SELECT name || '|' || small || '|' || big FROM t"));
}

TEST(DbDatabase, OnlyTheFirstStatementOfATextIsCompiled) {
  ScopedTempDir dir;
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(dir.Utf8Path(L"a.db").c_str(), ""));
  ASSERT_EQ(SQLITE_OK, db.Query("CREATE TABLE t(v)"));
  vdb::SQLiteStatement statement;
  ASSERT_EQ(SQLITE_OK, db.Compile(statement, "INSERT INTO t VALUES(1); INSERT INTO t VALUES(2);"));
  EXPECT_EQ(SQLITE_DONE, statement.NextRow());
  // The second INSERT was ignored without an error, so the count is 1; Query, by contrast, runs a
  // whole text.
  EXPECT_EQ("1", QueryText(db, "SELECT count(*) FROM t"));
}

}  // namespace
