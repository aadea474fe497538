/*
 * Tests the team records, which keep their fields in a JSON value and so can tell an absent key
 * from an empty one. Reading fills in a fixed set of keys, while merging copies just the keys the
 * newer record holds. The event tests then check how the notification id decides which parts of
 * the "data" object end up in a TeamEvent.
 */
#include "sdk/team_records.h"

#include <gtest/gtest.h>

#include "sdk/json_util.h"

namespace {

using namespace vel;

// Prints the text if it doesn't parse, so a typing mistake in a test input isn't taken for a
// reader error.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value)) << text;
  return value;
}

TEST(TeamInfoTest, DefaultHasNoKeys) {
  TeamInfo team;
  EXPECT_EQ("", team.GetTeamID());
  EXPECT_EQ(0u, team.GetJoinMode());
  // Nothing was ever set, so the value inside is still null and not an empty object. The getters
  // must cope with that.
  EXPECT_EQ("null", team.ToJsonString());
}

// Three keys of the input are flags and become 0 or 1: a valid of 5 and a mute_all of -1 both end
// as 1. Absent keys are stored with empty or zero values, except level and list_timetag, which the
// reader doesn't store.
TEST(TeamInfoTest, ReadingWritesTwentyOneKeys) {
  TeamInfo team;
  ParseTeamInfo(Parse("{\"tid\":\"t1\",\"be_invite_mode\":2,\"valid\":5,\"mute_all\":-1}"), team);
  EXPECT_EQ(21u, team.json().size());
  EXPECT_EQ("t1", team.GetTeamID());
  EXPECT_EQ("", team.GetName());
  EXPECT_EQ(0, team.json()["member_count"].asInt());
  EXPECT_EQ(1u, team.GetBeInviteMode());
  EXPECT_EQ(1, team.json()["valid"].asInt());
  EXPECT_EQ(1, team.json()["mute_all"].asInt());
  EXPECT_FALSE(team.Has("level"));
  EXPECT_FALSE(team.Has("list_timetag"));
}

TEST(TeamInfoTest, MergeTakesOnlyTheKeysTheNewerCopyHolds) {
  TeamInfo team;
  ParseTeamInfo(Parse("{\"tid\":\"t1\",\"name\":\"old\",\"intro\":\"in\",\"mute_all\":1}"), team);
  // A newer copy holding exactly these keys.
  struct Exact : TeamInfo {
    // Sets the keys directly, because ParseTeamInfo would also store the absent ones with empty
    // values and the merge would then wipe the old intro.
    explicit Exact(const Json::Value& keys) {
      for (const std::string& key : keys.getMemberNames())
        Set(key.c_str(), keys[key]);
    }
  };
  const Json::Value mute_all_two =
      Parse("{\"name\":\"new\",\"mute_all\":2,\"level\":3,\"list_timetag\":9}");
  team.Update(Exact(mute_all_two));
  EXPECT_EQ("new", team.GetName());
  // The old value was 1 and the newer copy holds a raw 2. Merging counts only 1 as on, whereas
  // reading above turned -1 into 1.
  EXPECT_EQ(0, team.json()["mute_all"].asInt());
  EXPECT_EQ(3, team.json()["level"].asInt());
  EXPECT_EQ(9, team.json()["list_timetag"].asInt64());
  EXPECT_EQ("in", team.GetIntro());
  EXPECT_EQ("t1", team.GetTeamID());
}

TEST(TeamInfoTest, SettersStoreIntegersForFlags) {
  TeamInfo team;
  team.SetValid(true);
  team.SetMuteAll(false);
  // Above 2^32, so the time must be kept as a 64-bit number.
  team.SetCreateTimetag(5000000000LL);
  EXPECT_EQ("{\"create_timetag\":5000000000,\"mute_all\":0,\"valid\":1}", team.ToJsonString());
}

TEST(TeamMemberPropertyTest, ReadsMembers) {
  TeamMemberProperty member;
  ParseTeamMemberProperty(
      Parse("{\"type\":2,\"accid\":\"a\",\"nick\":\"n\",\"bits\":5000000000,\"tid\":\"t\","
            "\"valid\":1,\"custom\":\"c\",\"mute\":1,\"create_timetag\":1,\"update_timetag\":2}"),
      member);
  EXPECT_EQ(2u, member.GetType());
  EXPECT_EQ("a", member.GetAccountID());
  EXPECT_EQ("n", member.GetNick());
  EXPECT_EQ(5000000000ULL, member.GetBits());
  EXPECT_EQ("t", member.GetTeamID());
  EXPECT_TRUE(member.IsMute());

  // For types 3 and 100 the reader keeps the type alone and drops the account and team ids, though
  // both are in the input.
  for (int type : {3, 100}) {
    TeamMemberProperty special;
    ParseTeamMemberProperty(Parse("{\"type\":" + std::to_string(type) + ",\"accid\":\"a\",\"tid\":\"t\"}"),
                            special);
    EXPECT_EQ("{\"type\":" + std::to_string(type) + "}", special.ToJsonString());
  }
  TeamMemberProperty unmuted;
  EXPECT_FALSE(unmuted.IsMute());
  // A mute of 2 doesn't count as muted, while the 1 above did.
  ParseTeamMemberProperty(Parse("{\"type\":0,\"mute\":2}"), unmuted);
  EXPECT_FALSE(unmuted.IsMute());
  EXPECT_EQ("{\"accid\":\"a\",\"tid\":\"t\",\"type\":1}", TeamMemberProperty("t", "a", 1).ToJsonString());
}

