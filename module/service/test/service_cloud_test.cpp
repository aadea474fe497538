// The services against the local service of the stand-ins' fixture: the
// program's own start-up and login flow sign a fresh demo account in, and a
// second client (a copy of the stand-in library) prepares or changes what
// the account sees.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "base/encrypt/encrypt.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/libs/include/localcloud/vel_api.h"
#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "module/service/mute_black_service.h"
#include "module/service/photo_service.h"
#include "module/service/team_service.h"
#include "module/service/test/service_test_support.h"
#include "module/service/user_service.h"
#include "sdk/json_util.h"
#include "sdk/vos.h"

namespace service_test {
namespace {

using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;
using localcloud::testing::Inbox;
using localcloud::testing::Service;
using localcloud::testing::Standin;

const int kLongWaitRounds = 3000;  // 30 s: a slow machine signs in slowly

struct DemoAccount {
  std::string accid;
  std::string token;  // the sign-in token the registration answered with
  std::string nick;
};

// A fresh account at the service's demo registration, named after this
// process so that test programs running side by side never meet.
DemoAccount CreateDemoAccount(const std::string& nick) {
  const localcloud::testing::DemoUser user = localcloud::testing::CreateFreshDemoUser("sv", nick);
  EXPECT_FALSE(user.accid.empty());
  return DemoAccount{user.accid, user.token, nick};
}

std::string Md5Hex(const std::string& text) {
  std::string digest;
  EXPECT_TRUE(vbase::ComputeMd5(text.data(), text.size(), digest));
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : digest) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 0x0F]);
  }
  return hex;
}


// The C callbacks of the second client: each result becomes a record of
// its inbox.
void VEL_CALL OnPeerLogin(const char* result, const void* user_data) {
  Json::Value record;
  record["kind"] = "login";
  record["result"] = localcloud::testing::ParseText(result);
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}
void VEL_CALL OnPeerRelation(int code, const char* accid, bool, const char*, const void* user_data) {
  Json::Value record;
  record["kind"] = "relation";
  record["code"] = code;
  record["accid"] = accid ? accid : "";
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}
void VEL_CALL OnPeerTeam(int code, int, const char* tid, const char* result, const char*, const void* user_data) {
  Json::Value record;
  record["kind"] = "team";
  record["code"] = code;
  record["tid"] = tid ? tid : "";
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}
void VEL_CALL OnPeerFriend(int code, const char*, const void* user_data) {
  Json::Value record;
  record["kind"] = "friend";
  record["code"] = code;
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}
void VEL_CALL OnPeerLogout(const char*, const void* user_data) {
  Json::Value record;
  record["kind"] = "logout";
  static_cast<Inbox*>(const_cast<void*>(user_data))->Add(record);
}

// A second client of the service on its own copy of the stand-in library.
class Peer {
 public:
  explicit Peer(const std::string& name) : standin_(name) { ok_ = standin_.Init(Service().link); }

  bool SignIn(const DemoAccount& account) {
    if (!ok_)
      return false;
    const size_t mark = standin_.inbox.Size();
    standin_.Vel<decltype(&vel_client_login)>("vel_client_login")(
        Service().app_key.c_str(), account.accid.c_str(), account.token.c_str(), "", OnPeerLogin, &standin_.inbox);
    const Json::Value done = standin_.inbox.WaitFor(
        [](const Json::Value& r) {
          return r["kind"].asString() == "login" &&
                 (r["result"]["login_step"].asInt() == 3 || r["result"]["err_code"].asInt() != 200);
        },
        15000, mark);
    return !done.isNull() && done["result"]["err_code"].asInt() == 200;
  }

  int SetRelation(const std::string& accid, bool black) {
    const size_t mark = standin_.inbox.Size();
    const char* name = black ? "vel_user_set_black" : "vel_user_set_mute";
    standin_.Vel<decltype(&vel_user_set_black)>(name)(accid.c_str(), true, "", OnPeerRelation, &standin_.inbox);
    const Json::Value done = standin_.inbox.WaitForKind("relation", localcloud::testing::kEventWaitMs, mark);
    return done.isNull() ? -1 : done["code"].asInt();
  }

  // Adds |accid| as a friend directly (no verification); the result code.
  int AddFriend(const std::string& accid) {
    const size_t mark = standin_.inbox.Size();
    standin_.Vel<decltype(&vel_friend_request)>("vel_friend_request")(accid.c_str(), 1, "", "", OnPeerFriend,
                                                                       &standin_.inbox);
    const Json::Value done = standin_.inbox.WaitForKind("friend", localcloud::testing::kEventWaitMs, mark);
    return done.isNull() ? -1 : done["code"].asInt();
  }

