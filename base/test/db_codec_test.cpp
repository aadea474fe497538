#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "base/db/database.h"
#include "base/db/sqlite_page_codec.h"
#include "base/db/sqlite_page_crypto.h"
#include "base/test/db_test_util.h"
#include "base/test/temp_dir_test_util.h"

namespace {

using vbase_test::FirstReadResult;
using vbase_test::QueryText;
using vbase_test::ReadRawFile;
using vbase_test::ScopedTempDir;
using vbase_test::SqliteHeader;

// A table with enough rows to span many pages.
void FillTable(vdb::SQLiteDB& db, const char* table, int rows) {
  // A fatal assertion in this void helper leaves only the helper, so the calling test goes on and
  // reports its own failures too.
  ASSERT_EQ(SQLITE_OK, db.Query((std::string("CREATE TABLE ") + table + "(id INTEGER PRIMARY KEY, body TEXT)").c_str()));
  // One transaction around the loop gives a single commit; without it each insert would commit,
  // and sync the file, on its own.
  ASSERT_EQ(SQLITE_OK, db.Query("BEGIN"));
  for (int i = 0; i < rows; ++i) {
    vdb::SQLiteStatement insert;
    ASSERT_EQ(SQLITE_OK, db.Compile(insert, (std::string("INSERT INTO ") + table + " VALUES(?, ?)").c_str()));
    // The number varies the length: row 7 has 155 characters and row 123 has 157. At 500 rows that
    // is about 78,000 bytes of text, roughly twenty pages of 4096.
    const std::string body = "row " + std::to_string(i) + std::string(150, 'x');
    insert.BindInt(1, i);
    insert.BindText(2, body.c_str(), static_cast<int>(body.size()));
    ASSERT_EQ(SQLITE_DONE, insert.NextRow());
  }
  ASSERT_EQ(SQLITE_OK, db.Query("COMMIT"));
}

// Condenses a table into one comparable text of row count, total body length and greatest body.
// For 300 rows from FillTable the lengths add up to 10*155 + 90*156 + 200*157 = 46990, so the text
// starts "300:46990:row 9x", because 'x' sorts after any digit. On an empty table the sum is NULL,
// which makes the whole concatenation NULL and the result an empty string.
std::string Checksum(vdb::SQLiteDB& db, const char* table) {
  return QueryText(db, (std::string("SELECT count(*) || ':' || sum(length(body)) || ':' || max(body) FROM ") + table).c_str());
}

// Page numbers start at 1 as in SQLite, so page 3 of a 4096-byte file begins at offset 8192. An
// offset beyond the end of the file makes substr throw, and a short last page comes back short.
std::string Page(const std::string& file, int page_size, int page_number) {
  return file.substr(static_cast<size_t>(page_size) * (page_number - 1), page_size);
}

TEST(DbCodec, EncryptedDatabaseRoundTripsAndHidesItsHeader) {
  ScopedTempDir dir;
  const std::string path = dir.Utf8Path(L"round.db");
  std::string written;
  {
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), "passphrase"));
    FillTable(db, "t", 500);
    written = Checksum(db, "t");
  }
  const std::string raw = ReadRawFile(dir.Path(L"round.db"));
  // Guards the search below: at least ten pages must exist, or the absence of row text would say
  // little.
  ASSERT_GE(raw.size(), 4096u * 10);
  EXPECT_NE(SqliteHeader(), raw.substr(0, 16));
  // In a plain file this text would occur in rows 1, 10 to 19 and 100 to 199, so it does not hang
  // on one particular page.
  EXPECT_EQ(std::string::npos, raw.find("row 1")) << "plain text of a row on disk";

  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(path.c_str(), "passphrase"));
  EXPECT_EQ(written, Checksum(db, "t"));
  EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
}

