/*
 * Tests the user records as plain data, without the SDK double: reading name cards, black and mute
 * lists and friend profiles from JSON, merging them and writing them back. The records track which
 * fields hold a value in value_available_flag(), and many checks compare that mask as well as the
 * values. Account ids and times have no bit of their own, so times follow a separate rule in which
 * 0 means unknown.
 */
#include "sdk/user_records.h"
#include "sdk/user.h"

#include <gtest/gtest.h>

#include "sdk/json_util.h"

namespace {

using namespace vel;

// Reports malformed test input as a failure together with the text, but still returns the value,
// so the calling test goes on.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

// Sets every field that has a bit, plus both times, so that writing and merging can be checked
// against a complete card. The extension is given as a JSON object here, not as text.
UserNameCard FullCard() {
  UserNameCard card("acc");
  card.SetName("name");
  card.SetIconUrl("icon");
  card.SetSignature("sign");
  card.SetGender(1);
  card.SetEmail("e@x");
  card.SetBirth("2000-01-01");
  card.SetMobile("123");
  card.SetExtension(Parse("{\"k\":1}"));
  card.SetCreateTimetag(10);
  card.SetUpdateTimetag(20);
  return card;
}

TEST(UserNameCardTest, ReadsPresentFieldsWithTheirBits) {
  UserNameCard card;
  ParseNameCard(Parse("{\"accid\":\"a\",\"name\":\"n\"}"), card);
  EXPECT_EQ("a", card.GetAccId());
  // Only the name bit is set although accid was read too: the id does not count as an available
  // field.
  EXPECT_EQ(kUserNameCardKeyName, card.value_available_flag());

  UserNameCard full;
  ParseNameCard(Parse("{\"accid\":\"a\",\"name\":\"n\",\"icon\":\"i\",\"sign\":\"s\",\"gender\":2,"
                      "\"email\":\"e\",\"birth\":\"b\",\"mobile\":\"m\",\"ex\":\"{\\\"k\\\":1}\","
                      "\"create_timetag\":1,\"update_timetag\":2}"),
                full);
  // Eight bits for name, icon, sign, gender, email, birth, mobile and ex; accid and the two times
  // add none.
  EXPECT_EQ(0xFFu, full.value_available_flag());
  EXPECT_EQ(2, full.GetGender());
  EXPECT_TRUE(full.GetExtension().isString());  // kept as the text it came as
  EXPECT_EQ("{\"k\":1}", full.GetExtension().asString());
  EXPECT_EQ(1, full.GetCreateTimetag());
  EXPECT_EQ(2, full.GetUpdateTimetag());
}

// Update copies a field only if the other card has its bit, and only if both cards belong to the
// same account.
TEST(UserNameCardTest, MergesOnlyTheFieldsTheOtherCardHolds) {
  UserNameCard card = FullCard();
  UserNameCard newer;
  ParseNameCard(Parse("{\"accid\":\"acc\",\"name\":\"renamed\"}"), newer);
  card.Update(newer);
  EXPECT_EQ("renamed", card.GetName());
  EXPECT_EQ("icon", card.GetIconUrl());
  EXPECT_EQ(20, card.GetUpdateTimetag());  // newer time 0: kept

  // A card of another account must change nothing, not even the time, although 99 is newer than
  // the 0 held here.
  UserNameCard stranger("someone-else");
  stranger.SetName("x");
  stranger.SetUpdateTimetag(99);
  UserNameCard partial("acc");
  partial.Update(stranger);
  EXPECT_EQ(0u, partial.value_available_flag());
  EXPECT_EQ(0, partial.GetUpdateTimetag());

  // With a time other than 0 the same merge does move the timestamp, from 20 to 30.
  newer.SetUpdateTimetag(30);
  card.Update(newer);
  EXPECT_EQ(30, card.GetUpdateTimetag());
}

// The full card holds the times 10 and 20, yet neither appears in the output. The extension object
// is written as a string of JSON inside the JSON, hence the escaped quotes.
TEST(UserNameCardTest, WritesSetFieldsAndNoTimes) {
  EXPECT_EQ("{\"accid\":\"acc\"}", UserNameCard("acc").ToJsonString());
  EXPECT_EQ(
      "{\"accid\":\"acc\",\"birth\":\"2000-01-01\",\"email\":\"e@x\",\"ex\":\"{\\\"k\\\":1}\","
      "\"gender\":1,\"icon\":\"icon\",\"mobile\":\"123\",\"name\":\"name\",\"sign\":\"sign\"}",
      FullCard().ToJsonString());
}

// A single object is refused even if it would be a valid card; the reader accepts only an array
// and keeps its order.
TEST(UserNameCardTest, ListReaders) {
  std::list<UserNameCard> cards;
  EXPECT_FALSE(ParseNameCardsString("{\"accid\":\"a\"}", cards));
  EXPECT_TRUE(ParseNameCardsString("[{\"accid\":\"a\"},{\"accid\":\"b\"}]", cards));
  ASSERT_EQ(2u, cards.size());
  EXPECT_EQ("b", cards.back().GetAccId());
}

// One SDK list carries both kinds, and is_black decides where an entry goes. An entry without the
// key counts as muted, like m2 here, and a text that is not an array leaves both lists empty.
TEST(MuteBlackListTest, SplitsByIsBlack) {
  std::list<BlackListInfo> black;
  std::list<MuteListInfo> mute;
  EXPECT_FALSE(User::ParseMuteBlackList("{\"accid\":\"a\"}", black, mute));
  EXPECT_TRUE(black.empty());
  EXPECT_TRUE(mute.empty());
  EXPECT_TRUE(User::ParseMuteBlackList(
      "[{\"accid\":\"b1\",\"is_black\":true,\"create_timetag\":1,\"update_timetag\":2},"
      "{\"accid\":\"m1\",\"is_black\":false},{\"accid\":\"m2\"}]",
      black, mute));
  ASSERT_EQ(1u, black.size());
  EXPECT_EQ("b1", black.front().accid);
  EXPECT_TRUE(black.front().set_black);
  EXPECT_EQ(1, black.front().create_timetag);
  EXPECT_EQ(2, black.front().update_timetag);
  ASSERT_EQ(2u, mute.size());
  EXPECT_EQ("m2", mute.back().accid);
  EXPECT_TRUE(mute.back().set_mute);
}

// Unlike name cards, profiles do write times, but only those above 0: the update time 7 appears,
// the unset create time does not. The bits value exceeds 32 bits to show that it is written in
// full width.
TEST(FriendProfileTest, WritesSetFieldsAndPositiveTimes) {
  EXPECT_EQ("{\"accid\":\"a\"}", FriendProfile("a").ToJsonString());
  FriendProfile profile("a");
  profile.SetRelationship(1);
  profile.SetPassiveRelationship(2);
  profile.SetAddSource(3);
  profile.SetAlias("al");
  profile.SetBits(5000000000ULL);
  profile.SetEx(Parse("{\"k\":1}"));
  profile.SetUpdateTimetag(7);
  EXPECT_EQ(
      "{\"accid\":\"a\",\"alias\":\"al\",\"beflag\":2,\"bits\":5000000000,\"ex\":\"{\\\"k\\\":1}\","
      "\"flag\":1,\"source\":3,\"update_timetag\":7}",
      profile.ToJsonString());
}

TEST(FriendProfileTest, ReadingSetsTheRelationBitsAlways) {
  FriendProfile profile;
  ParseFriendProfile(Parse("{\"accid\":\"a\",\"ex\":\"not an object\"}"), profile);
  // The text holds none of flag, beflag, source, alias or bits, yet five bits are set. The
  // unreadable ex is dropped and stays null instead of failing the read. The complete profile
  // below gives six bits, 0x3F.
  EXPECT_EQ(0x1Fu, profile.value_available_flag());
  EXPECT_TRUE(profile.GetEx().isNull());

  FriendProfile full;
  EXPECT_TRUE(ParseFriendProfileString(
      "{\"accid\":\"a\",\"flag\":1,\"beflag\":1,\"source\":2,\"alias\":\"al\",\"bits\":3,"
      "\"ex\":\"{\\\"k\\\":1}\",\"create_timetag\":4,\"update_timetag\":5}",
      full));
  EXPECT_EQ(0x3Fu, full.value_available_flag());
  // A profile parses ex into an object, whereas a name card keeps it as text.
  EXPECT_EQ(1, full.GetEx()["k"].asInt());
  EXPECT_EQ("al", full.GetAlias());
  EXPECT_EQ(5, full.GetUpdateTimetag());

  // An array is not a profile: the reader returns false and must leave the target as it was.
  FriendProfile untouched("keep");
  EXPECT_FALSE(ParseFriendProfileString("[1]", untouched));
  EXPECT_EQ("keep", untouched.GetAccId());
}

}  // namespace