TEST(TeamRecordsTest, TextReaders) {
  TeamInfo team;
  EXPECT_FALSE(ParseTeamInfoString("[]", team));
  // A refused text must not leave any of the default keys behind.
  EXPECT_FALSE(team.Has("tid"));
  EXPECT_TRUE(ParseTeamInfoString("{\"tid\":\"t\"}", team));
  std::list<TeamInfo> teams;
  EXPECT_FALSE(ParseTeamInfoList("{}", teams));
  EXPECT_TRUE(ParseTeamInfoList("[{\"tid\":\"a\"},{\"tid\":\"b\"}]", teams));
  EXPECT_EQ(2u, teams.size());
  std::list<TeamMemberProperty> members;
  EXPECT_FALSE(ParseTeamMemberPropertyList("not json", members));
  EXPECT_TRUE(ParseTeamMemberPropertyList("[{\"accid\":\"a\"}]", members));
  EXPECT_EQ("a", members.front().GetAccountID());
}

// One row: a notification id with its data, then what the event must hold. Empty texts stand for
// parts that id doesn't fill.
struct EventCase {
  int id;
  const char* data;
  std::list<std::string> ids;
  const char* attach;
  bool opt;
  const char* team_id_in_info;
  const char* member_accid;
};

TEST(TeamEventTest, ReadsTheDataByNotificationId) {
  // The id selects the keys, not the data: id 0 takes the attach text, and id 7 ignores it. Ids
  // that read a single "id" add an empty entry when it is absent, so 2 with "{}" gives one empty
  // id. The opt flag comes from "leave" for 6 and from "mute" for 10 and 2008, where 2 counts as
  // false. Both 1001 and 2004 fill the member, but only 1001 also lists its account in ids. Id 4
  // takes neither "ids" nor "id".
  const EventCase cases[] = {
      {0, "{\"ids\":[\"a\",\"b\"],\"attach\":\"at\"}", {"a", "b"}, "at", false, "", ""},
      {1, "{\"ids\":[\"a\"]}", {"a"}, "", false, "", ""},
      {7, "{\"ids\":[\"x\"],\"attach\":\"ignored\"}", {"x"}, "", false, "", ""},
      {2000, "{\"ids\":[]}", {}, "", false, "", ""},
      {2, "{}", {""}, "", false, "", ""},
      {9, "{\"id\":\"c\"}", {"c"}, "", false, "", ""},
      {3, "{\"team_info\":{\"tid\":\"t9\"}}", {}, "", false, "t9", ""},
      {6, "{\"leave\":true,\"id\":\"l\"}", {"l"}, "", true, "", ""},
      {6, "{}", {""}, "", false, "", ""},
      {10, "{\"team_info\":{\"tid\":\"t10\"},\"mute\":1,\"id\":\"m\"}", {"m"}, "", true, "t10", ""},
      {2008, "{\"mute\":2}", {""}, "", false, "", ""},
      {1001, "{\"team_member\":{\"type\":0,\"accid\":\"ma\"}}", {"ma"}, "", false, "", "ma"},
      {1001, "{\"team_member\":{\"type\":0}}", {""}, "", false, "", ""},
      {2004, "{\"team_member\":{\"type\":0,\"accid\":\"mb\"}}", {}, "", false, "", "mb"},
      {4, "{\"ids\":[\"a\"],\"id\":\"b\"}", {}, "", false, "", ""},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.data);
    TeamEvent event;
    // The rows hold just the inner object, so it is wrapped in the "data" key that the reader
    // looks under.
    ParseTeamEvent(200, "tid", c.id, std::string("{\"data\":") + c.data + "}", event);
    EXPECT_EQ(200, event.res_code);
    EXPECT_EQ("tid", event.team_id);
    EXPECT_EQ(c.id, event.notification_id);
    EXPECT_EQ(c.ids, event.ids);
    EXPECT_EQ(c.attach, event.attach);
    EXPECT_EQ(c.opt, event.opt);
    EXPECT_EQ(c.team_id_in_info, event.team_info.GetTeamID());
    EXPECT_EQ(c.member_accid, event.member_property.GetAccountID());
  }
}

TEST(TeamEventTest, NameCardsAndUnreadableResults) {
  TeamEvent event;
  ParseTeamEvent(200, "t", 4, "{\"data\":{\"name_cards\":[{\"accid\":\"a\",\"name\":\"n\"}]}}", event);
  ASSERT_EQ(1u, event.namecards.size());
  EXPECT_EQ("n", event.namecards.front().GetName());

  // An empty array is a valid answer and must not produce a blank card.
  TeamEvent empty_cards;
  ParseTeamEvent(200, "t", 4, "{\"data\":{\"name_cards\":[]}}", empty_cards);
  EXPECT_TRUE(empty_cards.namecards.empty());

  // The code, team id and notification id come from the arguments, so they are kept even when the
  // text can't be parsed. Id 2 would otherwise add an empty entry to ids, but here the list stays
  // empty.
  TeamEvent unreadable;
  ParseTeamEvent(414, "t", 2, "not json", unreadable);
  EXPECT_EQ(414, unreadable.res_code);
  EXPECT_EQ(2, unreadable.notification_id);
  EXPECT_EQ("t", unreadable.team_id);
  EXPECT_TRUE(unreadable.ids.empty());
}

}  // namespace
