/*
 * Turns requests already stripped of their HTTP into replies: lesson login, lesson report, room
 * creation, account registration, and signed server calls that change room members, revoke
 * accounts and send texts. Each handler checks the application key or the signature first, then
 * the body's shape, then the caller's rights, and only then changes the store or the hub. Login
 * and registration are split into a Begin and a Finish step with the password hashing between
 * them, and a small check struct carries the state across. Tokens handed out at login are what the
 * report and room creation later ask for. Account names are put in lower case before every lookup,
 * so one account has one spelling.
 */
#include "localcloud/service/web_api.h"

#include <algorithm>
#include <cctype>

#include "localcloud/protocol/fields.h"
#include "localcloud/service/field_limits.h"
#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

using protocol::GetString;
using protocol::ParseJson;
using protocol::ToCompactJson;

namespace {

// Counted in bytes, not characters. It bounds JSON members read through ReadStringObject, the
// token after "Bearer ", a registrant's password and the account name in a revocation.
constexpr size_t kMaxFieldBytes = 256;

// One refusal in both languages; LessonFailure picks the side by the caller's english flag.
struct Text {
  const char* zh;
  const char* en;
};
constexpr Text kBadAppKey{"应用标识无效", "Invalid application key"};
constexpr Text kMalformed{"请求格式错误", "Malformed request"};
constexpr Text kWrongPassword{"账号或密码错误", "Wrong account or password"};
constexpr Text kNoLesson{"课程不存在", "The lesson does not exist"};
constexpr Text kNotInLesson{"你不是该课程的老师或学生", "You are not a teacher or student of this lesson"};
constexpr Text kNotSignedIn{"登录已失效，请重新登录", "Not signed in, please sign in again"};
constexpr Text kTooManyAttempts{"登录尝试过于频繁，请稍后再试", "Too many sign-in attempts, please try again later"};
// The registration window shows a refusal's text as it comes (its language
// is the window's own, Chinese).
constexpr const char* kRegistrationOff = "本服务器不开放注册";                 // registration is closed here
constexpr const char* kTooManyRegistrations = "注册过于频繁，请稍后再试";     // too many from this address

// Shares its name with jsoncpp's namespace. Json::Value still finds the namespace, because a name
// before :: is looked up without regard to functions.
HttpReply Json(int status, const Json::Value& value) { return HttpReply{status, ToCompactJson(value)}; }

// The lesson service's refusal: RST false with the reason in ERR. Refusals a user can run into at
// login go out with HTTP 200, while a wrong key gets 403 and an unreadable body 400.
HttpReply LessonFailure(int status, const Text& text, bool english) {
  Json::Value v(Json::objectValue);
  v["RST"] = false;
  v["ERR"] = english ? text.en : text.zh;
  return Json(status, v);
}

// Carries two codes, the HTTP status and the application's own res in the body. They often differ:
// a taken account name is HTTP 200 with res 602.
HttpReply ServerReply(int status, int res, const std::string& message, const char* message_key) {
  Json::Value v(Json::objectValue);
  v["res"] = res;
  v[message_key] = message;
  return Json(status, v);
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of non-ASCII text can be where char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Reads a JSON object whose listed members must all be strings of sane size.
bool ReadStringObject(const std::string& body, std::initializer_list<const char*> keys, Json::Value* out) {
  // The object test has to come before the loop, since looking up a member by name in an array or
  // a plain value is an error in jsoncpp.
  if (!ParseJson(body, out) || !out->isObject()) return false;
  for (const char* key : keys) {
    // A missing key yields a null value, which is not a string, so absent and wrongly typed
    // members are refused alike. Empty strings pass; callers that need text check for it
    // themselves. Members not listed are neither checked nor removed.
    const Json::Value& v = (*out)[key];
    if (!v.isString() || v.asString().size() > kMaxFieldBytes) return false;
  }
  return true;
}

}  // namespace

// Runs the three steps in the order they depend on. An answer set by the first step ends the
// login, and the password must not be checked then, because the account fields may not have been
// filled in.
HttpReply WebApi::LessonLogin(const std::string& app_key, const std::string& body, bool english,
                              const std::string& address) {
  LessonLoginCheck check = BeginLessonLogin(app_key, body, english, address);
  if (check.answer) return *check.answer;
  CheckPassword(&check);
  return FinishLessonLogin(check);
}

// Works only on the struct it is given and touches neither hub nor store, which is what lets it
// run away from the hub's thread.
void WebApi::CheckPassword(LessonLoginCheck* check) {
  check->password_ok = VerifyPassword(check->password, check->account_exists ? check->password_hash
                                                                              : StandInPasswordHash()) &&
                       check->account_exists;
  // Only a password just proved right may be hashed anew, as this is the one moment when the plain
  // text is at hand. The new hash is stored later, by FinishLessonLogin.
  if (check->password_ok && NeedsRehash(check->password_hash)) {
    check->new_password_hash = HashPassword(check->password);
  }
}

// Collects all that the later steps need, so that the password check has no reason to reach for
// the store. The throttle is asked before the account is looked up, so a refused attempt costs
// neither a lookup nor a hash.
LessonLoginCheck WebApi::BeginLessonLogin(const std::string& app_key, const std::string& body, bool english,
                                          const std::string& address) {
  LessonLoginCheck check;
  check.english = english;
  check.address = address;
  if (app_key != hub_->config().app_key) {
    check.answer = LessonFailure(403, kBadAppKey, english);
    return check;
  }
  Json::Value req;
  if (!ReadStringObject(body, {"class_lesson_id", "password", "username"}, &req)) {
    check.answer = LessonFailure(400, kMalformed, english);
    return check;
  }
  check.accid = Lower(req["username"].asString());
  check.lesson_id = req["class_lesson_id"].asString();
  check.password = req["password"].asString();
  const int64_t now = hub_->NowMs();
  if (!hub_->sign_in_throttle()->Allows(check.accid, address, now)) {
    LogLine("lesson login refused (too many attempts): " + check.accid + " from " + address);
    check.answer = LessonFailure(200, kTooManyAttempts, english);
    return check;
  }
  // These fields are a snapshot taken before the hashing. FinishLessonLogin judges the credentials
  // by them and does not look the account up again.
  const auto account = hub_->store()->FindAccount(check.accid);
  check.account_exists = account.has_value();
  check.school_account = account && account->school;
  check.password_hash = account ? account->password_hash : "";
  return check;
}

// Expects a check without an answer that has been through CheckPassword; password_ok starts out
// false, so a skipped check ends as a wrong password. Lesson and role are read from the store
// here, after the hashing, and are therefore current.
HttpReply WebApi::FinishLessonLogin(const LessonLoginCheck& check) {
  Store* store = hub_->store();
  const std::string& accid = check.accid;
  const bool english = check.english;
  const int64_t now = hub_->NowMs();
  // An unknown account and a wrong password share one reply and both count as failures with the
  // throttle, so the answer does not tell which names exist.
  if (!check.account_exists || !check.password_ok) {
    hub_->sign_in_throttle()->Failed(accid, check.address, now);
    LogLine("lesson login refused (credentials): " + accid + " from " + check.address);
    return LessonFailure(200, kWrongPassword, english);
  }
  // Reported as soon as the credentials hold, before lesson and role are looked at: a right
  // password for the wrong lesson is refused but is no failed attempt.
  hub_->sign_in_throttle()->Succeeded(accid, check.address);
  if (!check.new_password_hash.empty()) {
    // The hash the password was verified against goes along with the new one, since the stored
    // hash may have changed while the hashing ran.
    store->ReplacePasswordHash(accid, check.password_hash, check.new_password_hash);
    LogLine("password of " + accid + " hashed anew");
  }
  const std::string& lesson_id = check.lesson_id;
  const auto lesson = store->FindLesson(lesson_id);
  if (!lesson) return LessonFailure(200, kNoLesson, english);
  const std::string role = store->LessonRole(lesson_id, accid);
  // Only the school's own accounts take a place in a lesson: a registered
  // account under a name the school uses is nobody's teacher.
  if (role.empty() || !check.school_account) {
    LogLine("lesson login refused (not in lesson " + lesson_id + "): " + accid);
    return LessonFailure(200, kNotInLesson, english);
  }
  // The counterpart of LessonReport, which may close the room: a teacher who logs in again gets
  // the lesson's room reopened. A student's login leaves the room as it is.
  if (role == "teacher") hub_->ReopenRoom(lesson->room_id);

  const std::string token = NewSecret();
  // The store gets only the token's SHA-256; the token itself leaves in the reply and cannot be
  // read back. IsSignedInAs hashes what it receives in the same way, so both places must change
  // together.
  store->AddToken(Sha256Hex(token), accid, now + hub_->config().token_lifetime_ms);
  LogLine("lesson login: " + accid + " as " + role + " of lesson " + lesson_id);
  Json::Value v(Json::objectValue);
  v["RST"] = true;
  v["ROOMID"] = std::to_string(lesson->room_id);
  v["ACCID"] = accid;
  v["TOKEN"] = token;
  v["ROLE"] = role;
  return Json(200, v);
}

bool WebApi::IsSignedInAs(const std::string& authorization, const std::string& accid) {
  static const std::string kScheme = "Bearer ";
  // The scheme is 7 bytes long, so a header of 8 to 263 bytes is accepted: at least one byte of
  // token and at most 256. The scheme is matched exactly, including its case and the single space.
  if (authorization.size() <= kScheme.size() || authorization.size() > kScheme.size() + kMaxFieldBytes ||
      authorization.compare(0, kScheme.size(), kScheme) != 0) {
    return false;
  }
  return hub_->store()->IsTokenValid(accid, Sha256Hex(authorization.substr(kScheme.size())), hub_->NowMs());
}

// Refusals are in Chinese here, because english is passed as false throughout. The sender's token
// is checked before room and lesson are looked up, so a caller who is not signed in learns nothing
// about either.
HttpReply WebApi::LessonReport(const std::string& app_key, const std::string& body, const std::string& authorization) {
  if (app_key != hub_->config().app_key) return LessonFailure(403, kBadAppKey, false);
  Json::Value req;
  int64_t room_id = 0;
  // The report is kept as it came, so it must be of a sane size as a whole.
  if (body.size() > limits::kLessonReport || !ReadStringObject(body, {"roomid", "uid", "role", "class_lesson_id"}, &req) ||
      !protocol::GetInt64Flexible(req, "roomid", &room_id)) {
    return LessonFailure(400, kMalformed, false);
  }
  // Only a member of the lesson, signed in with its own token, reports on
  // the lesson's own room; the role is the one the lesson gives, not the
  // one the report claims.
  const std::string uid = Lower(req["uid"].asString());
  if (!IsSignedInAs(authorization, uid)) {
    LogLine("lesson report refused (not signed in): " + uid);
    return LessonFailure(403, kNotSignedIn, false);
  }
  Store* store = hub_->store();
  const std::string lesson_id = req["class_lesson_id"].asString();
  const auto room = store->FindRoom(room_id);
  const std::string role = store->LessonRole(lesson_id, uid);
  // A room made through CreateRoom is given no lesson here, and its empty lesson_id would equal an
  // empty class_lesson_id in the report; the separate test for empty rules that match out.
  if (!room || room->lesson_id.empty() || room->lesson_id != lesson_id || role.empty()) {
    LogLine("lesson report refused (not in lesson " + lesson_id + "): " + uid);
    return LessonFailure(403, kNotInLesson, false);
  }
  // Stores the whole parsed object, including members that were never checked. The row's uid is
  // the verified, lower-case one, while the JSON keeps the spelling and the role the sender wrote.
  store->AddLessonReport(LessonReportRow{hub_->NowMs(), lesson_id, uid, ToCompactJson(req)});
  // The teacher's report ends the class: whoever is still in the room is
  // told that the teacher ended it. Anybody else's ends it only when the
  // class has nobody left in it: nobody else in the room (the sender's own
  // stay may still be ending) and its teacher not signed in, so a teacher
  // who is out of the room for a moment finds the class still there.
  const size_t others = hub_->OnlineCount(room_id) - (hub_->IsInRoom(room_id, uid) ? 1 : 0);
  if (role == "teacher" || (others == 0 && !hub_->IsSignedIn(room->creator))) hub_->CloseRoom(room_id);
  Json::Value v(Json::objectValue);
  v["RST"] = true;
  return Json(200, v);
}

// All five members must be present as strings, though only the name must not be empty. The
// creator's token is checked before the name, so a missing name is reported only to a signed-in
// caller.
HttpReply WebApi::CreateRoom(const std::string& app_key, const std::string& body, const std::string& authorization) {
  if (app_key != hub_->config().app_key) return ServerReply(403, 403, "invalid app key", "errmsg");
  Json::Value req;
  if (!ReadStringObject(body, {"creator", "name", "announcement", "broadcasturl", "ext"}, &req)) {
    return ServerReply(400, 414, "malformed request", "errmsg");
  }
  Store* store = hub_->store();
  const std::string creator = Lower(req["creator"].asString());
  // A room is made only in the name of the account signed in with the request.
  if (!IsSignedInAs(authorization, creator)) {
    LogLine("room creation refused (not signed in as its creator): " + creator);
    return ServerReply(403, 403, "not signed in as the creator", "errmsg");
  }
  if (req["name"].asString().empty()) return ServerReply(200, 414, "room name missing", "errmsg");
  Room room;
  room.id = store->NextRoomId();
  room.name = req["name"].asString();
  room.announcement = req["announcement"].asString();
  room.broadcast_url = req["broadcasturl"].asString();
  room.ext = req["ext"].asString();
  room.creator = creator;
  store->AddRoom(room);
  LogLine("room created: " + std::to_string(room.id) + " by " + creator);
  Json::Value v(Json::objectValue);
  v["res"] = 200;
  // On success "msg" holds the new room's number, not a text; refusals use "errmsg" instead.
  v["msg"] = Json::Int64(room.id);
  return Json(200, v);
}

// The password is hashed only once every check has passed, so a refused registration never pays
// for it.
HttpReply WebApi::CreateDemoUser(const std::string& app_key, const std::map<std::string, std::string>& form,
                                 const std::string& address) {
  const RegistrationCheck check = BeginDemoUser(app_key, form, address);
  if (check.answer) return *check.answer;
  return FinishDemoUser(check, HashPassword(check.password));
}

RegistrationCheck WebApi::BeginDemoUser(const std::string& app_key, const std::map<std::string, std::string>& form,
                                        const std::string& address) {
  RegistrationCheck check;
  // Sets the answer on the captured check and returns a copy of it, so each refusal below can be a
  // single return statement.
  auto refuse = [&](int status, int res, const std::string& message) {
    check.answer = ServerReply(status, res, message, "errmsg");
    return check;
  };
  if (app_key != hub_->config().app_key) return refuse(403, 403, "invalid app key");
  // A refusal is a reply the registration window shows as it comes (HTTP 200).
  if (!hub_->config().registration_on) {
    LogLine("registration refused (off) from " + address);
    return refuse(200, 403, kRegistrationOff);
  }
  // Taken before the form is looked at, so an attempt with a bad name or a missing password uses
  // up the address's allowance as well.
  if (!address.empty() && !registrations_.Take(address, hub_->NowMs())) {
    LogLine("registration refused (too many) from " + address);
    return refuse(200, 416, kTooManyRegistrations);
  }
  // A field missing from the form reads as empty, so it fails the same length and emptiness checks
  // as one left blank.
  auto field = [&](const char* key) {
    auto it = form.find(key);
    return it == form.end() ? std::string() : it->second;
  };
  const std::string username = field("username");
  check.password = field("password");
  check.nickname = field("nickname");
  const bool username_ok = username.size() >= 6 && username.size() <= 32 &&
                           std::all_of(username.begin(), username.end(), [](unsigned char c) { return std::isalnum(c); });
  if (!username_ok) return refuse(200, 601, "account must be 6-32 letters or digits");
  if (check.password.empty() || check.password.size() > kMaxFieldBytes || check.nickname.empty()) {
    return refuse(200, 414, "password and nickname are required");
  }
  // Bytes again: a Chinese character takes three in UTF-8, so 21 of them fit (63 bytes) and 22 do
  // not (66).
  if (check.nickname.size() > 64) return refuse(200, 603, "nickname too long");
  check.accid = Lower(username);
  // A name a lesson names is the school's, whether or not it exists yet.
  Store* store = hub_->store();
  if (store->FindAccount(check.accid) || store->IsNamedByLesson(check.accid)) {
    return refuse(200, 602, "account exists");
  }
  return check;
}

// AddAccount's result decides whether the name was still free, so the token is made only after the
// account really exists. Of two registrations racing for one name, the later one gets 602 here.
HttpReply WebApi::FinishDemoUser(const RegistrationCheck& check, const std::string& password_hash) {
  Store* store = hub_->store();
  // Checked again: the name may have been taken while the password was hashed.
  if (store->IsNamedByLesson(check.accid) || !store->AddAccount(Account{check.accid, password_hash, check.nickname})) {
    return ServerReply(200, 602, "account exists", "errmsg");
  }
  // A registered account gets a sign-in token of its own for the link, told
  // only to the registrant; it is random, so the link is no way to try
  // passwords, and it ends like any token (its lifetime, a sign-out, a
  // revocation).
  const std::string token = NewSecret();
  store->AddToken(Sha256Hex(token), check.accid, hub_->NowMs() + hub_->config().registration_token_lifetime_ms);
  LogLine("demo account created: " + check.accid);
  Json::Value v(Json::objectValue);
  v["res"] = 200;
  v["errmsg"] = "";
  v["token"] = token;
  return Json(200, v);
}

namespace {

// The server API's reply shape, with "code" and "desc" where the registration and room replies use
// "res" and "errmsg".
HttpReply ServerApiAnswer(int status, int code, const std::string& desc) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["desc"] = desc;
  return Json(status, v);
}

}  // namespace

