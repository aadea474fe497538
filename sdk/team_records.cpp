/*
 * Converts between the SDK's JSON texts and the team module's records. The string and list readers
 * parse and check the outer JSON type, then leave the fields to ParseTeamInfo or
 * ParseTeamMemberProperty. ParseTeamEvent builds on the same two field readers and picks the parts
 * of "data" to read by notification id. The records keep their values as JSON, which lets
 * TeamInfo::Update tell a key that is missing from one that is set.
 */
#include "sdk/team_records.h"

#include <initializer_list>

#include "sdk/json_util.h"

namespace vel {

namespace {

bool IsOneOf(int id, std::initializer_list<int> ids) {
  for (int candidate : ids) {
    if (id == candidate)
      return true;
  }
  return false;
}

// Appends to |ids|, and leaves it alone when "ids" is missing or not an array.
void ReadIdArray(const Json::Value& data, std::list<std::string>& ids) {
  const Json::Value& array = JsonMember(data, "ids");
  if (!array.isArray())
    return;
  for (const Json::Value& id : array)
    ids.push_back(JsonAsString(id));
}

// Adds exactly one entry and does not test whether "id" exists, so |ids| grows by one in every
// case.
void ReadSingleId(const Json::Value& data, std::list<std::string>& ids) {
  ids.push_back(JsonAsString(JsonMember(data, "id")));
}

// Only 1 counts as muted: a "mute" of 2 gives false. The affected member's id is added as well.
void ReadMuteFlag(const Json::Value& data, TeamEvent& event) {
  event.opt = JsonAsInt32(JsonMember(data, "mute")) == 1;
  ReadSingleId(data, event.ids);
}

// Parses into a local value first, so |record| is untouched when the text is not a JSON object.
template <typename Record, typename Reader>
bool ParseObjectString(const std::string& text, Record& record, Reader reader) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  reader(value, record);
  return true;
}

// Appends behind what |records| already holds; on failure nothing is added. Each element gets a
// fresh record, so a field the reader skips cannot keep the previous element's value.
template <typename Record, typename Reader>
bool ParseArrayString(const std::string& text, std::list<Record>& records, Reader reader) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isArray())
    return false;
  for (const Json::Value& element : value) {
    Record record;
    reader(element, record);
    records.push_back(record);
  }
  return true;
}

}  // namespace

std::string JsonRecord::ToJsonString() const {
  return JsonValueToString(value_);
}

// The getters read the stored JSON at each call, so there is no second copy of a field to keep in
// step.
std::string JsonRecord::GetString(const char* key) const {
  return JsonAsString(JsonMember(value_, key));
}

uint32_t JsonRecord::GetUInt32(const char* key) const {
  return JsonAsUInt32(JsonMember(value_, key));
}

uint64_t JsonRecord::GetUInt64(const char* key) const {
  return JsonAsUInt64(JsonMember(value_, key));
}

