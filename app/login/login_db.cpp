/*
 * Opens the encrypted store of saved logins, creates the tables it lacks and turns its rows into
 * LoginData records. The shared instance takes both keys when it is first asked for; Load finds
 * the file and hands over to LoadFile, which has to succeed in opening it before QueryAllLoginData
 * can return rows. Passwords are encrypted a second time inside the file, so reading a row also
 * runs DecryptPassword with the other key.
 */
#include "app/login/login_db.h"

#include <sqlite3.h>

#include "app/app_paths.h"
#include "app/server_conf.h"
#include "base/encrypt/encrypt_impl.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"

namespace vel_comp {

namespace {

const char kLoginDbFileName[] = "app_login_data.db";
const int kSqliteOk = 0;
const int kSqliteRow = 100;

// Executed at every load, in this order; "IF NOT EXISTS" makes repeats
// harmless.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS logindata(uid TEXT PRIMARY KEY, name TEXT, password TEXT, "
    "type INTEGER, status INTEGER, remember INTEGER, autologin INTEGER)",
    "CREATE INDEX IF NOT EXISTS logindatauidindex ON logindata(uid)",
    "CREATE TABLE IF NOT EXISTS proxysettingdata(proxytype INTEGER PRIMARY KEY, address TEXT, "
    "port TEXT, name TEXT, password TEXT, domain TEXT, valid INTEGER)",
    "CREATE INDEX IF NOT EXISTS proxydataindex ON proxysettingdata(proxytype)",
    "CREATE TABLE IF NOT EXISTS foreignarea(id INTEGER PRIMARY KEY, searchcode TEXT)",
    "CREATE TABLE IF NOT EXISTS loginforeigncode(uid TEXT PRIMARY KEY, code TEXT)",
};

// A NULL column reads as an empty text.
std::string ColumnText(sqlite3_stmt* row, int column) {
  const unsigned char* text = sqlite3_column_text(row, column);
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

LoginDB* LoginDB::GetInstance() {
  static LoginDB instance(GetLoginDatabaseKey(), GetLoginPasswordKey());
  return &instance;
}

LoginDB::LoginDB(const std::string& database_key, const std::string& password_key)
    : password_key_(password_key), database_key_(database_key) {}

LoginDB::~LoginDB() { db_.Close(); }

bool LoginDB::Load() {
  std::wstring folder = GetLocalDataPath();
  // Without the folder the file would land in the working directory.
  if (folder.empty())
    return false;
  // Nothing is put between folder and name, so the folder has to end in a separator.
  return LoadFile(vbase::UTF16ToUTF8(folder) + kLoginDbFileName);
}

bool LoginDB::LoadFile(const std::string& path) {
  db_path_ = path;
  if (!db_.Open(db_path_.c_str(), database_key_))
    return false;
  bool all_created = true;
  for (const char* statement : kCreateStatements) {
    // A failed statement does not stop the later ones; it only turns the result to false, with the
    // file left open.
    if (db_.Query(statement) != kSqliteOk)
      all_created = false;
  }
  return all_created;
}

uint32_t LoginDB::QueryAllLoginData(std::list<LoginData>& all_data) {
  all_data.clear();
  vbase::ScopedLock lock(lock_);
  vdb::SQLiteStatement statement;
  if (db_.Compile(statement, "SELECT * FROM logindata") == kSqliteOk) {
    // Anything but a row ends the loop, an error as well as the end of the table; rows read until
    // then stay in the list and in the count.
    while (statement.NextRow() == kSqliteRow) {
      LoginData data;
      ReadLoginData(statement, data);
      all_data.push_back(data);
    }
  }
  statement.Finalize();
  return static_cast<uint32_t>(all_data.size());
}

// Columns are read by position: 0 to 6 follow the order in CREATE TABLE logindata, which SELECT *
// keeps, so a column added in the middle would shift the fields after it.
void LoginDB::ReadLoginData(vdb::SQLiteStatement& statement, LoginData& data) {
  sqlite3_stmt* row = statement.handle();
  data.user_id = ColumnText(row, 0);
  data.user_name = ColumnText(row, 1);
  DecryptPassword(ColumnText(row, 2), data.user_password);
  // Integer columns are cut to their low byte.
  data.type = static_cast<uint8_t>(sqlite3_column_int(row, 3));
  data.status = static_cast<uint8_t>(sqlite3_column_int(row, 4));
  data.remember = static_cast<uint8_t>(sqlite3_column_int(row, 5));
  data.auto_login = static_cast<uint8_t>(sqlite3_column_int(row, 6));
}

bool LoginDB::DecryptPassword(const std::string& hex_text, std::string& plain_text) {
  vbase::Encrypt_Impl encrypt;
  if (!encrypt.SetMethod(vbase::kEncryptAes128Ecb) || !encrypt.SetDecryptKey(password_key_))
    return false;
  // The hexadecimal text is turned back into bytes first: a 16-byte AES block is stored as 32
  // characters.
  return encrypt.Decrypt(vbase::HexStringToBinary(hex_text), plain_text);
}

}  // namespace vel_comp