  // A normal team with |members|; its id, empty on failure.
  std::string CreateTeam(const std::string& name, const std::vector<std::string>& members) {
    Json::Value info;
    info["name"] = name;
    info["type"] = 0;
    Json::Value ids(Json::arrayValue);
    for (const std::string& member : members)
      ids.append(member);
    const size_t mark = standin_.inbox.Size();
    standin_.Vel<decltype(&vel_team_create_team_async)>("vel_team_create_team_async")(
        vel::JsonValueToString(info).c_str(), vel::JsonValueToString(ids).c_str(), "", "", OnPeerTeam,
        &standin_.inbox);
    const Json::Value done = standin_.inbox.WaitForKind("team", localcloud::testing::kEventWaitMs, mark);
    return done.isNull() || done["code"].asInt() != 200 ? std::string() : done["tid"].asString();
  }

  void SignOut() {
    const size_t mark = standin_.inbox.Size();
    standin_.Vel<decltype(&vel_client_logout)>("vel_client_logout")(1, "", OnPeerLogout, &standin_.inbox);
    standin_.inbox.WaitForKind("logout", localcloud::testing::kEventWaitMs, mark);
  }

 private:
  Standin standin_;
  bool ok_ = false;
};

class ServiceCloudTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }

  void TearDown() override {
    // The signed-in account's data folder (log, photos) goes with the test.
    std::wstring user_dir;
    RunOnUiThread([&user_dir] {
      user_dir = GetCurrentUserDataDir();
      vel::Client::Logout(1, nullptr);
    });
    if (!me_.accid.empty())
      RemoveTree(user_dir);
    RunOnUiThread([] { SetLoginFlowBackendForTesting(nullptr); });
  }

  // The program's start-up against the fixture's service, then the login
  // flow's sign-in, as the login window starts it.
  void SignIn(const DemoAccount& account) {
    me_ = account;
    const std::string base = "http://" + Service().http_host + ":" + std::to_string(Service().http_port);
    ASSERT_TRUE(app_test::StartSdkAgainstService(base));
    RunOnUiThread([this, account] {
      SetLoginFlowBackendForTesting(&backend_);
      LoginFlowCallbacks::GetInstance()->SetCallbacks([](int) {}, [] {}, [] {}, [] {}, [] {});
      StartLogin(account.accid, account.token, "0");
    });
    ASSERT_TRUE(WaitOnUiThreadUntil(
        [] { return LoginSession::GetInstance()->GetLoginStatus() == kLoginStatusSuccess; }, kLongWaitRounds));
  }

  app_test::KeepAliveBackend backend_;
  DemoAccount me_;
};

TEST_F(ServiceCloudTest, UnknownAccountsShowTheirIdsUntilTheirCardsArrive) {
  const DemoAccount peer = CreateDemoAccount("Peer One");
  std::vector<DemoAccount> crowd;
  for (int i = 0; i < 151; ++i)
    crowd.push_back(CreateDemoAccount("crowd" + std::to_string(i)));
  SignIn(CreateDemoAccount("Me"));

  std::map<std::string, std::vector<std::string>> announced;  // account -> names, in order
  vel_comp::UnregisterCallback unregister;
  RunOnUiThread([&] {
    vel_comp::UserService* service = vel_comp::UserService::GetInstance();
    unregister = service->RegUserInfoChange([&announced](const std::list<vel::UserNameCard>& cards) {
      for (const vel::UserNameCard& card : cards)
        announced[card.GetAccId()].push_back(card.GetName());
    });
    vel::UserNameCard card;
    EXPECT_FALSE(service->GetUserInfo(peer.accid, card));
    EXPECT_EQ(peer.accid, card.GetName());
    EXPECT_EQ(vbase::UTF8ToUTF16(peer.accid), service->GetUserName(peer.accid));  // no second fetch
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return announced.count(peer.accid) != 0; }, kLongWaitRounds));
  RunOnUiThread([&] { EXPECT_EQ(L"Peer One", vel_comp::UserService::GetInstance()->GetUserName(peer.accid)); });
  // One fetch: the card was announced once.
  EXPECT_EQ(std::vector<std::string>{"Peer One"}, announced[peer.accid]);

  // More accounts than the server takes at once: every card arrives.
  std::list<std::string> ids;
  for (const DemoAccount& account : crowd)
    ids.push_back(account.accid);
  RunOnUiThread([&] {
    std::list<vel::UserNameCard> cards;
    vel_comp::UserService::GetInstance()->GetUserInfos(ids, cards);
    EXPECT_EQ(151u, cards.size());
  });
  ASSERT_TRUE(WaitOnUiThreadUntil(
      [&] {
        for (const DemoAccount& account : crowd) {
          if (!announced.count(account.accid))
            return false;
        }
        return true;
      },
      kLongWaitRounds));
  RunOnUiThread([&] {
    for (const DemoAccount& account : crowd)
      EXPECT_EQ(vbase::UTF8ToUTF16(account.nick), vel_comp::UserService::GetInstance()->GetUserName(account.accid));
    unregister();
  });
}

