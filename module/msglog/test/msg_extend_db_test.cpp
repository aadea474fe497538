/*
 * Exercises MsgExDB against real files in a temporary folder. Results are read back through the
 * class or with Rows, which opens a second connection and so sees only what has been committed to
 * the file. The captured log shows which failures were reported. GoogleTest builds a new fixture
 * for each test, so each begins without a database and serials start at 1.
 */
#include "module/msglog/msg_extend_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "base/file/file_util.h"
#include "base/log/log.h"
#include "base/test/log_file_test_util.h"
#include "base/test/temp_dir_test_util.h"

namespace {

// The keys of two accounts (MD5 texts, as the SDK gives them).
const char kAnnKey[] = "4c8f6e3d1b1a07d0b3f5ff1f3ce1e5e5";
const char kBobKey[] = "9f9d51bc70ef21ca5c14f307980a29d8";

class MsgExDBTest : public ::testing::Test {
 protected:

  std::string DbPath() { return folder_.Utf8Path(L"msg_extend.db"); }
  std::string Log() { return log_.Text(); }
  // Runs |sql| through a connection of the test's own and returns the first
  // column of its rows joined by "|", or "error N".
  std::string Rows(const std::string& key, const char* sql) {
    vdb::SQLiteDB db;
    if (!db.Open(DbPath().c_str(), key))
      return "error open";
    vdb::SQLiteStatement statement;
    int result = db.Compile(statement, sql);
    if (result != SQLITE_OK)
      return "error " + std::to_string(result);
    std::string rows;
    while ((result = statement.NextRow()) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement.handle(), 0);
      // A NULL column shows as "NULL", so it cannot pass for empty text.
      rows += (rows.empty() ? "" : "|") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    // The loop also ends on an error; the rows gathered so far are then dropped in favour of the
    // code.
    if (result != SQLITE_DONE)
      return "error " + std::to_string(result);
    return rows;
  }

