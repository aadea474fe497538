// The user service against the test double of vel.dll: what it asks of the
// SDK's local store and of the server, and what windows hear when replies
// come back in any order.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "module/service/test/service_test_support.h"
#include "module/service/user_service.h"
#include "sdk/json_util.h"
#include "sdk/test/vel_dll_test_base.h"

namespace service_test {
namespace {

using sdk_test::RecordedCall;
using vel_comp::UserService;

// Follows user cards from lookup to announcement: an account missing from the cache is asked of
// the local store, then of the server if the store has no card, and the arriving card is cached
// and told to observers. The tests hold the recorded calls and answer them in an order of their
// choosing, which shows what the service keeps track of while replies are outstanding. Friend
// changes and updates of the user's own card go through the same cache. Work on the service runs
// on the UI thread, and friend notices need one more flush because they are posted.
typedef void(__cdecl* CardsCb)(const char* cards, const char* json_extension, const void* user_data);
typedef void(__cdecl* CodeCb)(int code, const char* json_extension, const void* user_data);
typedef void(__cdecl* ProfileCb)(const char* accid, const char* profile, const char* json_extension,
                                 const void* user_data);

// The accounts travel as a JSON array in the call's first argument; their order is kept, so a test
// can compare whole lists.
std::vector<std::string> AccountsOf(const RecordedCall& call) {
  Json::Value ids;
  vel::ParseJsonText(call.args.at(0), ids);
  std::vector<std::string> accounts;
  for (const Json::Value& id : ids)
    accounts.push_back(id.asString());
  return accounts;
}

// Builds a reply holding one card for each account, with a name derived from the id: "dbl_c1"
// becomes "name of dbl_c1". Starting from an explicit array value keeps the reply a list even with
// no accounts.
std::string CardsJson(const std::vector<std::string>& accounts) {
  Json::Value cards(Json::arrayValue);
  for (const std::string& accid : accounts) {
    Json::Value card;
    card["accid"] = accid;
    card["name"] = "name of " + accid;
    cards.append(card);
  }
  return vel::JsonValueToString(cards);
}

// Observers' news is kept as the last name heard for each account. Repeated notices overwrite each
// other, so the size of the map counts distinct accounts and not calls.
class UserServiceDoubleTest : public sdk_test::VelDllTest {
 protected:
  void SetUp() override {
    VelDllTest::SetUp();
    RunOnUi([this] {
      unregister_ = UserService::GetInstance()->RegUserInfoChange([this](const std::list<vel::UserNameCard>& cards) {
        for (const vel::UserNameCard& card : cards)
          announced_[card.GetAccId()] = card.GetName();
      });
    });
  }
  // The observer captures the fixture and must be removed before the map it writes to is gone.
  void TearDown() override { RunOnUi([this] { unregister_(); }); }

  // The text is captured by value, so it stays alive while the callback reads the raw pointer
  // taken from it.
  void Reply(const RecordedCall& call, const std::string& cards_json) {
    FireAndDeliver([call, cards_json] {
      reinterpret_cast<CardsCb>(call.callback)(cards_json.c_str(), "", call.user_data);
    });
  }