// Returns nothing when the request may go on, so callers return the answer if there is one. An
// unset secret turns the whole API off, because a checksum over the nonce and time alone could be
// computed by anybody.
std::optional<HttpReply> WebApi::RefuseServerApi(const ServerApiAuth& auth) {
  const std::string& secret = hub_->config().app_secret;
  if (secret.empty()) return ServerApiAnswer(403, 403, "the server API is off");
  if (auth.app_key != hub_->config().app_key) return ServerApiAnswer(403, 403, "invalid app key");
  // A signature is good for five minutes either side of its time, so a
  // captured request cannot be replayed later.
  constexpr int64_t kSignatureWindowS = 5 * 60;
  int64_t signed_at = 0;
  // std::stoll throws on text that is no number or does not fit, so digits and length are checked
  // first; twelve digits stay far below the int64_t limit.
  const bool time_ok = !auth.cur_time.empty() && auth.cur_time.size() <= 12 &&
                       std::all_of(auth.cur_time.begin(), auth.cur_time.end(), [](unsigned char c) { return std::isdigit(c); });
  if (time_ok) signed_at = std::stoll(auth.cur_time);
  const int64_t now_s = hub_->NowMs() / 1000;
  // With the clock at 1000000 s, times from 999700 to 1000300 are accepted, both ends included.
  if (!time_ok || auth.nonce.empty() || auth.nonce.size() > 128 || signed_at < now_s - kSignatureWindowS ||
      signed_at > now_s + kSignatureWindowS) {
    return ServerApiAnswer(403, 414, "missing or stale signature");
  }
  // The order secret, nonce, time is part of the protocol and must match the signer's. Lowering
  // the received checksum lets a signer send its hex digits in upper case.
  if (!SameSecret(Lower(auth.checksum), Sha1Hex(secret + auth.nonce + auth.cur_time))) {
    return ServerApiAnswer(403, 403, "bad checksum");
  }
  return std::nullopt;
}

