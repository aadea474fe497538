/*
 * Checks vel::User against the SDK double: which calls are refused, how arguments are sent, and
 * how results and change notifications come back to C++ closures. The closures write one line each
 * through Note, and the tests compare events_ and the thread once FireAndDeliver has returned.
 * Closures of single requests answer once and are then released, while registered ones stay and
 * can fire again. The first test needs no double, as it only exercises the readers for
 * relationship changes.
 */
#include "sdk/user.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::User;
using vel::UserNameCard;

// Recorded callbacks are untyped, so these must agree with the C signatures. CodeTextExtCb, used
// below for the black and mute lists, is not declared here but comes with the test base.
typedef void(__cdecl* RelationChangedCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* SetRelationCb)(int, const char*, bool, const char*, const void*);
typedef void(__cdecl* CardsCb)(const char*, const char*, const void*);
typedef void(__cdecl* CodeCb)(int, const char*, const void*);

class UserTest : public EventRecordingDllTest {};

// Puts a blank before each id, so the result can be appended straight to a word: "cards" with a
// and z gives "cards a z", and an empty list adds nothing.
std::string Accids(const std::list<UserNameCard>& cards) {
  std::string text;
  for (const UserNameCard& card : cards)
    text += " " + card.GetAccId();
  return text;
}