TEST(DbCodec, IdenticalPagesDifferOnDisk) {
  ScopedTempDir dir;
  // Two one-page tables with the same rows: their leaf pages (2 and 3) are
  // byte for byte the same in a plain file.
  auto build = [&](const wchar_t* name, const std::string& key) {
    vdb::SQLiteDB db;
    EXPECT_TRUE(db.Open(dir.Utf8Path(name).c_str(), key));
    EXPECT_EQ(SQLITE_OK, db.Query("CREATE TABLE a(v TEXT); CREATE TABLE b(v TEXT);"
                                  "INSERT INTO a VALUES('same'); INSERT INTO b VALUES('same');"));
  };
  build(L"plain.db", "");
  build(L"keyed.db", "k");
  const std::string plain = ReadRawFile(dir.Path(L"plain.db"));
  const std::string keyed = ReadRawFile(dir.Path(L"keyed.db"));
  // Equal sizes show that encryption works in place within a page and adds no bytes to the file.
  ASSERT_EQ(plain.size(), keyed.size());
  // Precondition for the next check: only if the plain pages are equal does a difference between
  // the keyed ones come from the page number.
  ASSERT_EQ(Page(plain, 4096, 2), Page(plain, 4096, 3));
  EXPECT_NE(Page(keyed, 4096, 2), Page(keyed, 4096, 3));
  EXPECT_NE(Page(plain, 4096, 2), Page(keyed, 4096, 2));
}

// Covers a wrong key, a missing key and a key given for a plain file. In each case page 1 as the
// reader sees it does not start with SQLite's header text, which SQLite reports as not being a
// database.
TEST(DbCodec, MismatchedKeyFailsTheFirstReadWithNotADatabase) {
  struct Case {
    const char* written_with;
    const char* read_with;
  } const cases[] = {{"right", "wrong"}, {"right", ""}, {"", "some key"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_with) + " / " + c.read_with);
    ScopedTempDir dir;
    const std::string path = dir.Utf8Path(L"k.db");
    {
      vdb::SQLiteDB db;
      ASSERT_TRUE(db.Open(path.c_str(), c.written_with));
      ASSERT_EQ(SQLITE_OK, db.Query("CREATE TABLE t(v); INSERT INTO t VALUES(1);"));
    }
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), c.read_with));  // not noticed on open
    // FirstReadResult turns a returned row into SQLITE_OK, so a read that succeeded by mistake
    // would show up here as 0.
    EXPECT_EQ(SQLITE_NOTADB, FirstReadResult(db));
  }
}

TEST(DbCodec, PageSizesFromSmallestToLargestRoundTripAndRollBack) {
  // 512 and 65536 are the limits SQLite allows for a page size.
  for (int page_size : {512, 1024, 4096, 65536}) {
    SCOPED_TRACE(page_size);
    ScopedTempDir dir;
    const std::string path = dir.Utf8Path(L"p.db");
    std::string committed;
    {
      vdb::SQLiteDB db;
      ASSERT_TRUE(db.Open(path.c_str(), "key"));
      // The size must be chosen after the key is set but before the first table is created, since
      // SQLite fixes it when it writes the first page.
      ASSERT_EQ(SQLITE_OK, db.Query(("PRAGMA page_size=" + std::to_string(page_size)).c_str()));
      FillTable(db, "t", 300);
      committed = Checksum(db, "t");
      // A rolled-back transaction plays its journal back through the codec.
      ASSERT_EQ(SQLITE_OK, db.Query("BEGIN; UPDATE t SET body = 'changed'; DELETE FROM t WHERE id > 100;"));
      ASSERT_EQ(SQLITE_OK, db.Query("ROLLBACK"));
      // The transaction changed every body and deleted ids 101 to 299, which is 199 of the 300
      // rows. Any part of it that survived the rollback would alter the count, the length sum or
      // the greatest body.
      EXPECT_EQ(committed, Checksum(db, "t"));
    }
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), "key"));
    EXPECT_EQ(committed, Checksum(db, "t"));
    // Known once page 1 has been decoded (the header is encrypted too).
    EXPECT_EQ(std::to_string(page_size), QueryText(db, "PRAGMA page_size"));
    EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
  }
}