// Maps two different requests onto the single call SetMemberState. The hub's verdict becomes
// "code" under HTTP 200; other HTTP statuses are kept for a bad signature or body.
HttpReply WebApi::ChatroomMember(const ServerApiAuth& auth, const std::string& body, bool temporary) {
  if (auto refused = RefuseServerApi(auth)) return *refused;
  Json::Value req;
  if (body.size() > limits::kServerApiBody || !ParseJson(body, &req) || !req.isObject() ||
      !req["roomid"].isIntegral() || !req["operator"].isString() || !req["target"].isString()) {
    return ServerApiAnswer(400, 414, "malformed request");
  }
  std::string kind;
  // Stays true for a temporary mute, where only the number of seconds says how long it lasts.
  bool value = true;
  int64_t seconds = 0;
  if (temporary) {
    if (!req["muteDuration"].isIntegral()) return ServerApiAnswer(400, 414, "malformed request");
    kind = "temp_mute";
    seconds = req["muteDuration"].asInt64();
  } else {
    const Json::Value& opt = req["opt"];
    // The type test stands first because asInt64 on a text or an object would throw. Past this
    // line opt is 1 or -2, so the choice below needs no third case.
    if (!opt.isIntegral() || !req["optvalue"].isBool() || (opt.asInt64() != 1 && opt.asInt64() != -2)) {
      return ServerApiAnswer(400, 414, "malformed request");
    }
    // For example, opt -2 with optvalue false becomes kind "mute" with value false.
    kind = opt.asInt64() == 1 ? "manager" : "mute";
    value = req["optvalue"].asBool();
  }
  const Json::Value done = hub_->SetMemberState(req["roomid"].asInt64(), Lower(req["operator"].asString()),
                                                Lower(req["target"].asString()), kind, value, seconds);
  const int code = done["code"].asInt();
  return ServerApiAnswer(200, code, code == 200 ? "" : done.get("reason", "").asString());
}

