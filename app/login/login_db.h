// The store of saved logins: "app_login_data.db" in the local data folder,
// an SQLite database encrypted page by page. The program creates the file
// and its tables and reads the saved logins; it writes no rows.
#ifndef APP_LOGIN_LOGIN_DB_H_
#define APP_LOGIN_LOGIN_DB_H_

#include <stdint.h>

#include <list>
#include <string>

#include "base/db/database.h"
#include "base/synchronization/lock.h"

// One saved login, a row of "logindata".
struct LoginData {
  std::string user_id;
  std::string user_name;
  std::string user_password;  // plain, after decryption
  uint8_t type = 0;
  uint8_t status = 0;         // 1 marks the saved login in use
  uint8_t remember = 0;
  uint8_t auto_login = 0;
};

namespace vel_comp {

class LoginDB {
 public:
  static LoginDB* GetInstance();

  // |database_key| opens the file, |password_key| decrypts stored passwords.
  LoginDB(const std::string& database_key, const std::string& password_key);
  virtual ~LoginDB();
  LoginDB(const LoginDB&) = delete;
  LoginDB& operator=(const LoginDB&) = delete;

  // Opens "app_login_data.db" in the local data folder.
  bool Load();
  // Opens the database at |path| (UTF-8) and creates the tables; true when
  // the file opened and every creation statement succeeded.
  bool LoadFile(const std::string& path);

  // Replaces |all_data| with every row of "logindata" and returns the count.
  uint32_t QueryAllLoginData(std::list<LoginData>& all_data);

  // Decrypts a stored password (hexadecimal text of its AES-128-ECB
  // ciphertext).
  bool DecryptPassword(const std::string& hex_text, std::string& plain_text);

  const std::string& db_path() const { return db_path_; }

 private:
  void ReadLoginData(vdb::SQLiteStatement& statement, LoginData& data);

  std::string db_path_;
  vdb::SQLiteDB db_;
  vbase::Lock lock_;
  std::string password_key_;
  std::string database_key_;
};

}  // namespace vel_comp

#endif  // APP_LOGIN_LOGIN_DB_H_