TEST(DbCodec, VacuumKeepsThePageSizeOfAnEncryptedDatabase) {
  ScopedTempDir dir;
  const std::string path = dir.Utf8Path(L"v.db");
  std::string content;
  {
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), "key"));
    FillTable(db, "t", 300);
    // Removes the 150 even ids, which leaves gaps in the pages for VACUUM to close up, so the
    // rebuilt file is not a mere copy of the old one.
    ASSERT_EQ(SQLITE_OK, db.Query("DELETE FROM t WHERE id % 2 = 0"));
    content = Checksum(db, "t");
    // Pages are encrypted in units of their size: a VACUUM into another
    // page size would scramble them, so the change is refused.
    EXPECT_EQ(SQLITE_ERROR, db.Query("PRAGMA page_size=1024"));
    // Naming the size already in use is accepted; only a real change is an error.
    EXPECT_EQ(SQLITE_OK, db.Query("PRAGMA page_size=4096"));
    ASSERT_EQ(SQLITE_OK, db.Query("VACUUM"));

    // A copy of a database of another page size is refused as well.
    vdb::SQLiteDB small_pages;
    ASSERT_TRUE(small_pages.Open(dir.Utf8Path(L"small.db").c_str(), ""));
    ASSERT_EQ(SQLITE_OK, small_pages.Query("PRAGMA page_size=1024; CREATE TABLE s(v); INSERT INTO s VALUES(1);"));
    sqlite3_backup* backup = sqlite3_backup_init(db.handle(), "main", small_pages.handle(), "main");
    ASSERT_NE(nullptr, backup);
    // A step count of -1 asks for all remaining pages in one call, so SQLITE_DONE would mean that
    // the whole copy went through.
    EXPECT_NE(SQLITE_DONE, sqlite3_backup_step(backup, -1));
    // Ends the backup and rolls back any write it had begun on the destination, which has to
    // happen before db is queried again.
    sqlite3_backup_finish(backup);
    EXPECT_EQ(content, Checksum(db, "t"));
  }
  EXPECT_NE(SqliteHeader(), ReadRawFile(dir.Path(L"v.db")).substr(0, 16));
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(path.c_str(), "key"));
  EXPECT_EQ(content, Checksum(db, "t"));
  EXPECT_EQ("4096", QueryText(db, "PRAGMA page_size"));
  EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
}

// Runs the rekey on a filled database in three directions: one key to another, key to plain, and
// plain to key. Each result is checked on the same connection, in the raw header, with the new key
// and finally with the old one.
TEST(DbCodec, RekeyChangesAddsOrRemovesTheKey) {
  struct Case {
    const char* old_key;
    const char* new_key;
  } const cases[] = {{"old", "new"}, {"old", ""}, {"", "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.old_key) + " -> " + c.new_key);
    ScopedTempDir dir;
    const std::string path = dir.Utf8Path(L"r.db");
    std::string content;
    {
      vdb::SQLiteDB db;
      ASSERT_TRUE(db.Open(path.c_str(), c.old_key));
      FillTable(db, "t", 400);
      content = Checksum(db, "t");
      // The key goes in as bytes with an explicit length, and a length of 0 asks for a plain file.
      ASSERT_EQ(SQLITE_OK, PageCodecRekey(db.handle(), c.new_key, static_cast<int>(strlen(c.new_key))));
      EXPECT_EQ(content, Checksum(db, "t"));  // the connection goes on working
    }
    const bool plain_now = c.new_key[0] == '\0';
    // The header may be readable exactly when the new key is empty: for "old" to "" both sides are
    // true, for "" to "new" both are false.
    EXPECT_EQ(plain_now, ReadRawFile(dir.Path(L"r.db")).substr(0, 16) == SqliteHeader());
    {
      vdb::SQLiteDB db;
      ASSERT_TRUE(db.Open(path.c_str(), c.new_key));
      EXPECT_EQ(content, Checksum(db, "t"));
      EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
    }
    // The old key must have stopped working. For "" to "new" this means opening without a key, and
    // for "old" to "" it means giving a key to a file that is now plain.
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), c.old_key));
    EXPECT_EQ(SQLITE_NOTADB, FirstReadResult(db));
  }
}

TEST(DbCodec, FailedRekeyLeavesTheOldKeyWorking) {
  struct Case {
    const char* old_key;
    const char* new_key;
  } const cases[] = {{"old", "new"}, {"old", ""}, {"", "new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.old_key) + " -> " + c.new_key);
    ScopedTempDir dir;
    const std::string path = dir.Utf8Path(L"f.db");
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path.c_str(), c.old_key));
    FillTable(db, "t", 400);
    const std::string content = Checksum(db, "t");

    // A reader on another connection holds its shared lock, so the rekey
    // journals every page and then cannot commit.
    vdb::SQLiteDB reader;
    ASSERT_TRUE(reader.Open(path.c_str(), c.old_key));
    vdb::SQLiteStatement open_read;
    ASSERT_EQ(SQLITE_OK, reader.Compile(open_read, "SELECT id FROM t"));
    ASSERT_EQ(SQLITE_ROW, open_read.NextRow());
    EXPECT_EQ(SQLITE_BUSY, PageCodecRekey(db.handle(), c.new_key, static_cast<int>(strlen(c.new_key))));
    // The statement is finalised before Close, because Close keeps a connection that still has an
    // open statement, and with it the lock.
    open_read.Finalize();
    reader.Close();

    // Content is compared twice: first on the connection whose rekey failed, which shows that it
    // went back to its old key, then after a reopen, which shows that the file did too.
    EXPECT_EQ(content, Checksum(db, "t"));
    db.Close();
    ASSERT_TRUE(db.Open(path.c_str(), c.old_key));
    EXPECT_EQ(content, Checksum(db, "t"));
    EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
  }
}