HttpReply WebApi::RevokeAccount(const ServerApiAuth& auth, const std::string& body) {
  if (auto refused = RefuseServerApi(auth)) return *refused;
  Json::Value req;
  if (body.size() > limits::kServerApiBody || !ParseJson(body, &req) || !req.isObject() || !req["accid"].isString() ||
      req["accid"].asString().empty() || req["accid"].asString().size() > kMaxFieldBytes) {
    return ServerApiAnswer(400, 414, "malformed request");
  }
  const std::string accid = Lower(req["accid"].asString());
  // An unknown account is code 404 inside an HTTP 200 reply, so the caller has to read the body to
  // notice it.
  if (!hub_->RevokeAccount(accid)) return ServerApiAnswer(200, 404, "no such account");
  LogLine("server API revoked " + accid);
  return ServerApiAnswer(200, 200, "");
}

// The text has no limit of its own here beyond that of the whole body. Sender and receiver are not
// looked up either: the hub's code and reason are passed on as they come.
HttpReply WebApi::SendMessage(const ServerApiAuth& auth, const std::string& body) {
  auto answer = ServerApiAnswer;
  if (auto refused = RefuseServerApi(auth)) return *refused;
  Json::Value req;
  if (body.size() > limits::kServerApiBody || !ParseJson(body, &req) || !req.isObject() || !req["from"].isString() ||
      !req["to"].isString() || !req["text"].isString() || req["text"].asString().empty()) {
    return answer(400, 414, "malformed request");
  }
  const Json::Value sent = hub_->SendTextOnBehalf(Lower(req["from"].asString()), Lower(req["to"].asString()),
                                                  req["text"].asString());
  const int code = sent["code"].asInt();
  if (code != 200) return answer(200, code, sent.get("reason", "").asString());
  // Logs who wrote to whom, but not the text.
  LogLine("server API message from " + Lower(req["from"].asString()) + " to " + Lower(req["to"].asString()));
  Json::Value v(Json::objectValue);
  v["code"] = 200;
  // The hub's msg_id and msg_timetag are renamed and nested under "data", a shape ServerApiAnswer
  // cannot build.
  v["data"]["msgid"] = sent["msg_id"];
  v["data"]["timetag"] = sent["msg_timetag"];
  return Json(200, v);
}

}  // namespace localcloud