  vbase_test::ScopedTempDir folder_;
  // The initialiser uses folder_, so this must stay declared after it; it is also destroyed first,
  // before the folder.
  vbase_test::ScopedLogFile log_{folder_.Path(L"test.log")};
};

TEST_F(MsgExDBTest, TheFileIsEncryptedAndReopensWithTheAccountsKey) {
  {
    // The block closes this connection before the raw file is read and opened again.
    vel_comp::MsgExDB db(DbPath(), kAnnKey);
    ASSERT_TRUE(db.is_open());
    EXPECT_TRUE(db.InsertData("m1", "C:\\files\\a.txt", ""));
  }
  std::string file;
  ASSERT_TRUE(vbase::ReadFileData(folder_.Path(L"msg_extend.db"), file));
  EXPECT_NE(file.substr(0, 15), "SQLite format 3");
  // 26 is SQLITE_NOTADB. Open itself succeeds with a missing or wrong key; the mismatch shows once
  // a statement has to read the file.
  EXPECT_EQ(Rows("", "SELECT msg_id FROM msg_local_file"), "error 26");
  EXPECT_EQ(Rows(kBobKey, "SELECT msg_id FROM msg_local_file"), "error 26");

  vel_comp::MsgExDB again(DbPath(), kAnnKey);
  EXPECT_TRUE(again.is_open());
  // Starts as "x" so that the empty result below proves the stored text was copied out.
  std::string path, extend = "x";
  EXPECT_TRUE(again.QueryDataWithMsgId("m1", path, extend));
  EXPECT_EQ(path, "C:\\files\\a.txt");
  EXPECT_EQ(extend, "");
}

TEST_F(MsgExDBTest, StoringAPathTwiceKeepsOneRowWithTheLaterValues) {
  vel_comp::MsgExDB db(DbPath(), kAnnKey);
  EXPECT_TRUE(db.InsertData("m1", "C:\\old.txt", ""));
  EXPECT_TRUE(db.InsertData("m1", "C:\\新的.txt", "e"));
  EXPECT_TRUE(db.InsertData("m2", "C:\\other.txt", ""));
  EXPECT_EQ(Rows(kAnnKey, "SELECT msg_id || '=' || path || ',' || extend FROM msg_local_file "
                          "ORDER BY msg_id"),
            "m1=C:\\新的.txt,e|m2=C:\\other.txt,");
}

TEST_F(MsgExDBTest, AMissingRowIsNotAnErrorAndWritesNoLog) {
  vel_comp::MsgExDB db(DbPath(), kAnnKey);
  std::string path = "keep", extend = "keep";
  EXPECT_FALSE(db.QueryDataWithMsgId("never", path, extend));
  EXPECT_EQ(path, "keep");
  EXPECT_EQ(Log().find("QueryDataWithMsgId"), std::string::npos);
}

TEST_F(MsgExDBTest, NotificationsAppendRowsWithGrowingSerials) {
  vel_comp::MsgExDB db(DbPath(), kAnnKey);
  vel::SysMessage message;
  message.receiver_accid = "ann";
  message.sender_accid = "bob";
  message.type = 100;
  message.timetag = 1700000000123LL;
  // This is 2^53 + 1, which a double cannot hold exactly, so a detour through floating point would
  // change the last digit.
  message.id = 9007199254740993LL;
  message.content = "hello";
  message.attach = "{\"k\":1}";
  message.status = 1;
  EXPECT_TRUE(db.InsertMsgData(message));
  message.msg_setting.need_offline = 1;
  message.msg_setting.push_content = "push";
  EXPECT_TRUE(db.InsertMsgData(message));
  // In SQL, || with a NULL operand gives NULL, so one NULL column would turn the whole row into
  // "NULL"; the match shows that empty texts are stored as empty. The first row's -1 is
  // need_offline left at its default.
  EXPECT_EQ(Rows(kAnnKey,
                 "SELECT serial || ',' || to_account || ',' || from_account || ',' || msg_type || ',' "
                 "|| msg_time || ',' || msg_id || ',' || save_flag || ',' || msg_body || ',' || "
                 "msg_attach || ',' || apns_text || ',' || msg_status || ',[' || msg_param || ']' "
                 "FROM custom_msglog ORDER BY serial"),
            "1,ann,bob,100,1700000000123,9007199254740993,-1,hello,{\"k\":1},,1,[]|"
            "2,ann,bob,100,1700000000123,9007199254740993,1,hello,{\"k\":1},push,1,[]");
}

TEST_F(MsgExDBTest, WithoutAnOpenDatabaseEveryCallFailsWithReason21) {
  // A folder that does not exist cannot hold the file.
  vel_comp::MsgExDB db(folder_.Utf8Path(L"missing\\msg_extend.db"), kAnnKey);
  EXPECT_FALSE(db.is_open());
  std::string path, extend;
  EXPECT_FALSE(db.InsertData("m1", "a.txt", ""));
  EXPECT_FALSE(db.QueryDataWithMsgId("m1", path, extend));
  EXPECT_FALSE(db.InsertMsgData(vel::SysMessage()));
  // Read after all three calls; each logs 21, the value put in for a failed compile, not the code
  // SQLite gave.
  std::string log = Log();
  EXPECT_NE(log.find("error: insert MsgExDB for id: m1, path: a.txt, reason: 21"), std::string::npos);
  EXPECT_NE(log.find("error: QueryDataWithMsgId for id: m1, reason: 21"), std::string::npos);
  EXPECT_NE(log.find("error: InsertMsgData, reason: 21"), std::string::npos);
}

TEST_F(MsgExDBTest, WritesFromTwoThreadsAllLand) {
  vel_comp::MsgExDB db(DbPath(), kAnnKey);
  auto writer = [&db](const std::string& prefix, int* failures) {
    for (int i = 0; i < 50; ++i) {
      // The ids run from a0 to a49 and b0 to b49; a shared id would replace a row and lower the
      // count of 100.
      if (!db.InsertData(prefix + std::to_string(i), "p", "")) ++*failures;
      vel::SysMessage message;
      if (!db.InsertMsgData(message)) ++*failures;
    }
  };
  // One counter per thread, so the increments need no lock; they are added up only after both
  // joins.
  int failures_a = 0, failures_b = 0;
  std::thread a(writer, "a", &failures_a);
  std::thread b(writer, "b", &failures_b);
  a.join();
  b.join();
  EXPECT_EQ(failures_a + failures_b, 0);
  EXPECT_EQ(Rows(kAnnKey, "SELECT count(*) FROM msg_local_file"), "100");
  EXPECT_EQ(Rows(kAnnKey, "SELECT count(*) FROM custom_msglog"), "100");
}

}  // namespace
