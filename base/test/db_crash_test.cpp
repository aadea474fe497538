// A process killed in the middle of writing an encrypted database leaves a
// file that reopens with its key and holds either the old or the new state.
// The writer is this test program itself, started again with a filter that
// selects the disabled writer test and with its task in the environment.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <string>

#include "base/db/database.h"
#include "base/test/db_test_util.h"
#include "base/test/temp_dir_test_util.h"
#include "base/util/unicode_conversion.h"

namespace {

using vbase_test::QueryText;
using vbase_test::ReadRawFile;
using vbase_test::ScopedTempDir;

const char kKey[] = "crash test key";
const int kRows = 2000;
const wchar_t kPathVariable[] = L"VEL_DB_CRASH_PATH";
const wchar_t kModeVariable[] = L"VEL_DB_CRASH_MODE";
const wchar_t kEventVariable[] = L"VEL_DB_CRASH_EVENT";

std::wstring GetVariable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Every row carries the generation of the transaction that wrote it.
void CreateDatabase(const std::string& path) {
  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(path.c_str(), kKey));
  ASSERT_EQ(SQLITE_OK, db.Query("CREATE TABLE t(id INTEGER PRIMARY KEY, generation INTEGER, body TEXT)"));
  ASSERT_EQ(SQLITE_OK, db.Query("BEGIN"));
  for (int i = 0; i < kRows; ++i) {
    const std::string sql = "INSERT INTO t VALUES(" + std::to_string(i) + ", 1, '" + std::string(200, 'a') + "')";
    ASSERT_EQ(SQLITE_OK, db.Query(sql.c_str()));
  }
  ASSERT_EQ(SQLITE_OK, db.Query("COMMIT"));
}

// "min max count" of the generations, after checking the file's integrity.
std::string Generations(const std::string& path) {
  vdb::SQLiteDB db;
  EXPECT_TRUE(db.Open(path.c_str(), kKey));
  EXPECT_EQ("ok", QueryText(db, "PRAGMA integrity_check"));
  return QueryText(db, "SELECT min(generation) || ' ' || max(generation) || ' ' || count(*) FROM t");
}

// Starts the writer, waits until it reports that it reached the point to
// be killed at, waits a further delay and kills it.
void RunAndKillWriter(const std::wstring& path, const wchar_t* mode, DWORD delay_ms) {
  const std::wstring event_name = L"vel_db_crash_" + std::to_wstring(GetCurrentProcessId()) + L"_" + mode;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(nullptr, ready);
  SetEnvironmentVariableW(kPathVariable, path.c_str());
  SetEnvironmentVariableW(kModeVariable, mode);
  SetEnvironmentVariableW(kEventVariable, event_name.c_str());

  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_also_run_disabled_tests --gtest_filter=DbCrashWriter.DISABLED_Write";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  SetEnvironmentVariableW(kPathVariable, nullptr);
  HANDLE waits[2] = {ready, process.hProcess};
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
  EXPECT_EQ(WAIT_OBJECT_0, woke) << "the writer ended or hung before its kill point";
  if (delay_ms > 0) Sleep(delay_ms);
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(ready);
}

TEST(DbCrash, KilledInsideATransactionWhosePagesReachedTheFileRollsBack) {
  ScopedTempDir dir;
  const std::wstring path = dir.Path(L"crash.db");
  CreateDatabase(vbase::UTF16ToUTF8(path));
  const std::string before = ReadRawFile(path);
  RunAndKillWriter(path, L"open_transaction", 0);

  // The writer's small cache spilled changed pages into the file and left
  // the journal behind: the next open must roll it back through the codec.
  const std::string during = ReadRawFile(path);
  const std::string journal = ReadRawFile(dir.Path(L"crash.db-journal"));
  EXPECT_NE(before, during) << "no page of the transaction reached the file";
  ASSERT_GT(journal.size(), 4096u * 10);
  // Neither the old rows (journal images) nor the new ones are in the clear.
  EXPECT_EQ(std::string::npos, journal.find(std::string(64, 'a')));
  EXPECT_EQ(std::string::npos, during.find(std::string(64, 'A')));
  EXPECT_EQ("1 1 " + std::to_string(kRows), Generations(vbase::UTF16ToUTF8(path)));
}

TEST(DbCrash, KilledWhileCommittingLeavesOneWholeGeneration) {
  ScopedTempDir dir;
  const std::wstring path = dir.Path(L"crash.db");
  CreateDatabase(vbase::UTF16ToUTF8(path));
  // Kills at different moments of a run of transactions, each of which
  // rewrites every row.
  for (DWORD delay : {0u, 15u, 40u}) {
    SCOPED_TRACE(delay);
    RunAndKillWriter(path, L"commit_loop", delay);
    const std::string generations = Generations(vbase::UTF16ToUTF8(path));
    const size_t space = generations.find(' ');
    ASSERT_NE(std::string::npos, space);
    const std::string low = generations.substr(0, space);
    EXPECT_EQ(low + " " + low + " " + std::to_string(kRows), generations);
  }
}

// The writer half, run only in the child process.
TEST(DbCrashWriter, DISABLED_Write) {
  const std::wstring path = GetVariable(kPathVariable);
  const std::wstring mode = GetVariable(kModeVariable);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, GetVariable(kEventVariable).c_str());
  if (path.empty() || ready == nullptr) GTEST_SKIP() << "run by the crash tests only";

  vdb::SQLiteDB db;
  ASSERT_TRUE(db.Open(vbase::UTF16ToUTF8(path).c_str(), kKey));
  int generation = atoi(QueryText(db, "SELECT max(generation) FROM t").c_str());
  if (mode == L"open_transaction") {
    ASSERT_EQ(SQLITE_OK, db.Query("PRAGMA cache_size=10"));
    ASSERT_EQ(SQLITE_OK, db.Query("BEGIN"));
    ASSERT_EQ(SQLITE_OK, db.Query("UPDATE t SET generation = 2, body = upper(body)"));
    SetEvent(ready);
    Sleep(INFINITE);
  }
  for (;;) {
    ++generation;
    const std::string sql = "BEGIN; UPDATE t SET generation = " + std::to_string(generation) + "; COMMIT;";
    ASSERT_EQ(SQLITE_OK, db.Query(sql.c_str()));
    SetEvent(ready);
  }
}

}  // namespace