TEST(DbCodec, AttachWithoutKeyTakesTheMainDatabasesKey) {
  for (const char* main_key : {"main key", ""}) {
    SCOPED_TRACE(main_key);
    ScopedTempDir dir;
    {
      vdb::SQLiteDB db;
      ASSERT_TRUE(db.Open(dir.Utf8Path(L"main.db").c_str(), main_key));
      // There is no KEY clause, so the key of the new file can come only from the main connection.
      const std::string attach = "ATTACH '" + dir.Utf8Path(L"second.db") + "' AS aux";
      ASSERT_EQ(SQLITE_OK, db.Query(attach.c_str()));
      ASSERT_EQ(SQLITE_OK, db.Query("CREATE TABLE aux.t(v); INSERT INTO aux.t VALUES('attached');"));
      ASSERT_EQ(SQLITE_OK, db.Query("DETACH aux"));
    }
    const bool keyed = main_key[0] != '\0';
    EXPECT_EQ(!keyed, ReadRawFile(dir.Path(L"second.db")).substr(0, 16) == SqliteHeader());
    // Opens the attached file by itself. The main passphrase is enough, since key derivation takes
    // only the passphrase and nothing from the file.
    vdb::SQLiteDB aux;
    ASSERT_TRUE(aux.Open(dir.Utf8Path(L"second.db").c_str(), main_key));
    EXPECT_EQ("attached", QueryText(aux, "SELECT v FROM t"));
  }
}

TEST(DbCodec, KeyPragmasReachTheCodec) {
  ScopedTempDir dir;
  const std::string path = dir.Utf8Path(L"pragma.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA key='first'; CREATE TABLE t(v); INSERT INTO t VALUES(7);",
                                    nullptr, nullptr, nullptr));
  // "second" in hexadecimal.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA hexrekey='7365636f6e64'", nullptr, nullptr, nullptr));
  EXPECT_EQ(SQLITE_ERROR, sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr));
  EXPECT_EQ(SQLITE_ERROR, sqlite3_exec(db, "PRAGMA hexkey='abc'", nullptr, nullptr, nullptr));
  sqlite3_close(db);

  vdb::SQLiteDB reopened;
  ASSERT_TRUE(reopened.Open(path.c_str(), "second"));
  EXPECT_EQ("7", QueryText(reopened, "SELECT v FROM t"));
  // The refused switch to WAL left the rollback journal in use.
  EXPECT_EQ("delete", QueryText(reopened, "PRAGMA journal_mode"));
}

TEST(DbCodec, GetKeyTellsOnlyWhetherTheMainDatabaseIsKeyed) {
  ScopedTempDir dir;
  for (const char* key : {"secret", ""}) {
    vdb::SQLiteDB db;
    // The two rounds share a directory, so each key gets its own file; otherwise the second would
    // open the first one's encrypted database.
    ASSERT_TRUE(db.Open(dir.Utf8Path(key[0] ? L"a.db" : L"b.db").c_str(), key));
    // Both outputs start with values the function must overwrite, a non-null pointer and -1, so a
    // call that wrote nothing would fail the checks.
    void* key_pointer = &db;
    int length = -1;
    PageCodecGetKey(db.handle(), 0, &key_pointer, &length);
    EXPECT_EQ(nullptr, key_pointer);
    // The length is only a flag: "secret" has six bytes but gives 1.
    EXPECT_EQ(key[0] ? 1 : 0, length);
  }
}