TEST_F(ServiceCloudTest, HeadImageIsDownloadedOnceUnderTheMd5OfItsUrl) {
  SignIn(CreateDemoAccount("Pictured"));
  ScopedTempFolder folder;
  const std::wstring picture = folder.path() + L"head.png";
  ASSERT_TRUE(WriteFileBytes(picture, TinyPng()));

  std::vector<std::string> ready;
  vel_comp::UnregisterCallback unregister;
  std::string url;
  int update_code = 0;
  RunOnUiThread([&] {
    unregister = vel_comp::PhotoService::GetInstance()->RegPhotoReady(
        [&ready](PhotoType type, const std::string& id, const std::wstring& path) {
          ready.push_back(std::to_string(type) + " " + id + " " + vbase::UTF16ToUTF8(path));
        });
    vel::Vos::Upload(vbase::UTF16ToUTF8(picture), [&url](vel::VELResCode code, const std::string& uploaded) {
      if (code == vel::kVELResSuccess)
        url = uploaded;
      else
        url = "failed";
    });
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !url.empty(); }, kLongWaitRounds));
  ASSERT_EQ(0u, url.find("http")) << url;

  // The new card reaches every signed-in client, this one included.
  RunOnUiThread([&] {
    vel_comp::UserService::GetInstance()->UpdateMyPhoto(url, [&update_code](vel::VELResCode code) { update_code = code; });
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !ready.empty() && update_code != 0; }, kLongWaitRounds));
  EXPECT_EQ(200, update_code);
  std::wstring photo_dir;
  RunOnUiThread([&] { photo_dir = vel_comp::PhotoService::GetInstance()->GetPhotoDir(kPhotoTypeUser); });
  const std::wstring expected = photo_dir + vbase::UTF8ToUTF16(Md5Hex(url));
  EXPECT_EQ(L"photo\\", photo_dir.substr(photo_dir.size() - 6));
  ASSERT_EQ("0 " + me_.accid + " " + vbase::UTF16ToUTF8(expected), ready.front());
  EXPECT_EQ(TinyPng().size(), static_cast<size_t>(vbase::QueryFileSize(expected)));

  // A second lookup answers at once from the file.
  RunOnUiThread([&] {
    EXPECT_EQ(expected, vel_comp::PhotoService::GetInstance()->GetUserPhoto(me_.accid));
    EXPECT_EQ(1, vel_comp::PhotoService::GetInstance()->CheckForDownload(kPhotoTypeUser, url));
    unregister();
  });
}

