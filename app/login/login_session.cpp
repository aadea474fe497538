/*
 * Keeps one shared record of the login for the process, built on the first GetInstance call.
 * Construction fills it from the login store and the server configuration; later calls overwrite
 * the account, token, room id and link flag. Accounts are stored lowered, so comparisons lower
 * their argument too: "Bob" matches a stored "bob".
 */
#include "app/login/login_session.h"

#include <list>

#include "app/notify/notify_center.h"
#include "app/server_conf.h"
#include "base/util/string_util.h"

LoginSession* LoginSession::GetInstance() {
  static LoginSession instance;
  return &instance;
}

LoginSession::LoginSession() : saved_login_(new LoginData) {
  LoadCurrentLoginData();
  ReadServerConfLogSettings(&log_level_, &limit_file_size_);
}

LoginSession::~LoginSession() = default;

bool LoginSession::IsCurrentAccount(const std::string& account) const {
  return vbase::MakeLowerString(account) == account_;
}

void LoginSession::SetLoginInfo(const std::string& account, const std::string& token,
                                const std::string& room_id) {
  account_ = vbase::MakeLowerString(account);
  token_ = token;
  room_id_ = room_id;
}

void LoginSession::SetLinked(bool linked) {
  // Stored before the notification, so an observer that calls IsLinked sees the new value.
  linked_ = linked;
  Json::Value value(Json::objectValue);
  value["link"] = linked;
  vel_comp::NotifyCenter::GetInstance()->Invoke(vel_comp::kNotifyLink, value);
}

void LoginSession::LoadCurrentLoginData() {
  try {
    vel_comp::LoginDB* db = vel_comp::LoginDB::GetInstance();
    db->Load();
    std::list<LoginData> all_data;
    db->QueryAllLoginData(all_data);
    for (const LoginData& data : all_data) {
      // The first match wins; with none, the saved login stays as it was.
      if (data.status == 1) {
        *saved_login_ = data;
        break;
      }
    }
    saved_login_name_ = saved_login_->user_name;
  } catch (...) {
    // A broken store leaves the empty saved login.
  }
}
