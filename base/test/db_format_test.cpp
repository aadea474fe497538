// Known answers of the encrypted database format. The fixed bytes below and
// the fixture base/test/data/encrypted_login.db were checked with
// tools/db-format-reference.py, a second implementation of the format that
// shares no code with the codec: a mistake that the codec makes the same way
// when writing and reading (which round trips cannot see) shows here.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <string>

#include "base/db/database.h"
#include "base/db/sqlite_page_crypto.h"
#include "base/test/db_test_util.h"
#include "base/test/temp_dir_test_util.h"
#include "base/util/string_util.h"

namespace {

using vbase_test::FirstReadResult;
using vbase_test::QueryText;
using vbase_test::ReadRawFile;
using vbase_test::ScopedTempDir;
using vbase_test::SqliteHeader;
using vbase_test::WriteRawFile;

const char kPassphrase[] = "velmora fixture passphrase";

std::string Hex(const unsigned char* bytes, size_t size) {
  return vbase::BinaryToHexString(std::string(reinterpret_cast<const char*>(bytes), size));
}

std::string DerivedKey(const std::string& passphrase) {
  unsigned char key[PAGE_CODEC_KEY_SIZE];
  PageCodecDeriveKey(passphrase.data(), static_cast<int>(passphrase.size()), key);
  return Hex(key, sizeof(key));
}

TEST(DbFormatTest, KeysAndIvsAreTheFormatsOwn) {
  EXPECT_EQ("dc963cf89b43ad093378a2ff14cdef9c", DerivedKey(kPassphrase));
  EXPECT_EQ("1ed0b3d11eb935d323e975766e80cc70", DerivedKey(""));
  // Only the first 32 bytes of a passphrase count.
  EXPECT_EQ("6342466956651f77beb9c74a7849cf3d", DerivedKey("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ("6342466956651f77beb9c74a7849cf3d",
            DerivedKey("0123456789abcdef0123456789abcdef and more"));

  unsigned char key[PAGE_CODEC_KEY_SIZE];
  PageCodecDeriveKey(kPassphrase, static_cast<int>(sizeof(kPassphrase) - 1), key);
  unsigned char page_key[PAGE_CODEC_KEY_SIZE];
  PageCodecPageKey(key, 1, page_key);
  EXPECT_EQ("516bd38374b1946c13ee31f9ba4aa24b", Hex(page_key, sizeof(page_key)));
  PageCodecPageKey(key, 2, page_key);
  EXPECT_EQ("4941ee28921e858caff4a7a8ba16bfc4", Hex(page_key, sizeof(page_key)));
  unsigned char iv[PAGE_CODEC_BLOCK_SIZE];
  PageCodecPageIv(1, iv);
  EXPECT_EQ("3eb61b93a049f4c4779b378545a3fb01", Hex(iv, sizeof(iv)));
  PageCodecPageIv(2, iv);
  EXPECT_EQ("66ad02ebe45198136335a52626023bcd", Hex(iv, sizeof(iv)));
}

// The fixture: four pages of 512 bytes written by the codec, holding
//   login(account, name, remember): ('teacher01', '王老师', 1), ('student01', 'Ann', 0)
//   note(id, body): one row whose text fills a page of its own.
class DbFormatFixtureTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring fixture(program, length);
    fixture = fixture.substr(0, fixture.find_last_of(L'\\') + 1) +
              L"base_test_data\\encrypted_login.db";
    bytes_ = ReadRawFile(fixture);
    ASSERT_EQ(2048u, bytes_.size()) << "fixture missing beside the test program";
    // A copy: opening may leave a journal beside the file.
    path_ = dir_.Utf8Path(L"login.db");
    WriteRawFile(dir_.Path(L"login.db"), bytes_);
  }

  ScopedTempDir dir_;
  std::string path_;
  std::string bytes_;
};

TEST_F(DbFormatFixtureTest, TheFixtureReadsBackWithItsPassphrase) {
  EXPECT_NE(SqliteHeader(), bytes_.substr(0, 16)) << "the header is encrypted too";
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(path_.c_str(), kPassphrase));
  EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
  // Known once page 1 has been decoded.
  EXPECT_EQ("512", QueryText(db, "PRAGMA page_size"));
  EXPECT_EQ("4", QueryText(db, "PRAGMA page_count"));
  EXPECT_EQ("teacher01|\xE7\x8E\x8B\xE8\x80\x81\xE5\xB8\x88|1,student01|Ann|0",
            QueryText(db, "SELECT group_concat(account || '|' || name || '|' || remember) "
                          "FROM (SELECT * FROM login ORDER BY rowid)"));
  EXPECT_EQ("1|419|a page of its own: 0123",
            QueryText(db, "SELECT id || '|' || length(body) || '|' || substr(body, 1, 23) FROM note"));
}

TEST_F(DbFormatFixtureTest, AnotherPassphraseOrNoneCannotReadIt) {
  for (const char* passphrase : {"velmora fixture passphrasE", ""}) {
    SCOPED_TRACE(passphrase);
    vdb::SQLiteDB db;
    ASSERT_TRUE(db.Open(path_.c_str(), passphrase));
    EXPECT_EQ(SQLITE_NOTADB, FirstReadResult(db));
  }
}

}  // namespace