TEST(UserChangeEventTest, ReadersCheckTypeAndContent) {
  // Type 1 belongs to the black reader and type 2 to the mute reader. The third row has the right
  // type but an array as content, and the fourth has good content but a type that neither reader
  // takes.
  const struct {
    int type;
    const char* content;
    bool black_ok;
    bool mute_ok;
  } cases[] = {
      {1, R"({"accid":"a","black":true})", true, false},
      {2, R"({"accid":"a","mute":true})", false, true},
      {1, "[]", false, false},
      {3, R"({"accid":"a"})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    vel::SpecialRelationshipChangeEvent change;
    change.type = c.type;
    change.content = c.content;
    // A value no row contains, so the final check can tell whether a refusing reader wrote to its
    // output.
    std::string accid = "old";
    bool flag = false;
    EXPECT_EQ(c.black_ok, User::ParseBlackListChangeEvent(change, accid, flag));
    // Both readers share accid and flag on purpose. In the first row the mute reader runs after
    // the black one succeeded, so "a" and true survive only if a refusal leaves the outputs alone.
    EXPECT_EQ(c.mute_ok, User::ParseMuteListChangeEvent(change, accid, flag));
    if (c.black_ok || c.mute_ok) {
      EXPECT_EQ("a", accid);
      EXPECT_TRUE(flag);
    } else {
      EXPECT_EQ("old", accid);
    }
  }
}

// An empty account, an empty id list or a card without an account id is refused with false, before
// the SDK is called and without running the closure.
TEST_F(UserTest, RequiredArgumentsAreChecked) {
  bool called = false;
  EXPECT_FALSE(User::SetBlack("", true, [&](vel::VELResCode, const std::string&, bool) {
    called = true;
  }));
  EXPECT_FALSE(User::SetMute("", true, nullptr));
  EXPECT_FALSE(User::GetUserNameCard({}, [&](const std::list<UserNameCard>&) { called = true; }));
  EXPECT_FALSE(User::GetUserNameCardOnline({}, nullptr));
  EXPECT_FALSE(User::UpdateMyUserNameCard(UserNameCard(), nullptr));
  EXPECT_TRUE(Double().Calls().empty());
  EXPECT_FALSE(called);
}

TEST_F(UserTest, OperationsPassTheirArgumentsInOrder) {
  EXPECT_TRUE(User::SetBlack("bob", true, nullptr, "e"));
  EXPECT_EQ((std::vector<std::string>{"bob", "1", "e"}), Double().LastCall("vel_user_set_black").args);
  // Leaving out the last argument must send an empty text, not drop the argument; the flag false
  // is recorded as "0".
  EXPECT_TRUE(User::SetMute("bob", false, nullptr));
  EXPECT_EQ((std::vector<std::string>{"bob", "0", ""}), Double().LastCall("vel_user_set_mute").args);
  EXPECT_TRUE(User::GetUserNameCard({"a", "b"}, nullptr));
  EXPECT_EQ((std::vector<std::string>{R"(["a","b"])", ""}),
            Double().LastCall("vel_user_get_user_name_card").args);
  EXPECT_TRUE(User::GetUserNameCardOnline({"c"}, nullptr, "x"));
  EXPECT_EQ((std::vector<std::string>{R"(["c"])", "x"}),
            Double().LastCall("vel_user_get_user_name_card_online").args);

  // Each card sets a single field, and the expected JSON holds just that field beside accid, so an
  // update cannot overwrite values the caller never touched. The extension travels as JSON text
  // inside the JSON.
  const struct {
    std::function<void(UserNameCard&)> fill;
    const char* expected;
  } cards[] = {
      {[](UserNameCard& c) { c.SetName("Bob"); }, R"({"accid":"bob","name":"Bob"})"},
      {[](UserNameCard& c) { c.SetMobile("123"); }, R"({"accid":"bob","mobile":"123"})"},
      {[](UserNameCard& c) {
         Json::Value ex;
         ex["a"] = 1;
         c.SetExtension(ex);
       },
       R"({"accid":"bob","ex":"{\"a\":1}"})"},
  };
  for (const auto& c : cards) {
    UserNameCard card("bob");
    c.fill(card);
    EXPECT_TRUE(User::UpdateMyUserNameCard(card, nullptr));
    EXPECT_EQ((std::vector<std::string>{c.expected, ""}),
              Double().LastCall("vel_user_update_my_user_name_card").args);
  }
}

// Follows five requests from call to answer, with a shared token that counts how many closures are
// still alive.
TEST_F(UserTest, ResultsArriveOnceOnTheUiThread) {
  auto token = std::make_shared<int>(0);
  User::SetBlack("bob", true, [this, token](vel::VELResCode code, const std::string& accid,
                                            bool opt) {
    Note("black " + std::to_string(code) + " " + accid + " " + std::to_string(opt));
  });
  User::GetBlacklist([this, token](vel::VELResCode code, const std::list<vel::BlackListInfo>& l) {
    std::string ids;
    for (const vel::BlackListInfo& info : l)
      ids += " " + info.accid;
    Note("blacklist " + std::to_string(code) + ids);
  });
  User::GetMutelist([this, token](vel::VELResCode code, const std::list<vel::MuteListInfo>& l) {
    std::string ids;
    for (const vel::MuteListInfo& info : l)
      ids += " " + info.accid;
    Note("mutelist " + std::to_string(code) + ids);
  });
  User::GetUserNameCard({"a"}, [this, token](const std::list<UserNameCard>& cards) {
    Note("cards" + Accids(cards));
  });
  User::UpdateMyUserNameCard(UserNameCard("me"), [this, token](vel::VELResCode code) {
    Note("update " + std::to_string(code));
  });
  // One local pointer plus one stored copy for each of the five closures; any leftover or lost
  // copy would change the number.
  EXPECT_EQ(6, token.use_count());
  const RecordedCall black = Double().LastCall("vel_user_set_black");
  // The blacklist and the mutelist use the same C function, so only the order of the calls tells
  // them apart: lists[0] is the blacklist request, lists[1] the mutelist one. The ASSERT guards
  // both indexes.
  const std::vector<RecordedCall> lists = Double().CallsOf("vel_user_get_mute_blacklist");
  ASSERT_EQ(2u, lists.size());
  const RecordedCall cards = Double().LastCall("vel_user_get_user_name_card");
  const RecordedCall update = Double().LastCall("vel_user_update_my_user_name_card");
  // Both requests get this same text, and each wrapper has to pick its own half: b1 and b2 for the
  // blacklist, m1 for the mutelist. It is a literal, so the lambda may copy just the pointer.
  const char* both = R"([{"accid":"b1","is_black":true},{"accid":"m1"},{"accid":"b2","is_black":true}])";
  FireAndDeliver([=] {
    reinterpret_cast<SetRelationCb>(black.callback)(200, "bob", true, "", black.user_data);
    reinterpret_cast<CodeTextExtCb>(lists[0].callback)(200, both, "", lists[0].user_data);
    reinterpret_cast<CodeTextExtCb>(lists[1].callback)(200, both, "", lists[1].user_data);
    reinterpret_cast<CardsCb>(cards.callback)(R"([{"accid":"a"},{"accid":"z"}])", "",
                                              cards.user_data);
    reinterpret_cast<CodeCb>(update.callback)(414, "", update.user_data);
    reinterpret_cast<CodeCb>(update.callback)(200, "", update.user_data);  // released
  });
  // The second update result, 200, must be missing: the closure went away with the first one, 414.
  EXPECT_EQ((std::vector<std::string>{"black 200 bob 1", "blacklist 200 b1 b2", "mutelist 200 m1",
                                      "cards a z", "update 414"}),
            events_);
  ExpectUiThread();
  // Back to the local pointer alone, so every closure was destroyed after its answer.
  EXPECT_EQ(1, token.use_count());
}

// A caller waiting for an answer must get one even if the text cannot be read. An object instead
// of an array, or a null text, becomes an empty list, and the error code 500 is passed on
// unchanged.
TEST_F(UserTest, UnreadableResultsStillArrive) {
  User::GetBlacklist([this](vel::VELResCode code, const std::list<vel::BlackListInfo>& l) {
    Note("blacklist " + std::to_string(code) + " " + std::to_string(l.size()));
  });
  User::GetUserNameCardOnline({"a"}, [this](const std::list<UserNameCard>& cards) {
    Note("cards " + std::to_string(cards.size()));
  });
  const RecordedCall list = Double().LastCall("vel_user_get_mute_blacklist");
  const RecordedCall cards = Double().LastCall("vel_user_get_user_name_card_online");
  FireAndDeliver([=] {
    reinterpret_cast<CodeTextExtCb>(list.callback)(500, "{}", "", list.user_data);
    reinterpret_cast<CardsCb>(cards.callback)(nullptr, "", cards.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"blacklist 500 0", "cards 0"}), events_);
}

// Registered closures are not used up: each is fired twice and must run both times.
TEST_F(UserTest, ChangeNotificationsArriveOnTheUiThread) {
  User::RegSpecialRelationshipChangedCb([this](const vel::SpecialRelationshipChangeEvent& c) {
    Note("relation " + std::to_string(c.type) + " " + c.content);
  }, "r");
  User::RegUserNameCardChangedCb([this](const std::list<UserNameCard>& cards) {
    Note("changed" + Accids(cards));
  });
  const RecordedCall relation = Double().LastCall("vel_user_reg_special_relationship_changed_cb");
  EXPECT_EQ(std::vector<std::string>{"r"}, relation.args);
  const RecordedCall changed = Double().LastCall("vel_user_reg_user_name_card_changed_cb");
  FireAndDeliver([=] {
    reinterpret_cast<RelationChangedCb>(relation.callback)(2, R"({"accid":"a","mute":true})", "",
                                                           relation.user_data);
    // A type the readers do not know is still handed on, and null content arrives as an empty
    // string, giving "relation 7 " with a trailing blank.
    reinterpret_cast<RelationChangedCb>(relation.callback)(7, nullptr, "", relation.user_data);
    reinterpret_cast<CardsCb>(changed.callback)(R"([{"accid":"a","name":"A"}])", "",
                                                changed.user_data);
    // Text that is not JSON still notifies, with an empty card list, so the event is a bare
    // "changed".
    reinterpret_cast<CardsCb>(changed.callback)("oops", "", changed.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{R"(relation 2 {"accid":"a","mute":true})", "relation 7 ",
                                      "changed a", "changed"}),
            events_);
  ExpectUiThread();
}

}  // namespace
}  // namespace sdk_test
