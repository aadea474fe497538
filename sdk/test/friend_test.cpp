/*
 * The friend wrappers are checked in both directions against the recording double of the DLL.
 * Outgoing calls are compared by export name and argument texts; incoming results are simulated by
 * casting the recorded callbacks back to their C types and firing them with the recorded user
 * data. The event readers are plain parsing, so their test runs without the DLL fixture.
 */
#include "sdk/friend.h"

#include <gtest/gtest.h>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Friend;
using vel::FriendChangeEvent;
using vel::FriendProfile;

// These types must match the wrappers' C callbacks in parameters and calling convention, because
// the casts from const void* are unchecked.
typedef void(__cdecl* ChangeCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* OptCb)(int, const char*, const void*);
typedef void(__cdecl* ProfileCb)(const char*, const char*, const char*, const void*);

class FriendTest : public VelDllTest {};

TEST_F(FriendTest, WrappersPassArgumentsAndCheckTheAccount) {
  // An empty account, or a profile without one, must be refused before the DLL is reached, hence
  // the empty call list.
  EXPECT_FALSE(Friend::Request("", 1, "m", nullptr));
  EXPECT_FALSE(Friend::Delete("", nullptr));
  EXPECT_FALSE(Friend::Update(FriendProfile(), nullptr));
  EXPECT_TRUE(Double().Calls().empty());

  FriendProfile profile("f");
  profile.SetAlias("al");
  EXPECT_TRUE(Friend::Request("f", 2, "hello", nullptr, "x"));
  EXPECT_TRUE(Friend::Delete("f", nullptr, "x"));
  EXPECT_TRUE(Friend::Update(profile, nullptr, "x"));
  Friend::GetProfile("f", nullptr, "x");
  Friend::RegChangedCb(nullptr, "x");
  const std::vector<RecordedCall> calls = Double().Calls();
  // This must be an ASSERT, since the indexing below would run past the end if a call were
  // missing.
  ASSERT_EQ(5u, calls.size());
  EXPECT_EQ("vel_friend_request", calls[0].name);
  EXPECT_EQ((std::vector<std::string>{"f", "2", "hello", "x"}), calls[0].args);
  EXPECT_EQ("vel_friend_delete", calls[1].name);
  EXPECT_EQ((std::vector<std::string>{"f", "x"}), calls[1].args);
  EXPECT_EQ("vel_friend_update", calls[2].name);
  // Only the fields that were set appear in the JSON.
  EXPECT_EQ((std::vector<std::string>{"{\"accid\":\"f\",\"alias\":\"al\"}", "x"}), calls[2].args);
  EXPECT_EQ("vel_friend_get_profile", calls[3].name);
  EXPECT_EQ((std::vector<std::string>{"f", "x"}), calls[3].args);
  EXPECT_EQ("vel_friend_reg_changed_cb", calls[4].name);
  EXPECT_EQ(std::vector<std::string>{"x"}, calls[4].args);
}

TEST_F(FriendTest, ResultsArriveOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Both lists grow together, so the four expected events also guarantee four thread ids to check.
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  Friend::RegChangedCb([&](const FriendChangeEvent& change) {
    note("change " + std::to_string(change.type) + " " + change.content);
  });
  ASSERT_TRUE(Friend::Delete("f", [&](vel::VELResCode code) { note("delete " + std::to_string(code)); }));
  Friend::GetProfile("f", [&](const std::string& accid, const FriendProfile& profile) {
    note("profile " + accid + " " + profile.GetAlias() + " " + std::to_string(profile.value_available_flag()));
  });
  Friend::GetProfile("g", [&](const std::string& accid, const FriendProfile& profile) {
    note("profile " + accid + " " + std::to_string(profile.value_available_flag()));
  });
  const RecordedCall change = Double().LastCall("vel_friend_reg_changed_cb");
  const RecordedCall del = Double().LastCall("vel_friend_delete");
  const std::vector<RecordedCall> profiles = Double().CallsOf("vel_friend_get_profile");
  // The recorded calls are captured by copy, so the lambda does not depend on this function's
  // locals.
  FireAndDeliver([=] {
    reinterpret_cast<ChangeCb>(change.callback)(2, "{\"accid\":\"f\"}", "", change.user_data);
    reinterpret_cast<OptCb>(del.callback)(200, "", del.user_data);
    std::string accid = "f";  // the SDK's texts die when the callback returns
    reinterpret_cast<ProfileCb>(profiles[0].callback)(accid.c_str(), "{\"accid\":\"f\",\"alias\":\"al\"}", "",
                                                      profiles[0].user_data);
    // Overwriting the text right after the callback returns exposes a wrapper that kept the
    // pointer: the event must still say "f".
    accid = "overwritten";
    // Unreadable JSON must still produce a callback, with the account and an empty profile whose
    // flag is 0.
    reinterpret_cast<ProfileCb>(profiles[1].callback)("g", "not json", "", profiles[1].user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"change 2 {\"accid\":\"f\"}", "delete 200", "profile f al 31",
                                      "profile g 0"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

TEST(FriendEventsTest, ReadersCheckTheTypeAndContent) {
  vel::FriendRequestNotice notice;
  EXPECT_TRUE(Friend::ParseFriendAddEvent({1, "{\"accid\":\"a\",\"type\":3,\"msg\":\"hi\"}"}, notice));
  EXPECT_EQ("a", notice.accid);
  EXPECT_EQ(3, notice.type);
  EXPECT_EQ("hi", notice.msg);

  std::string accid = "untouched";
  // Here the content is valid but the type is wrong; next the type is right but the content is an
  // array. Both must fail and leave the output alone.
  EXPECT_FALSE(Friend::ParseFriendDelEvent({1, "{\"accid\":\"a\"}"}, accid));
  EXPECT_FALSE(Friend::ParseFriendDelEvent({2, "[1]"}, accid));
  EXPECT_EQ("untouched", accid);
  EXPECT_TRUE(Friend::ParseFriendDelEvent({2, "{\"accid\":\"d\"}"}, accid));
  EXPECT_EQ("d", accid);

  FriendProfile profile;
  // The profile is nested under "info" in this event, not at the top level.
  EXPECT_TRUE(Friend::ParseFriendProfileUpdateEvent({3, "{\"info\":{\"accid\":\"p\",\"alias\":\"x\"}}"}, profile));
  EXPECT_EQ("x", profile.GetAlias());

  std::list<FriendProfile> list;
  EXPECT_TRUE(Friend::ParseFriendProfileList({5, "{\"list\":[{\"accid\":\"a\"},{\"accid\":\"b\"}]}"}, list));
  ASSERT_EQ(2u, list.size());
  // The last entry being "b" shows that the list keeps its order.
  EXPECT_EQ("b", list.back().GetAccId());
}

}  // namespace
}  // namespace sdk_test