TEST(DbCodec, OneConnectionServesSeveralThreads) {
  ScopedTempDir dir;
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(dir.Utf8Path(L"threads.db").c_str(), "key"));
  // Each insert its own transaction; no disk flushes, so the test stays quick.
  ASSERT_EQ(SQLITE_OK, db.Query("PRAGMA synchronous=OFF; CREATE TABLE t(thread INTEGER, i INTEGER, body TEXT)"));
  const int kThreads = 4;
  const int kRows = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. db is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&db, t] {
      for (int i = 0; i < kRows; ++i) {
        const std::string sql = "INSERT INTO t VALUES(" + std::to_string(t) + "," + std::to_string(i) +
                                ", '" + std::string(300, 'a' + t) + "')";
        EXPECT_EQ(SQLITE_OK, db.Query(sql.c_str()));
      }
    });
  }
  // Joining comes before the count so that all 4 * 50 = 200 inserts are finished, and destroying a
  // thread that was not joined would terminate the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::to_string(kThreads * kRows), QueryText(db, "SELECT count(*) FROM t"));
  EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
}

TEST(DbCodecCrypto, KeyDerivationIsStableAndUsesTheFirst32Bytes) {
  unsigned char a[16], b[16], c[16], d[16];
  const std::string long_passphrase(40, 'p');
  PageCodecDeriveKey("passphrase", 10, a);
  PageCodecDeriveKey("passphrase", 10, b);
  PageCodecDeriveKey(long_passphrase.data(), 40, c);
  // The 40-byte and 32-byte inputs share their first 32 bytes, so c and d must be equal.
  PageCodecDeriveKey(long_passphrase.data(), 32, d);
  EXPECT_EQ(0, memcmp(a, b, 16));
  EXPECT_EQ(0, memcmp(c, d, 16));
  EXPECT_NE(0, memcmp(a, c, 16));
  // Reuses b for a passphrase that differs from the first only in its last letter.
  PageCodecDeriveKey("passphrasf", 10, b);
  EXPECT_NE(0, memcmp(a, b, 16));
}

TEST(DbCodecCrypto, PagesRoundTripWithPerPageKeyAndIv) {
  unsigned char key[16];
  PageCodecDeriveKey("k", 1, key);
  EVP_CIPHER_CTX* aes = PageCodecNewAesContext();
  ASSERT_NE(nullptr, aes);
  std::string plain(1024, '\0');
  // Fills the page with a pattern instead of zeros: multiples of 7 modulo 256, so byte 37 is 259 -
  // 256 = 3. Neighbouring blocks differ, and a block decrypted to the wrong place would be
  // noticed.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  std::string page2 = plain, page3 = plain;
  // Encryption overwrites the buffer, which is why each page number works on its own copy of
  // plain.
  ASSERT_TRUE(PageCodecEncryptPage(aes, key, 2, reinterpret_cast<unsigned char*>(&page2[0]), 1024));
  ASSERT_TRUE(PageCodecEncryptPage(aes, key, 3, reinterpret_cast<unsigned char*>(&page3[0]), 1024));
  EXPECT_NE(page2, page3);
  EXPECT_NE(plain, page2);
  ASSERT_TRUE(PageCodecDecryptPage(aes, key, 2, reinterpret_cast<unsigned char*>(&page2[0]), 1024));
  EXPECT_EQ(plain, page2);
  // Blocks in the middle of a page decrypt from the cipher block before them.
  ASSERT_TRUE(PageCodecEncryptPage(aes, key, 3, reinterpret_cast<unsigned char*>(&page3[0]), 0) == 0);
  // Takes cipher bytes 32 to 63, the third and fourth blocks. The call below also gets a pointer
  // to byte 16, the cipher block just before them, and decrypts middle in place. The zero-length
  // encryption above must have left page3 untouched for this to work.
  std::string middle = page3.substr(32, 32);
  ASSERT_TRUE(PageCodecDecryptBlocks(aes, key, 3, reinterpret_cast<const unsigned char*>(page3.data()) + 16,
                                     reinterpret_cast<unsigned char*>(&middle[0]), 32));
  EXPECT_EQ(plain.substr(32, 32), middle);
  EVP_CIPHER_CTX_free(aes);

  unsigned char iv1[16], iv2[16];
  // The IV is computed from the page number alone, without the key.
  PageCodecPageIv(1, iv1);
  PageCodecPageIv(2, iv2);
  EXPECT_NE(0, memcmp(iv1, iv2, 16));
}

}  // namespace
