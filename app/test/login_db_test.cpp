/*
 * Checks the store of saved logins against a real encrypted SQLite file in a temporary folder. A
 * test loads a LoginDB on that file, while the fixture opens connections of its own with a given
 * key to write rows or read the schema directly. The rows then come back through
 * QueryAllLoginData, which shows how columns are read and passwords decrypted. LoadFile has to run
 * before a raw insert, because it creates the tables.
 */
#include "app/login/login_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "app/test/app_test_support.h"
#include "base/encrypt/encrypt_impl.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"

namespace {

// The two keys differ, so a LoginDB that swapped them would fail the schema check.
const char kDatabaseKey[] = "0123456789abcdef0123456789abcdef";
const char kPasswordKey[] = "fedcba9876543210fedcba9876543210";

class LoginDBTest : public ::testing::Test {
 protected:
  // The name is appended directly, so this relies on the folder's path ending in a separator.
  std::string DbPath() { return vbase::UTF16ToUTF8(folder_.path()) + "app_login_data.db"; }

  // The names of the tables and indexes, read through a connection of its own.
  std::set<std::string> SchemaNames(const std::string& key) {
    std::set<std::string> names;
    vdb::SQLiteDB db;
    // A failure to open or to compile gives an empty set, which is how a wrong key shows itself to
    // the callers.
    if (!db.Open(DbPath().c_str(), key))
      return names;
    vdb::SQLiteStatement statement;
    if (db.Compile(statement, "SELECT name FROM sqlite_master") != SQLITE_OK)
      return names;
    while (statement.NextRow() == SQLITE_ROW)
      names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement.handle(), 0)));
    return names;
  }

  // Returns the SQLite result code, or -1 when the file does not open, which can never equal
  // SQLITE_OK (0).
  int Execute(const char* sql) {
    vdb::SQLiteDB db;
    if (!db.Open(DbPath().c_str(), kDatabaseKey))
      return -1;
    return db.Query(sql);
  }

  app_test::TempFolder folder_;
};

TEST_F(LoginDBTest, AFreshProfileGetsTheTablesAndNoRows) {
  vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
  ASSERT_TRUE(db.LoadFile(DbPath()));
  std::list<LoginData> rows;
  EXPECT_EQ(0u, db.QueryAllLoginData(rows));
  // The comparison is exact, so an additional table fails it too. SQLite itself makes the
  // sqlite_autoindex entries, for a primary key or unique constraint of the table named in them.
  EXPECT_EQ((std::set<std::string>{"logindata", "logindatauidindex", "proxysettingdata",
                                   "proxydataindex", "foreignarea", "loginforeigncode",
                                   "sqlite_autoindex_logindata_1",
                                   "sqlite_autoindex_loginforeigncode_1"}),
            SchemaNames(kDatabaseKey));
}

TEST_F(LoginDBTest, LoadingTwiceKeepsTheFile) {
  {
    // The scope ends the first LoginDB before the insert, so the second load meets a file that
    // already holds a row. A load that made the tables afresh would lose it.
    vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
    ASSERT_TRUE(db.LoadFile(DbPath()));
  }
  ASSERT_EQ(SQLITE_OK, Execute("INSERT INTO logindata VALUES('ann','Ann','',0,1,0,0)"));
  vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
  ASSERT_TRUE(db.LoadFile(DbPath()));
  std::list<LoginData> rows;
  EXPECT_EQ(1u, db.QueryAllLoginData(rows));
}

TEST_F(LoginDBTest, TheFileIsUnreadableWithoutTheKey) {
  {
    vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
    ASSERT_TRUE(db.LoadFile(DbPath()));
  }
  std::string bytes = app_test::ReadTextFile(vbase::UTF8ToUTF16(DbPath()));
  ASSERT_FALSE(bytes.empty());
  // An unencrypted SQLite file starts with this text and holds its table names in the clear.
  EXPECT_EQ(std::string::npos, bytes.find("SQLite format 3"));
  EXPECT_EQ(std::string::npos, bytes.find("logindata"));
  EXPECT_TRUE(SchemaNames("").empty());
  EXPECT_TRUE(SchemaNames("another key").empty());

  // This key is as long as the right one, so its length cannot be the reason for the refusal.
  vel_comp::LoginDB other(std::string("ffffffffffffffffffffffffffffffff"), kPasswordKey);
  EXPECT_FALSE(other.LoadFile(DbPath()));
  std::list<LoginData> rows;
  EXPECT_EQ(0u, other.QueryAllLoginData(rows));
}

TEST_F(LoginDBTest, RowsComeInOrderWithNullTextsEmptyAndBytesCut) {
  vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
  ASSERT_TRUE(db.LoadFile(DbPath()));
  // The type 257 does not fit in a byte: its low eight bits are 257 - 256 = 1, the value expected
  // below. The 1, 2, 3 after it tell status, remember and auto_login apart.
  ASSERT_EQ(SQLITE_OK, Execute("INSERT INTO logindata VALUES('ann',NULL,NULL,257,1,2,3);"
                               "INSERT INTO logindata VALUES('bob','Bob','',0,1,0,0)"));
  std::list<LoginData> rows;
  ASSERT_EQ(2u, db.QueryAllLoginData(rows));
  const LoginData& first = rows.front();
  EXPECT_EQ("ann", first.user_id);
  EXPECT_EQ("", first.user_name);
  EXPECT_EQ("", first.user_password);
  EXPECT_EQ(1, first.type);
  EXPECT_EQ(1, first.status);
  EXPECT_EQ(2, first.remember);
  EXPECT_EQ(3, first.auto_login);
  EXPECT_EQ("bob", rows.back().user_id);
}

TEST_F(LoginDBTest, StoredPasswordsAreDecryptedWithThePasswordKey) {
  vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
  ASSERT_TRUE(db.LoadFile(DbPath()));
  vbase::Encrypt_Impl encrypt;
  ASSERT_TRUE(encrypt.SetMethod(vbase::kEncryptAes128Ecb));
  ASSERT_TRUE(encrypt.SetEncryptKey(kPasswordKey));
  std::string cipher;
  ASSERT_TRUE(encrypt.Encrypt(std::string("velmora01"), cipher));
  // The cipher is stored as hexadecimal text, so the reader has to decode it before decrypting.
  std::string sql = "INSERT INTO logindata VALUES('ann','Ann','" +
                    vbase::BinaryToHexString(cipher) + "',0,1,1,0)";
  ASSERT_EQ(SQLITE_OK, Execute(sql.c_str()));
  std::list<LoginData> rows;
  ASSERT_EQ(1u, db.QueryAllLoginData(rows));
  EXPECT_EQ("velmora01", rows.front().user_password);
}

TEST_F(LoginDBTest, AMissingFolderFailsTheLoad) {
  vel_comp::LoginDB db(kDatabaseKey, kPasswordKey);
  // SQLite creates a missing file but not a missing folder.
  EXPECT_FALSE(db.LoadFile(vbase::UTF16ToUTF8(folder_.path()) + "missing\\app_login_data.db"));
  std::list<LoginData> rows;
  EXPECT_EQ(0u, db.QueryAllLoginData(rows));
}

}  // namespace
