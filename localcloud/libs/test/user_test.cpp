// Name cards, the black list and friend requests between two copies of
// vel.dll.
#include <gtest/gtest.h>

#include <string>

#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/protocol/frame.h"

namespace localcloud::testing {
namespace {

// Turns the library's callbacks into JSON records in an inbox, so the test can wait for them by
// kind. Each callback below packs its arguments into an object and passes it here with its kind;
// ud is the inbox address the test gave when it registered the callback or made the call. The test
// drives a teacher's and a student's client through name cards, the black list and a friend
// request, and the kinds it waits for must match those written here.
void Add(const void* ud, const char* kind, Json::Value v) {
  v["kind"] = kind;
  InboxOf(ud)->Add(v);
}
void VEL_CALL OnCards(const char* cards, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["cards"] = ParseText(cards);
  Add(ud, "cards", v);
}
// Stores the same content as OnCards under another kind, because the test sends both a pushed
// change and the answer to a query to b's inbox and has to tell them apart.
void VEL_CALL OnCardsChanged(const char* cards, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["cards"] = ParseText(cards);
  Add(ud, "cards_changed", v);
}
// Serves card updates and friend requests alike, and the record doesn't say which call it answers.
// A caller must therefore wait for one answer before making the next call on the same inbox.
void VEL_CALL OnCode(int code, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  Add(ud, "code", v);
}
void VEL_CALL OnRelation(int code, const char* accid, bool opt, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  // A null accid is stored as an empty string, since a Json::Value can't be built from a null char
  // pointer.
  v["accid"] = accid ? accid : "";
  v["opt"] = opt;
  Add(ud, "relation", v);
}
void VEL_CALL OnRelationChanged(int type, const char* content, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["type"] = type;
  v["content"] = ParseText(content);
  Add(ud, "relation_changed", v);
}
void VEL_CALL OnLists(int code, const char* lists, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["code"] = code;
  v["lists"] = ParseText(lists);
  Add(ud, "lists", v);
}
void VEL_CALL OnFriendChanged(int type, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["type"] = type;
  v["result"] = ParseText(result);
  Add(ud, "friend_changed", v);
}
void VEL_CALL OnProfile(const char* accid, const char* result, const char*, const void* ud) {
  Json::Value v(Json::objectValue);
  v["accid"] = accid ? accid : "";
  v["profile"] = ParseText(result);
  Add(ud, "profile", v);
}

class VelUserTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing service gives this one
  // message instead of a series of timeouts.
  void SetUp() override { ASSERT_TRUE(Service().ok) << "the local service fixture is not running"; }
};

TEST_F(VelUserTest, CardsBlackListAndFriends) {
  const TestLesson lesson = LessonOf("imuser");
  Standin a("imuser_a"), b("imuser_b");
  ASSERT_TRUE(a.Init(Service().link) && b.Init(Service().link));
  // The change callbacks are registered before either side signs in, so no change pushed after
  // sign-in can come before its callback.
  b.Vel<decltype(&vel_user_reg_user_name_card_changed_cb)>("vel_user_reg_user_name_card_changed_cb")("", OnCardsChanged,
                                                                                                   &b.inbox);
  b.Vel<decltype(&vel_friend_reg_changed_cb)>("vel_friend_reg_changed_cb")("", OnFriendChanged, &b.inbox);
  a.Vel<decltype(&vel_user_reg_special_relationship_changed_cb)>("vel_user_reg_special_relationship_changed_cb")(
      "", OnRelationChanged, &a.inbox);
  ASSERT_EQ(a.SignIn(lesson.teacher, lesson.id), 200);
  ASSERT_EQ(b.SignIn(lesson.student, lesson.id), 200);

  Json::Value card(Json::objectValue);
  card["accid"] = lesson.teacher;
  card["name"] = "Ms. Lin";
  card["sign"] = "math";
  a.Vel<decltype(&vel_user_update_my_user_name_card)>("vel_user_update_my_user_name_card")(
      protocol::ToCompactJson(card).c_str(), "", OnCode, &a.inbox);
  EXPECT_EQ(a.inbox.WaitForKind("code")["code"].asInt(), 200);
  // Nothing in b asked for this record: a's update alone must cause it. The query that follows
  // checks another field, sign, so push and lookup are each tested.
  const Json::Value changed = b.inbox.WaitForKind("cards_changed");
  EXPECT_EQ(changed["cards"][0]["name"].asString(), "Ms. Lin");
  b.Vel<decltype(&vel_user_get_user_name_card_online)>("vel_user_get_user_name_card_online")(
      ("[\"" + lesson.teacher + "\"]").c_str(), "", OnCards, &b.inbox);
  EXPECT_EQ(b.inbox.WaitForKind("cards")["cards"][0]["sign"].asString(), "math");

  a.Vel<decltype(&vel_user_set_black)>("vel_user_set_black")(lesson.student.c_str(), true, "", OnRelation, &a.inbox);
  const Json::Value set = a.inbox.WaitForKind("relation");
  EXPECT_EQ(set["code"].asInt(), 200);
  EXPECT_TRUE(set["opt"].asBool());
  // The side that made the change also gets the change callback, besides the direct answer read
  // above.
  const Json::Value relation = a.inbox.WaitForKind("relation_changed");
  EXPECT_EQ(relation["type"].asInt(), 1);
  EXPECT_TRUE(relation["content"]["black"].asBool());
  a.Vel<decltype(&vel_user_get_mute_blacklist)>("vel_user_get_mute_blacklist")("", OnLists, &a.inbox);
  const Json::Value lists = a.inbox.WaitForKind("lists");
  // Expects exactly one entry, so the teacher's lists must have been empty before the student was
  // added.
  ASSERT_EQ(lists["lists"].size(), 1u);
  EXPECT_TRUE(lists["lists"][0]["is_black"].asBool());

  // A friend request reaches the other side, which agrees.
  b.Vel<decltype(&vel_friend_request)>("vel_friend_request")(lesson.teacher.c_str(), 2, "hello", "", OnCode, &b.inbox);
  EXPECT_EQ(b.inbox.WaitForKind("code")["code"].asInt(), 403);  // the teacher has the student on the black list
  // The inbox size is taken before the call, so an answer that comes at once still lies after it.
  // Without this start index the wait would match the earlier relation record, also 200, and go on
  // before the removal was answered.
  size_t from = a.inbox.Size();
  a.Vel<decltype(&vel_user_set_black)>("vel_user_set_black")(lesson.student.c_str(), false, "", OnRelation, &a.inbox);
  EXPECT_EQ(a.inbox.WaitForKind("relation", kEventWaitMs, from)["code"].asInt(), 200);
  // Skips the 200 left by the card update, which would otherwise pass for this request's answer.
  from = a.inbox.Size();
  a.Vel<decltype(&vel_friend_request)>("vel_friend_request")(lesson.student.c_str(), 2, "hello", "", OnCode, &a.inbox);
  EXPECT_EQ(a.inbox.WaitForKind("code", kEventWaitMs, from)["code"].asInt(), 200);
  // The request sent with 2 arrives as type 1, so the two numberings differ.
  const Json::Value asked = b.inbox.WaitForKind("friend_changed");
  EXPECT_EQ(asked["type"].asInt(), 1);
  EXPECT_EQ(asked["result"]["accid"].asString(), lesson.teacher);
  EXPECT_EQ(asked["result"]["msg"].asString(), "hello");
  // The 403 from the refused request is still in b's inbox and would be found first without this
  // index.
  from = b.inbox.Size();
  b.Vel<decltype(&vel_friend_request)>("vel_friend_request")(lesson.teacher.c_str(), 3, "", "", OnCode, &b.inbox);
  EXPECT_EQ(b.inbox.WaitForKind("code", kEventWaitMs, from)["code"].asInt(), 200);
  // Read only after the agreement (3) was answered with 200, so flag and beflag reflect the
  // finished exchange.
  a.Vel<decltype(&vel_friend_get_profile)>("vel_friend_get_profile")(lesson.student.c_str(), "", OnProfile, &a.inbox);
  const Json::Value profile = a.inbox.WaitForKind("profile");
  EXPECT_EQ(profile["profile"]["flag"].asInt(), 1);
  EXPECT_EQ(profile["profile"]["beflag"].asInt(), 1);
}

}  // namespace
}  // namespace localcloud::testing