// Merges by key: what |newer| does not contain stays as it is. If |newer| holds just "name" and
// "level", those two change and "intro" survives. Keys not listed here are not carried over, so a
// new field needs its own test and setter.
void TeamInfo::Update(const TeamInfo& newer) {
  const Json::Value& other = newer.json();
  auto has = [&other](const char* key) { return JsonHas(other, key); };
  auto uint_of = [&other](const char* key) { return JsonAsUInt32(JsonMember(other, key)); };
  auto uint64_of = [&other](const char* key) { return JsonAsUInt64(JsonMember(other, key)); };
  if (has("name"))
    SetName(newer.GetName());
  if (has("type"))
    SetType(VELTeamType(uint_of("type")));
  if (has("creator"))
    SetCreator(newer.GetCreator());
  if (has("level"))
    SetLevel(static_cast<int32_t>(uint_of("level")));
  if (has("prop"))
    SetProp(newer.GetProp());
  if (has("intro"))
    SetIntro(newer.GetIntro());
  if (has("announcement"))
    SetAnnouncement(newer.GetAnnouncement());
  if (has("join_mode"))
    SetJoinMode(static_cast<int32_t>(uint_of("join_mode")));
  if (has("custom"))
    SetCustom(newer.GetCustom());
  if (has("icon"))
    SetIcon(newer.GetIcon());
  if (has("be_invite_mode"))
    SetBeInviteMode(static_cast<int32_t>(uint_of("be_invite_mode")));
  if (has("invite_mode"))
    SetInviteMode(static_cast<int32_t>(uint_of("invite_mode")));
  if (has("update_info_mode"))
    SetUpdateInfoMode(static_cast<int32_t>(uint_of("update_info_mode")));
  if (has("update_custom_mode"))
    SetUpdateCustomMode(static_cast<int32_t>(uint_of("update_custom_mode")));
  if (has("tid"))
    SetTeamID(newer.GetTeamID());
  // The flags are true for 1 and false for any other number.
  if (has("valid"))
    SetValid(uint_of("valid") == 1);
  if (has("member_valid"))
    SetMemberValid(uint_of("member_valid") == 1);
  if (has("member_count"))
    SetMemberCount(static_cast<int32_t>(uint_of("member_count")));
  if (has("list_timetag"))
    SetListTimetag(static_cast<int64_t>(uint64_of("list_timetag")));
  if (has("create_timetag"))
    SetCreateTimetag(static_cast<int64_t>(uint64_of("create_timetag")));
  if (has("update_timetag"))
    SetUpdateTimetag(static_cast<int64_t>(uint64_of("update_timetag")));
  if (has("server_custom"))
    SetServerCustom(newer.GetServerCustom());
  if (has("mute_all"))
    SetMuteAll(uint_of("mute_all") == 1);
}

// Goes through the setters so that the three values end up in the record's JSON and are sent by
// ToJsonString().
TeamMemberProperty::TeamMemberProperty(const std::string& team_id, const std::string& accid,
                                       int32_t type) {
  SetTeamID(team_id);
  SetAccountID(accid);
  SetType(type);
}

// Runs each setter without first testing for its key, unlike TeamInfo::Update. It is meant for a
// complete description of a team, not for merging a partial one.
void ParseTeamInfo(const Json::Value& value, TeamInfo& team) {
  auto text = [&value](const char* key) { return JsonAsString(JsonMember(value, key)); };
  auto signed_of = [&value](const char* key) { return JsonAsInt32(JsonMember(value, key)); };
  auto uint_of = [&value](const char* key) { return JsonAsUInt32(JsonMember(value, key)); };
  auto uint64_of = [&value](const char* key) { return JsonAsUInt64(JsonMember(value, key)); };
  team.SetType(VELTeamType(signed_of("type")));
  team.SetTeamID(text("tid"));
  team.SetCreator(text("creator"));
  team.SetName(text("name"));
  team.SetIntro(text("intro"));
  team.SetAnnouncement(text("announcement"));
  team.SetJoinMode(signed_of("join_mode"));
  team.SetServerCustom(text("server_custom"));
  team.SetCreateTimetag(static_cast<int64_t>(uint64_of("create_timetag")));
  team.SetUpdateTimetag(static_cast<int64_t>(uint64_of("update_timetag")));
  team.SetCustom(text("custom"));
  team.SetMemberCount(static_cast<int32_t>(uint_of("member_count")));
  team.SetProp(text("prop"));
  // Any number but 0 means valid here.
  team.SetValid(uint_of("valid") != 0);
  team.SetMemberValid(uint_of("member_valid") != 0);
  team.SetIcon(text("icon"));
  // The modes are 0 or 1 whatever the SDK sends.
  team.SetBeInviteMode(signed_of("be_invite_mode") != 0 ? 1 : 0);
  team.SetInviteMode(signed_of("invite_mode") != 0 ? 1 : 0);
  team.SetUpdateInfoMode(signed_of("update_info_mode") != 0 ? 1 : 0);
  team.SetUpdateCustomMode(signed_of("update_custom_mode") != 0 ? 1 : 0);
  team.SetMuteAll(signed_of("mute_all") != 0);
}