  vel_comp::UnregisterCallback unregister_;
  std::map<std::string, std::string> announced_;  // account -> name
};

TEST_F(UserServiceDoubleTest, UnknownAccountShowsItsIdUntilTheServerCardArrives) {
  RunOnUi([] {
    vel::UserNameCard card;
    // A false return still fills the card: the id stands in as the name, and the name is the one
    // field flagged as available, so a window has something to show at once.
    EXPECT_FALSE(UserService::GetInstance()->GetUserInfo("dbl_one", card));
    EXPECT_EQ("dbl_one", card.GetName());
    EXPECT_EQ(vel::kUserNameCardKeyName, card.value_available_flag());
    // A second lookup before any reply starts no second fetch.
    EXPECT_EQ(L"dbl_one", UserService::GetInstance()->GetUserName("dbl_one"));
  });
  const std::vector<RecordedCall> local = Double().CallsOf("vel_user_get_user_name_card");
  ASSERT_EQ(1u, local.size());
  EXPECT_EQ(std::vector<std::string>{"dbl_one"}, AccountsOf(local[0]));

  // An empty list is what sends the account on to the server; the online call is recorded only
  // after this reply.
  Reply(local[0], "[]");  // the local store does not know it
  const std::vector<RecordedCall> online = Double().CallsOf("vel_user_get_user_name_card_online");
  ASSERT_EQ(1u, online.size());
  EXPECT_EQ(std::vector<std::string>{"dbl_one"}, AccountsOf(online[0]));

  // An icon that is no URL does not stop the rest of the card from being accepted.
  Reply(online[0], R"([{"accid":"dbl_one","name":"Real One","icon":"not-a-url"}])");
  // The window showing the placeholder hears of the real card.
  EXPECT_EQ("Real One", announced_["dbl_one"]);
  RunOnUi([] {
    vel::UserNameCard card;
    EXPECT_TRUE(UserService::GetInstance()->GetUserInfo("dbl_one", card));
    EXPECT_EQ(L"Real One", UserService::GetInstance()->GetUserName("dbl_one"));
  });
  // Still the one local query from the start: with the card cached, the last two lookups need no
  // fetch.
  EXPECT_EQ(1u, Double().CallsOf("vel_user_get_user_name_card").size());
}

TEST_F(UserServiceDoubleTest, ManyAccountsGoOnlineInBatchesEachCheckedOnItsOwn) {
  std::list<std::string> ids;
  // The inclusive bound gives 151 accounts, dbl_b000 to dbl_b150. That is one more than an online
  // batch holds, so the split must be 150 and 1.
  for (int i = 0; i <= 150; ++i) {
    char id[16];
    snprintf(id, sizeof(id), "dbl_b%03d", i);
    ids.push_back(id);
  }
  RunOnUi([&ids] {
    std::list<vel::UserNameCard> cards;
    UserService::GetInstance()->GetUserInfos(ids, cards);
    // The output has a placeholder for each unknown account, not just the known cards. A failed
    // ASSERT here leaves the lambda, not the whole test.
    ASSERT_EQ(151u, cards.size());
    EXPECT_EQ("dbl_b150", cards.back().GetName());
  });
  const std::vector<RecordedCall> local = Double().CallsOf("vel_user_get_user_name_card");
  // The local store is asked for all 151 accounts in one call; only the online query is split.
  ASSERT_EQ(1u, local.size());
  EXPECT_EQ(151u, AccountsOf(local[0]).size());
  Reply(local[0], "[]");

  const std::vector<RecordedCall> online = Double().CallsOf("vel_user_get_user_name_card_online");
  ASSERT_EQ(2u, online.size());
  const std::vector<std::string> first = AccountsOf(online[0]);
  const std::vector<std::string> second = AccountsOf(online[1]);
  EXPECT_EQ(150u, first.size());
  EXPECT_EQ(std::vector<std::string>{"dbl_b150"}, second);

  // The short batch answers first: the long batch's accounts are still
  // under way, so looking one up asks nothing new.
  Reply(online[1], CardsJson(second));
  EXPECT_EQ("name of dbl_b150", announced_["dbl_b150"]);
  RunOnUi([] {
    vel::UserNameCard card;
    EXPECT_FALSE(UserService::GetInstance()->GetUserInfo("dbl_b010", card));
  });
  EXPECT_EQ(1u, Double().CallsOf("vel_user_get_user_name_card").size());

  // The long batch's reply lacks one account: every other card arrives,
  // and the missing one is asked for again at the next lookup.
  std::vector<std::string> answered(first.begin(), first.end() - 1);
  Reply(online[0], CardsJson(answered));
  for (const std::string& accid : answered)
    EXPECT_EQ("name of " + accid, announced_[accid]) << accid;
  // 149 cards from the long batch and one from the short batch make 150; the unanswered account
  // was not announced.
  EXPECT_EQ(150u, announced_.size());
  RunOnUi([&first] {
    vel::UserNameCard card;
    // The reply ended the wait for this account without a card, so the lookup starts a new local
    // query for it alone, while dbl_b010 now comes from the cache.
    EXPECT_FALSE(UserService::GetInstance()->GetUserInfo(first.back(), card));
    EXPECT_TRUE(UserService::GetInstance()->GetUserInfo("dbl_b010", card));
  });
  const std::vector<RecordedCall> again = Double().CallsOf("vel_user_get_user_name_card");
  ASSERT_EQ(2u, again.size());
  EXPECT_EQ(std::vector<std::string>{first.back()}, AccountsOf(again[1]));
}

TEST_F(UserServiceDoubleTest, ChangedCardsReachTheObserversByTheFieldsTheyHold) {
  std::vector<std::string> details;
  vel_comp::UnregisterCallback unregister_details;
  RunOnUi([&] {
    unregister_details = UserService::GetInstance()->RegUserDetailChange(
        [&details](const std::list<vel::UserNameCard>& cards) {
          std::string names;
          for (const vel::UserNameCard& card : cards)
            names += card.GetAccId() + ";";
          // An entry is added even for an empty list, so the number of entries counts the calls
          // and the text tells which cards qualified.
          details.push_back(names);
        });
  });
  // Cache two accounts first.
  RunOnUi([] {
    std::list<vel::UserNameCard> cards;
    UserService::GetInstance()->GetUserInfos({"dbl_c1", "dbl_c2"}, cards);
  });
  // Caching the two cards notifies observers too, which is why both records are cleared before the
  // cases run.
  Reply(Double().LastCall("vel_user_get_user_name_card"), CardsJson({"dbl_c1", "dbl_c2"}));
  announced_.clear();
  details.clear();

  // The fields present in a card decide who gets it: a sign counts as detail, a name as info, and
  // a card with name and email reaches both. An empty icon still counts as a field that is held,
  // so the third case is info.
  struct Case {
    const char* card;
    bool info;
    bool detail;
  } cases[] = {
      {R"({"accid":"dbl_c1","sign":"hello"})", false, true},
      {R"({"accid":"dbl_c1","name":"New","email":"a@b"})", true, true},
      {R"({"accid":"dbl_c2","icon":""})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    announced_.clear();
    details.clear();
    RunOnUi([&c] {
      std::list<vel::UserNameCard> cards;
      // The parser is given a list, so each single card is wrapped in brackets first.
      vel::ParseNameCardsString(std::string("[") + c.card + "]", cards);
      UserService::GetInstance()->OnUserInfoChange(cards);
    });
    EXPECT_EQ(c.info, !announced_.empty());
    ASSERT_EQ(1u, details.size());  // called once, with an empty list when nothing qualifies
    EXPECT_EQ(c.detail, !details[0].empty());
  }
  RunOnUi([] { EXPECT_EQ(L"New", UserService::GetInstance()->GetUserName("dbl_c1")); });
  // The observer writes to a local vector by reference and must be gone before the test returns.
  RunOnUi([&] { unregister_details(); });
}

TEST_F(UserServiceDoubleTest, FriendChangesFollowTheCardsTheyConcern) {
  std::vector<std::string> order;
  std::vector<vel_comp::UnregisterCallback> unregister;
  // Notices of friend changes arrive in a task that the handler posts, so without the flush the
  // order list would still lack them.
  auto fire = [](int type, const std::string& content) {
    RunOnUi([type, content] { UserService::GetInstance()->OnFriendListChange(vel::FriendChangeEvent{type, content}); });
    sdk_test::FlushUiThread();  // friend notices are posted
  };
  RunOnUi([&] {
    unregister.push_back(UserService::GetInstance()->RegFriendListChange(
        [&order](FriendChangeType type, const std::string& accid) { order.push_back("friend " + std::to_string(type) + " " + accid); }));
    unregister.push_back(UserService::GetInstance()->RegUserInfoChange([&order](const std::list<vel::UserNameCard>& cards) {
      std::string ids;
      for (const vel::UserNameCard& card : cards)
        ids += " " + card.GetAccId();
      order.push_back("info" + ids);
    }));
  });

  // In a type 5 list, flag 1 makes dbl_f1 a friend and flag 0 says dbl_f2 is none. The card notice
  // for dbl_f2 is sent straight away and so precedes both posted friend notices, where 0 stands
  // for added and 1 for removed.
  fire(5, R"({"list":[{"accid":"dbl_f1","flag":1,"alias":"Buddy"},{"accid":"dbl_f2","flag":0}]})");
  EXPECT_EQ((std::vector<std::string>{"info dbl_f2", "friend 0 dbl_f1", "friend 1 dbl_f2"}), order);
  RunOnUi([] {
    UserService* service = UserService::GetInstance();
    EXPECT_TRUE(service->IsFriend("dbl_f1"));
    EXPECT_FALSE(service->IsFriend("dbl_f2"));
    // The second argument chooses whether the alias may be used. Without it the card's name is
    // wanted, and as no card has arrived yet the id is shown.
    EXPECT_EQ(L"Buddy", service->GetUserName("dbl_f1", true));
    EXPECT_EQ(L"dbl_f1", service->GetUserName("dbl_f1", false));
    EXPECT_EQ(L"", service->GetFriendAlias("dbl_f2"));
  });
  // The new friend's card is asked for with the list, before any window
  // looks the friend up; its arrival reaches the windows.
  const std::vector<RecordedCall> local = Double().CallsOf("vel_user_get_user_name_card");
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(std::vector<std::string>{"dbl_f1"}, AccountsOf(local[0]));
  order.clear();
  Reply(local[0], R"([{"accid":"dbl_f1","name":"Friend One"}])");
  EXPECT_EQ(std::vector<std::string>{"info dbl_f1"}, order);
  RunOnUi([] { EXPECT_EQ(L"Friend One", UserService::GetInstance()->GetUserName("dbl_f1", false)); });

  order.clear();
  // A type 2 change ends the friendship. The card notice goes with it because the name shown may
  // have come from the alias.
  fire(2, R"({"accid":"dbl_f1"})");
  // The card notice comes first, the friend notice from its posted task.
  EXPECT_EQ((std::vector<std::string>{"info dbl_f1", "friend 1 dbl_f1"}), order);

  order.clear();
  fire(1, R"({"accid":"dbl_f4","type":2,"msg":"hi"})");  // a request only: nothing changes
  EXPECT_TRUE(Double().CallsOf("vel_friend_get_profile").empty());
  fire(1, R"({"accid":"dbl_f3","type":3,"msg":""})");  // accepted: the profile is fetched
  const RecordedCall profile = Double().LastCall("vel_friend_get_profile");
  EXPECT_EQ("dbl_f3", profile.args.at(0));
  // The acceptance itself holds no friend flag; it is the fetched profile with flag 1 that makes
  // dbl_f3 a friend.
  FireAndDeliver([profile] {
    reinterpret_cast<ProfileCb>(profile.callback)("dbl_f3", R"({"accid":"dbl_f3","flag":1})", "", profile.user_data);
  });
  sdk_test::FlushUiThread();
  // The list was last cleared before the request, so this single entry also shows that neither the
  // request nor the acceptance was announced by itself.
  EXPECT_EQ(std::vector<std::string>{"friend 0 dbl_f3"}, order);
  RunOnUi([&unregister] {
    EXPECT_TRUE(UserService::GetInstance()->IsFriend("dbl_f3"));
    EXPECT_FALSE(UserService::GetInstance()->IsFriend("dbl_f1"));
    // Both observers refer to the local order list, so they are removed before it goes out of
    // scope.
    for (auto& unregister_one : unregister)
      unregister_one();
  });
}

TEST_F(UserServiceDoubleTest, OwnCardUpdateReachesTheCacheOnlyWhenAccepted) {
  RunOnUi([] {
    std::list<vel::UserNameCard> cards;
    // Gives the account a known cached name, "name of dbl_me", against which a refused update can
    // be seen to change nothing.
    UserService::GetInstance()->GetUserInfos({"dbl_me"}, cards);
  });
  Reply(Double().LastCall("vel_user_get_user_name_card"), CardsJson({"dbl_me"}));
  announced_.clear();

  std::vector<int> codes;
  // The refusal has to come first: once "Accepted" is cached and announced, the old name and the
  // empty map could no longer be checked.
  for (int code : {408, 200}) {
    RunOnUi([&codes, code] {
      vel::UserNameCard card("dbl_me");
      card.SetName(code == 200 ? "Accepted" : "Refused");
      // The result is handed over only when the recorded reply is played below, within the same
      // round of the loop, so codes outlives the reference.
      UserService::GetInstance()->UpdateMyUserNameCard(card, [&codes](vel::VELResCode result) { codes.push_back(result); });
    });
    const RecordedCall update = Double().LastCall("vel_user_update_my_user_name_card");
    FireAndDeliver([update, code] { reinterpret_cast<CodeCb>(update.callback)(code, "", update.user_data); });
    RunOnUi([code] {
      EXPECT_EQ(code == 200 ? L"Accepted" : L"name of dbl_me", UserService::GetInstance()->GetUserName("dbl_me"));
    });
    // count looks without inserting; reading through the index operator would create an entry and
    // spoil the check of the next round.
    EXPECT_EQ(code == 200, announced_.count("dbl_me") != 0) << code;
  }
  // The caller hears of the refusal as well as the success, once each and in order.
  EXPECT_EQ((std::vector<int>{408, 200}), codes);
}

}  // namespace
}  // namespace service_test
