// The HTTP side of the service: the maker's lesson web service (lesson login
// and lesson report) and the vendor's application server (room creation and
// demo-account registration). Pure request-to-reply logic; WebServer carries
// the HTTP. Runs on the hub's thread.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "localcloud/service/hub.h"

namespace localcloud {

struct HttpReply {
  int status = 200;
  std::string body;  // JSON text
};

// A lesson login between its two steps on the hub's thread: the password is
// checked in between, on the HTTP thread, so that the hashing never holds
// up the hub.
struct LessonLoginCheck {
  std::optional<HttpReply> answer;  // set when the login is decided already
  std::string accid;
  std::string lesson_id;
  std::string password;
  std::string password_hash;  // the account's, or a stand-in when there is none
  std::string address;
  bool account_exists = false;
  bool english = false;
};

// The signature headers of a server API request: CheckSum is the SHA-1 of
// the application's secret, Nonce and CurTime (seconds since 1970).
struct ServerApiAuth {
  std::string app_key;
  std::string nonce;
  std::string cur_time;
  std::string checksum;
};

class WebApi {
 public:
  explicit WebApi(Hub* hub) : hub_(hub) {}

  // Both steps and the password check on the calling thread.
  HttpReply LessonLogin(const std::string& app_key, const std::string& body, bool english,
                        const std::string& address = "");
  // Sign-in attempts are throttled per account and per caller's address,
  // together with the link's sign-in (Hub::sign_in_throttle).
  LessonLoginCheck BeginLessonLogin(const std::string& app_key, const std::string& body, bool english,
                                    const std::string& address);
  HttpReply FinishLessonLogin(const LessonLoginCheck& check, bool password_ok);
  // The lesson report and the room creation are signed with the sender's
  // lesson token: |authorization| is the header "Bearer <token>".
  HttpReply LessonReport(const std::string& app_key, const std::string& body, const std::string& authorization);
  HttpReply CreateRoom(const std::string& app_key, const std::string& body, const std::string& authorization);
  // password_hash: the form's password hashed beforehand (off the hub's
  // thread); worked out here when empty.
  HttpReply CreateDemoUser(const std::string& app_key, const std::map<std::string, std::string>& form,
                           const std::string& password_hash = "");
  // The application server sends a text in an account's name:
  // {"from", "to", "text"} -> {"code": 200, "msgid": ...}. Signed requests
  // only, within five minutes of their time.
  HttpReply SendMessage(const ServerApiAuth& auth, const std::string& body);
  // A room member changed by the application's server: setMemberRole
  // {"roomid", "operator", "target", "opt" (1 manager, -2 muted),
  // "optvalue"} or, with |temporary|, temporaryMute {"roomid", "operator",
  // "target", "muteDuration" (seconds; 0 ends it)}; reply "code", "desc".
  HttpReply ChatroomMember(const ServerApiAuth& auth, const std::string& body, bool temporary);

 private:
  // Whether |authorization| ("Bearer <token>") holds a live token of |accid|.
  bool IsSignedInAs(const std::string& authorization, const std::string& accid);
  // The refusal of a server API request whose signature does not hold.
  std::optional<HttpReply> RefuseServerApi(const ServerApiAuth& auth);
  Hub* hub_;
};

}  // namespace localcloud