// The type has to be set first, because the test below reads it back. For 3 and 100 the remaining
// fields of |member| keep whatever they held before.
void ParseTeamMemberProperty(const Json::Value& value, TeamMemberProperty& member) {
  member.SetType(JsonAsInt32(JsonMember(value, "type")));
  // Members of these types carry nothing else.
  if (member.GetType() == 3 || member.GetType() == 100)
    return;
  member.SetAccountID(JsonAsString(JsonMember(value, "accid")));
  member.SetNick(JsonAsString(JsonMember(value, "nick")));
  member.SetBits(JsonAsUInt64(JsonMember(value, "bits")));
  member.SetCreateTimetag(static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "create_timetag"))));
  member.SetUpdateTimetag(static_cast<int64_t>(JsonAsUInt64(JsonMember(value, "update_timetag"))));
  member.SetTeamID(JsonAsString(JsonMember(value, "tid")));
  member.SetValid(JsonAsUInt32(JsonMember(value, "valid")) != 0);
  member.SetCustom(JsonAsString(JsonMember(value, "custom")));
  // Stricter than "valid" above: 2 would make a member valid but not muted.
  member.SetMute(JsonAsInt32(JsonMember(value, "mute")) == 1);
}

bool ParseTeamInfoString(const std::string& text, TeamInfo& team) {
  return ParseObjectString(text, team, ParseTeamInfo);
}

bool ParseTeamMemberPropertyString(const std::string& text, TeamMemberProperty& member) {
  return ParseObjectString(text, member, ParseTeamMemberProperty);
}

bool ParseTeamInfoList(const std::string& text, std::list<TeamInfo>& teams) {
  return ParseArrayString(text, teams, ParseTeamInfo);
}

bool ParseTeamMemberPropertyList(const std::string& text, std::list<TeamMemberProperty>& members) {
  return ParseArrayString(text, members, ParseTeamMemberProperty);
}

// Expects a fresh event: ids are appended, and fields that do not belong to the notification are
// left as they are.
void ParseTeamEvent(int rescode, const std::string& team_id, int notification_id,
                    const std::string& result, TeamEvent& event) {
  // These three are set before parsing, so they hold even when |result| is unreadable and the
  // function returns early.
  event.res_code = VELResCode(rescode);
  event.team_id = team_id;
  event.notification_id = notification_id;
  Json::Value value;
  if (!ParseJsonText(result, value) || !value.isObject())
    return;
  const Json::Value& data = JsonMember(value, "data");
  // Name cards are read for every notification id, before the choice below.
  const Json::Value& name_cards = JsonMember(data, "name_cards");
  if (name_cards.isArray() && !name_cards.empty())
    ParseNameCards(name_cards, event.namecards);

  // No id occurs in two branches, so their order does not matter. For example, 2003 reads a single
  // "id", while 2000 reads the "ids" array. An id found in none, such as 4, keeps only the fields
  // set so far.
  const int id = notification_id;
  if (IsOneOf(id, {0, 1})) {
    if (JsonHas(data, "attach"))
      event.attach = JsonAsString(data["attach"]);
    ReadIdArray(data, event.ids);
  } else if (IsOneOf(id, {7, 8, 2000})) {
    ReadIdArray(data, event.ids);
  } else if (IsOneOf(id, {2, 5, 9, 2002, 2003})) {
    ReadSingleId(data, event.ids);
  } else if (IsOneOf(id, {3, 1000, 2006})) {
    ParseTeamInfo(JsonMember(data, "team_info"), event.team_info);
  } else if (id == 6) {
    // |opt| has two meanings: "leave" for id 6, and the mute state for 10 and 2008.
    event.opt = JsonAsBool(JsonMember(data, "leave"));
    ReadSingleId(data, event.ids);
  } else if (id == 10) {
    // Id 10 is the one case that fills the team record, |opt| and |ids| together.
    ParseTeamInfo(JsonMember(data, "team_info"), event.team_info);
    ReadMuteFlag(data, event);
  } else if (id == 2008) {
    ReadMuteFlag(data, event);
  } else if (id == 1001) {
    const Json::Value& member = JsonMember(data, "team_member");
    ParseTeamMemberProperty(member, event.member_property);
    // Taken from the JSON and not from member_property, which has no account id after an early
    // return for type 3 or 100.
    event.ids.push_back(JsonAsString(JsonMember(member, "accid")));
  } else if (IsOneOf(id, {1002, 2004, 2005})) {
    // |ids| stays empty for these, so the account has to be read from member_property.
    ParseTeamMemberProperty(JsonMember(data, "team_member"), event.member_property);
  }
}

}  // namespace vel
