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
// checked in between, on the HTTP thread (CheckPassword), so that the
// hashing never holds up the hub.
struct LessonLoginCheck {
  std::optional<HttpReply> answer;  // set when the login is decided already
  std::string accid;
  std::string lesson_id;
  std::string password;
  std::string password_hash;  // the account's; empty when there is none
  std::string address;
  bool account_exists = false;
  bool school_account = false;  // named by the school, not registered
  bool english = false;
  // Set by CheckPassword: whether the password is right, and the account's
  // new hash when its stored one is weaker than new ones.
  bool password_ok = false;
  std::string new_password_hash;
};

// A registration between its two steps on the hub's thread: the password is
// hashed in between, on the HTTP thread, and only for a request that passed
// every check.
struct RegistrationCheck {
  std::optional<HttpReply> answer;  // set when the registration is decided already
  std::string accid;
  std::string password;
  std::string nickname;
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
  explicit WebApi(Hub* hub)
      : hub_(hub),
        registrations_(hub->config().registrations_per_hour / 3600.0, hub->config().registrations_per_hour) {}

  // Both steps and the password check on the calling thread.
  HttpReply LessonLogin(const std::string& app_key, const std::string& body, bool english,
                        const std::string& address = "");
  // Sign-in attempts are throttled per account and per caller's address,
  // together with the link's sign-in (Hub::sign_in_throttle).
  LessonLoginCheck BeginLessonLogin(const std::string& app_key, const std::string& body, bool english,
                                    const std::string& address);
  // The slow part, on any thread: checks the password (against a stand-in
  // when the account does not exist, so that the time tells nothing) and
  // hashes a right one anew when its stored hash is weaker than new ones.
  static void CheckPassword(LessonLoginCheck* check);
  HttpReply FinishLessonLogin(const LessonLoginCheck& check);
  // The lesson report and the room creation are signed with the sender's
  // lesson token: |authorization| is the header "Bearer <token>".
  HttpReply LessonReport(const std::string& app_key, const std::string& body, const std::string& authorization);
  HttpReply CreateRoom(const std::string& app_key, const std::string& body, const std::string& authorization);
  // Registration of an account by anybody holding the application key: both
  // steps and the hashing on the calling thread. Refused while registration
  // is off; from one address at most registrations_per_hour (an empty
  // address is the service's own caller, not counted); never under a name
  // that exists or that a lesson names.
  HttpReply CreateDemoUser(const std::string& app_key, const std::map<std::string, std::string>& form,
                           const std::string& address = "");
  RegistrationCheck BeginDemoUser(const std::string& app_key, const std::map<std::string, std::string>& form,
                                  const std::string& address);
  HttpReply FinishDemoUser(const RegistrationCheck& check, const std::string& password_hash);
  // The application server sends a text in an account's name:
  // {"from", "to", "text"} -> {"code": 200, "msgid": ...}. Signed requests
  // only, within five minutes of their time.
  HttpReply SendMessage(const ServerApiAuth& auth, const std::string& body);
  // A room member changed by the application's server: setMemberRole
  // {"roomid", "operator", "target", "opt" (1 manager, -2 muted),
  // "optvalue"} or, with |temporary|, temporaryMute {"roomid", "operator",
  // "target", "muteDuration" (seconds; 0 ends it)}; reply "code", "desc".
  HttpReply ChatroomMember(const ServerApiAuth& auth, const std::string& body, bool temporary);
  // The school ends an account's tokens, entry tickets and live links:
  // {"accid"} -> {"code": 200}. Signed like the others.
  HttpReply RevokeAccount(const ServerApiAuth& auth, const std::string& body);

 private:
  // Whether |authorization| ("Bearer <token>") holds a live token of |accid|.
  bool IsSignedInAs(const std::string& authorization, const std::string& accid);
  // The refusal of a server API request whose signature does not hold.
  std::optional<HttpReply> RefuseServerApi(const ServerApiAuth& auth);
  Hub* hub_;
  RateLimit registrations_;  // per address
};

}  // namespace localcloud
