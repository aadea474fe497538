#include "gui/contact_select/test/contact_test_support.h"

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <list>

#include "app/app_paths.h"
#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/libs/test/standin_harness.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "localcloud/libs/include/localcloud/vel_api.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "sdk/json_util.h"

namespace contact_test {

using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;
using localcloud::testing::Service;

namespace {
// Counted in polling rounds, not milliseconds: 3000 rounds for 30 s make 10 ms a round.
const int kLongWaitRounds = 3000;  // 30 s: a loaded machine signs in slowly
}  // namespace

// EXPECT is used because gtest's ASSERT macros need a function returning void. An empty accid
// therefore fails the running test, yet the account is still returned.
DemoAccount CreateDemoAccount(const std::string& nick) {
  const localcloud::testing::DemoUser user = localcloud::testing::CreateFreshDemoUser("ct", nick);
  EXPECT_FALSE(user.accid.empty());
  return DemoAccount{user.accid, user.token, nick};
}

// An empty accid means SignIn was never given an account, so there is nothing to undo. Otherwise
// the login flow must let go of backend_ here, before the member it points to is destroyed.
SignedInUser::~SignedInUser() {
  if (me_.accid.empty()) return;
  RunOnUiThread([] { vel::Client::Logout(1, nullptr); });
  RunOnUiThread([] { SetLoginFlowBackendForTesting(nullptr); });
}

bool SignedInUser::SignIn(const DemoAccount& account) {
  // Set before the first step that can fail, so that the destructor also cleans up after a sign-in
  // that stopped halfway.
  me_ = account;
  const std::string base = "http://" + Service().http_host + ":" + std::to_string(Service().http_port);
  if (!app_test::StartSdkAgainstService(base)) return false;
  RunOnUiThread([this, account] {
    // The backend and the callbacks go in before StartLogin, which may need them at once. The
    // callbacks do nothing, as the outcome is read from the login status below.
    SetLoginFlowBackendForTesting(&backend_);
    LoginFlowCallbacks::GetInstance()->SetCallbacks([](int) {}, [] {}, [] {}, [] {}, [] {});
    StartLogin(account.accid, account.token, "0");
  });
  // Only success ends this wait early; a refused login returns false after all rounds have passed.
  if (!WaitOnUiThreadUntil(
          [] { return LoginSession::GetInstance()->GetLoginStatus() == kLoginStatusSuccess; }, kLongWaitRounds))
    return false;
  // The user service listens for friend changes from its creation on.
  RunOnUiThread([] { vel_comp::UserService::GetInstance(); });
  return true;
}

bool SignedInUser::WaitForContacts(const std::vector<DemoAccount>& friends,
                                   const std::vector<std::string>& teams) {
  // A friend counts as known only when the relation is there and the name equals the nick,
  // compared as UTF-16. With both lists empty the condition holds at the first check.
  const bool known = WaitOnUiThreadUntil(
      [&friends, &teams] {
        vel_comp::UserService* users = vel_comp::UserService::GetInstance();
        for (const DemoAccount& peer : friends) {
          if (!users->IsFriend(peer.accid) ||
              users->GetUserName(peer.accid, false) != vbase::UTF8ToUTF16(peer.nick))
            return false;
        }
        for (const std::string& tid : teams) {
          // A negative type stands for a team the service does not know; 0, the type CreateTeam
          // asks for, counts as known.
          if (vel_comp::TeamService::GetInstance()->GetTeamType(tid) < 0) return false;
        }
        return true;
      },
      kLongWaitRounds);
  // After a timeout the state of each friend and team is reported, including those that did
  // arrive, so the log shows which one held up the wait.
  if (!known) {
    RunOnUiThread([&friends, &teams] {
      for (const DemoAccount& peer : friends)
        ADD_FAILURE() << peer.accid << " friend " << vel_comp::UserService::GetInstance()->IsFriend(peer.accid)
                      << " name " << vbase::UTF16ToUTF8(vel_comp::UserService::GetInstance()->GetUserName(peer.accid, false));
      for (const std::string& tid : teams)
        ADD_FAILURE() << tid << " type " << vel_comp::TeamService::GetInstance()->GetTeamType(tid);
    });
  }
  return known;
}

namespace {

// Serves both login and logout, so their records share one kind and only the mark tells them
// apart.
void VEL_CALL OnPeerResult(const char* result, const void* user_data) {
  Json::Value record;
  record["kind"] = "json";
  record["result"] = localcloud::testing::ParseText(result);
  localcloud::testing::InboxOf(user_data)->Add(record);
}
void VEL_CALL OnPeerCode(int code, const char*, const void* user_data) {
  Json::Value record;
  record["kind"] = "code";
  record["code"] = code;
  localcloud::testing::InboxOf(user_data)->Add(record);
}
void VEL_CALL OnPeerTeam(int code, int, const char* tid, const char*, const char*, const void* user_data) {
  Json::Value record;
  record["kind"] = "team";
  record["code"] = code;
  // A null tid is stored as "", so the record's field is a string either way.
  record["tid"] = tid ? tid : "";
  localcloud::testing::InboxOf(user_data)->Add(record);
}

void VEL_CALL OnPeerAck(const char* result, const void* user_data) {
  Json::Value record;
  record["kind"] = "ack";
  record["result"] = localcloud::testing::ParseText(result);
  localcloud::testing::InboxOf(user_data)->Add(record);
}

}  // namespace

AccountPeer::AccountPeer(const DemoAccount& account) : standin_("ctpeer") {
  if (!standin_.Init(Service().link)) return;
  const size_t mark = standin_.inbox.Size();
  standin_.Vel<decltype(&vel_client_login)>("vel_client_login")(
      Service().app_key.c_str(), account.accid.c_str(), account.token.c_str(), "", OnPeerResult, &standin_.inbox);
  // Records of earlier login steps are passed over. A record with step 2 and code 200 keeps the
  // wait going, step 3 with 200 ends it as signed in, and a code other than 200 ends it at any
  // step as a failure.
  const Json::Value done = standin_.inbox.WaitFor(
      [](const Json::Value& r) {
        return r["result"]["login_step"].asInt() == 3 || r["result"]["err_code"].asInt() != 200;
      },
      15000, mark);
  // A wait that ran out gives a null record, which also leaves the peer signed out.
  signed_in_ = !done.isNull() && done["result"]["err_code"].asInt() == 200;
}

AccountPeer::~AccountPeer() {
  if (!signed_in_) return;
  const size_t mark = standin_.inbox.Size();
  standin_.Vel<decltype(&vel_client_logout)>("vel_client_logout")(1, "", OnPeerResult, &standin_.inbox);
  // The logout callback writes into standin_.inbox, so its record is awaited before the members
  // are destroyed.
  standin_.inbox.WaitForKind("json", localcloud::testing::kEventWaitMs, mark);
}

int AccountPeer::AddFriend(const std::string& accid) {
  // Taken before the call: an answer that comes before the wait begins still lies behind the mark,
  // while "code" records of earlier calls lie ahead of it. The result -1 means no answer came in
  // time.
  const size_t mark = standin_.inbox.Size();
  standin_.Vel<decltype(&vel_friend_request)>("vel_friend_request")(accid.c_str(), 1, "", "", OnPeerCode,
                                                                      &standin_.inbox);
  const Json::Value done = standin_.inbox.WaitForKind("code", localcloud::testing::kEventWaitMs, mark);
  return done.isNull() ? -1 : done["code"].asInt();
}

std::string AccountPeer::CreateTeam(const std::string& name, const std::vector<std::string>& members) {
  Json::Value info;
  info["name"] = name;
  info["type"] = 0;
  // Created as an array so that an empty member list is sent as [] and not as null.
  Json::Value ids(Json::arrayValue);
  for (const std::string& member : members) ids.append(member);
  const size_t mark = standin_.inbox.Size();
  standin_.Vel<decltype(&vel_team_create_team_async)>("vel_team_create_team_async")(
      vel::JsonValueToString(info).c_str(), vel::JsonValueToString(ids).c_str(), "", "", OnPeerTeam,
      &standin_.inbox);
  const Json::Value done = standin_.inbox.WaitForKind("team", localcloud::testing::kEventWaitMs, mark);
  // The || binds tighter than the ?:, so a timeout and a code other than 200 both give the empty
  // id.
  return done.isNull() || done["code"].asInt() != 200 ? std::string() : done["tid"].asString();
}

int AccountPeer::LeaveTeam(const std::string& tid) {
  // CreateTeam's answers are of kind "team" too; the mark keeps an earlier one from being taken
  // for this call's.
  const size_t mark = standin_.inbox.Size();
  standin_.Vel<decltype(&vel_team_leave_async)>("vel_team_leave_async")(tid.c_str(), "", OnPeerTeam, &standin_.inbox);
  const Json::Value done = standin_.inbox.WaitForKind("team", localcloud::testing::kEventWaitMs, mark);
  return done.isNull() ? -1 : done["code"].asInt();
}

int AccountPeer::SendText(const std::string& accid, const std::string& body) {
  // The send call itself gets no callback; its result arrives through this registered one, which
  // must be in place before the message goes out.
  standin_.Vel<decltype(&vel_talk_reg_ack_cb)>("vel_talk_reg_ack_cb")("", OnPeerAck, &standin_.inbox);
  Json::Value msg;
  msg["to_type"] = 0;
  msg["to_accid"] = accid;
  msg["talk_id"] = accid;
  msg["msg_type"] = 0;
  msg["msg_body"] = body;
  msg["client_msg_id"] = localcloud::testing::UniqueMessageId("ctpeer");
  const size_t mark = standin_.inbox.Size();
  standin_.Vel<decltype(&vel_talk_send_msg)>("vel_talk_send_msg")(vel::JsonValueToString(msg).c_str(), "", nullptr,
                                                                   nullptr);
  // Takes the first ack after the mark without comparing message ids, so sends of one peer must
  // follow one another and not overlap.
  const Json::Value done = standin_.inbox.WaitForKind("ack", localcloud::testing::kEventWaitMs, mark);
  return done.isNull() ? -1 : done["result"]["rescode"].asInt();
}

}  // namespace contact_test