TEST_F(ServiceCloudTest, ListsAndTeamsLoadAtSignInAndFollowChanges) {
  const DemoAccount me = CreateDemoAccount("Owner");
  const DemoAccount blocked = CreateDemoAccount("Blocked");
  const DemoAccount quiet = CreateDemoAccount("Quiet");
  const DemoAccount pal = CreateDemoAccount("Pal");
  std::string team_id;
  {
    // Before this client signs in, another client of the account blocks,
    // mutes, makes a friend and founds a team.
    Peer before("svcbefore");
    ASSERT_TRUE(before.SignIn(me));
    EXPECT_EQ(200, before.AddFriend(pal.accid));
    EXPECT_EQ(200, before.SetRelation(blocked.accid, true));
    EXPECT_EQ(200, before.SetRelation(quiet.accid, false));
    team_id = before.CreateTeam("Study group", {blocked.accid});
    ASSERT_FALSE(team_id.empty());
    // Its program ends without signing out: a sign-out would end the token
    // this client signs in with, as the service ends a token at its sign-out.
  }
  std::vector<std::string> changes;
  RunOnUiThread([&] {
    vel_comp::TeamService::GetInstance()->RegChangeTeamInfo(
        [&changes](const vel::TeamInfo& team) { changes.push_back("info " + team.GetTeamID() + " " + team.GetName()); });
    vel_comp::TeamService::GetInstance()->RegAddTeam([&changes](const std::string& tid, const std::string& name,
                                                                vel::VELTeamType) { changes.push_back("add " + tid + " " + name); });
  });
  SignIn(me);
  ASSERT_TRUE(WaitOnUiThreadUntil(
      [&] {
        vel_comp::MuteBlackService* lists = vel_comp::MuteBlackService::GetInstance();
        return lists->IsInBlackList(blocked.accid) && lists->IsInMuteList(quiet.accid) &&
               vel_comp::TeamService::GetInstance()->GetTeamType(team_id) >= 0;
      },
      kLongWaitRounds));
  // The friend that came with the list has its card fetched without any
  // window asking, so that contact lists show its name.
  EXPECT_TRUE(WaitOnUiThreadUntil(
      [&] { return vel_comp::UserService::GetInstance()->GetAllUserInfos().count(pal.accid) != 0; }, kLongWaitRounds));
  RunOnUiThread([&] {
    EXPECT_TRUE(vel_comp::UserService::GetInstance()->IsFriend(pal.accid));
    EXPECT_EQ(vbase::UTF8ToUTF16(pal.nick), vel_comp::UserService::GetInstance()->GetUserName(pal.accid, true));
    EXPECT_FALSE(vel_comp::MuteBlackService::GetInstance()->IsInMuteList(blocked.accid));
    EXPECT_EQ(L"Study group", vel_comp::TeamService::GetInstance()->GetTeamName(team_id));
  });
  // The data-sync at sign-in brings the team first (as new), then the
  // all-teams query of the login flow (which never announces a team as new).
  EXPECT_EQ((std::vector<std::string>{"add " + team_id + " Study group", "info " + team_id + " Study group"}),
            changes);

  // Changes follow the service's events; a refused change is reported.
  std::vector<std::string> events;
  RunOnUiThread([&] {
    vel_comp::MuteBlackService* lists = vel_comp::MuteBlackService::GetInstance();
    lists->RegBlackChange([&events](const std::string& accid, bool black) {
      events.push_back("black " + accid + " " + std::to_string(black));
    });
    lists->SetBlack(blocked.accid, false);
    lists->SetMute("nosuchaccount404", true, [&events](vel::VELResCode code, const std::string& accid, bool) {
      events.push_back("refused " + accid + " " + std::to_string(code));
    });
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return events.size() >= 2; }, kLongWaitRounds));
  std::set<std::string> got(events.begin(), events.end());
  EXPECT_EQ((std::set<std::string>{"black " + blocked.accid + " 0", "refused nosuchaccount404 404"}), got);
  RunOnUiThread([&] {
    EXPECT_FALSE(vel_comp::MuteBlackService::GetInstance()->IsInBlackList(blocked.accid));
    EXPECT_FALSE(vel_comp::MuteBlackService::GetInstance()->IsInMuteList("nosuchaccount404"));
  });

  // A team this client has not cached yet (founded by another member while
  // it is signed in) is asked of the service once, then shown by name.
  Peer other("svcother");
  ASSERT_TRUE(other.SignIn(quiet));
  // Cleared on the UI thread, which records the changes, before the team
  // is made: the founding's event may announce it at once.
  RunOnUiThread([&] { changes.clear(); });
  const std::string new_team = other.CreateTeam("Reading club", {me.accid});
  ASSERT_FALSE(new_team.empty());
  // Until the team is known its id stands for its name (unless the team
  // event of the founding has brought it already).
  RunOnUiThread([&] {
    const std::wstring shown = vel_comp::TeamService::GetInstance()->GetTeamName(new_team);
    EXPECT_TRUE(shown == vbase::UTF8ToUTF16(new_team) || shown == L"Reading club");
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return vel_comp::TeamService::GetInstance()->GetTeamType(new_team) >= 0; },
                                  kLongWaitRounds));
  RunOnUiThread([&] { EXPECT_EQ(L"Reading club", vel_comp::TeamService::GetInstance()->GetTeamName(new_team)); });
  // Announced as new once, whichever road brought it first.
  RunOnUiThread([&] { EXPECT_EQ(1, std::count(changes.begin(), changes.end(), "add " + new_team + " Reading club")); });
  other.SignOut();
}

}  // namespace
}  // namespace service_test
