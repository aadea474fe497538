// The process-wide login state: who is logged in (or logging in), the
// lesson's role and id, the login status, whether the SDK link is up, the
// saved login in use and the log and file-size settings. Used on the UI
// thread.
#ifndef APP_LOGIN_LOGIN_SESSION_H_
#define APP_LOGIN_LOGIN_SESSION_H_

#include <memory>
#include <string>

#include "app/login/login_db.h"

// Login status values.
enum LoginStatus {
  kLoginStatusNone = 0,
  kLoginStatusLogin = 1,       // the SDK login is under way
  kLoginStatusCancel = 2,      // the user cancelled a login under way
  kLoginStatusSuccess = 3,     // logged in
  kLoginStatusLogout = 4,      // logging out; the program is ending
};

class LoginSession {
 public:
  static LoginSession* GetInstance();

  LoginSession();
  ~LoginSession();
  LoginSession(const LoginSession&) = delete;
  LoginSession& operator=(const LoginSession&) = delete;

  // The account in lower case (A-Z only), UTF-8.
  std::string GetAccount() const { return account_; }
  // Lower-cases A-Z of a copy of |account| and compares it with the account.
  bool IsCurrentAccount(const std::string& account) const;
  // Stores the account (A-Z lowered), the token and the room id text of a
  // login that starts.
  void SetLoginInfo(const std::string& account, const std::string& token,
                    const std::string& room_id);
  std::string GetToken() const { return token_; }
  std::string GetRoomId() const { return room_id_; }

  std::string GetRole() const { return role_; }
  void SetRole(const std::string& role) { role_ = role; }
  std::string GetClassLessonId() const { return class_lesson_id_; }
  void SetClassLessonId(const std::string& id) { class_lesson_id_ = id; }

  int GetLoginStatus() const { return status_; }
  void SetLoginStatus(int status) { status_ = status; }

  bool IsLinked() const { return linked_; }
  // Stores the flag and tells the notify center's link observers.
  void SetLinked(bool linked);

  const LoginData& GetSavedLogin() const { return *saved_login_; }
  std::string GetSavedLoginName() const { return saved_login_name_; }

  int GetLogLevel() const { return log_level_; }
  // Megabytes.
  int GetLimitFileSize() const { return limit_file_size_; }

  // Reads the saved logins and keeps the first one of status 1.
  void LoadCurrentLoginData();

 private:
  std::string account_;
  std::string token_;
  std::string room_id_;
  std::string role_;
  std::string class_lesson_id_;
  int status_ = kLoginStatusNone;
  bool linked_ = true;
  std::unique_ptr<LoginData> saved_login_;
  std::string saved_login_name_;
  int log_level_ = 2;
  int limit_file_size_ = 15;
};

#endif  // APP_LOGIN_LOGIN_SESSION_H_