TEST(FriendProfileTest, MergesOnlyTheFieldsTheOtherProfileHoldsAndKeepsItsOwnBits) {
  FriendProfile stored("a");
  stored.SetRelationship(1);
  stored.SetAlias("old");
  stored.SetUpdateTimetag(5);
  FriendProfile update("a");
  update.SetAlias("new");  // alias only
  update.SetCreateTimetag(3);
  stored.Update(update);
  EXPECT_EQ("new", stored.GetAlias());
  EXPECT_EQ(1u, stored.GetRelationship());
  EXPECT_EQ(3, stored.GetCreateTimetag());
  EXPECT_EQ(5, stored.GetUpdateTimetag());  // 0 never replaces a time
  // Both bits were set on the stored profile before the merge, so its mask is unchanged.
  EXPECT_EQ(kFriendProfileKeyRelationship | kFriendProfileKeyAlias, stored.value_available_flag());

  FriendProfile stranger("b");
  stranger.SetAlias("other");
  stored.Update(stranger);  // another account: nothing
  EXPECT_EQ("new", stored.GetAlias());

  FriendProfile bare("c");
  // The source is a temporary that dies at the end of this statement, so the value must have been
  // copied by then. Bits becomes 9, but the mask stays 0: a merge takes over values, not
  // availability bits.
  bare.Update([] {
    FriendProfile source("c");
    source.SetBits(9);
    return source;
  }());
  EXPECT_EQ(9u, bare.GetBits());
  EXPECT_EQ(0u, bare.value_available_flag());
}
