// Team records. TeamInfo and TeamMemberProperty keep their data in one JSON
// object and hold exactly the keys that were set or read, so they can be
// sent to the SDK unchanged and merged key by key. TeamEvent is the parsed
// result of every team operation and notification.
#ifndef SDK_TEAM_RECORDS_H_
#define SDK_TEAM_RECORDS_H_

#include <cstdint>
#include <list>
#include <string>

#include <json/json.h>

#include "sdk/sdk_defines.h"
#include "sdk/user_records.h"

namespace vel {

// Shared key access of the two JSON-backed records.
class JsonRecord {
 public:
  // The held object as compact text (of a null value while no key is set).
  std::string ToJsonString() const;
  const Json::Value& json() const { return value_; }
  bool Has(const char* key) const { return value_.isMember(key); }

 protected:
  std::string GetString(const char* key) const;
  uint32_t GetUInt32(const char* key) const;
  uint64_t GetUInt64(const char* key) const;
  void Set(const char* key, const Json::Value& value) { value_[key] = value; }
  void SetFlag(const char* key, bool on) { value_[key] = on ? 1 : 0; }
  void SetInt64(const char* key, int64_t value) { value_[key] = static_cast<Json::Int64>(value); }

 private:
  Json::Value value_;
};

class TeamInfo : public JsonRecord {
 public:
  TeamInfo() = default;

  void SetTeamID(const std::string& id) { Set("tid", id); }
  void SetType(VELTeamType type) { Set("type", static_cast<int32_t>(type)); }
  void SetName(const std::string& name) { Set("name", name); }
  void SetCreator(const std::string& creator) { Set("creator", creator); }
  void SetLevel(int32_t level) { Set("level", level); }
  void SetProp(const std::string& prop) { Set("prop", prop); }
  void SetIntro(const std::string& intro) { Set("intro", intro); }
  void SetAnnouncement(const std::string& announcement) { Set("announcement", announcement); }
  void SetJoinMode(int32_t mode) { Set("join_mode", mode); }
  void SetCustom(const std::string& custom) { Set("custom", custom); }
  void SetServerCustom(const std::string& custom) { Set("server_custom", custom); }
  void SetIcon(const std::string& icon) { Set("icon", icon); }
  void SetBeInviteMode(int32_t mode) { Set("be_invite_mode", mode); }
  void SetInviteMode(int32_t mode) { Set("invite_mode", mode); }
  void SetUpdateInfoMode(int32_t mode) { Set("update_info_mode", mode); }
  void SetUpdateCustomMode(int32_t mode) { Set("update_custom_mode", mode); }
  void SetValid(bool valid) { SetFlag("valid", valid); }
  void SetMemberValid(bool valid) { SetFlag("member_valid", valid); }
  void SetMemberCount(int32_t count) { Set("member_count", count); }
  void SetMuteAll(bool mute) { SetFlag("mute_all", mute); }
  void SetCreateTimetag(int64_t timetag) { SetInt64("create_timetag", timetag); }
  void SetUpdateTimetag(int64_t timetag) { SetInt64("update_timetag", timetag); }
  void SetListTimetag(int64_t timetag) { SetInt64("list_timetag", timetag); }

  std::string GetTeamID() const { return GetString("tid"); }
  VELTeamType GetType() const { return VELTeamType(GetUInt32("type")); }
  std::string GetName() const { return GetString("name"); }
  std::string GetCreator() const { return GetString("creator"); }
  std::string GetProp() const { return GetString("prop"); }
  std::string GetIntro() const { return GetString("intro"); }
  std::string GetAnnouncement() const { return GetString("announcement"); }
  // 0 anyone may join, 1 joining needs verification, 2 nobody may join.
  uint32_t GetJoinMode() const { return GetUInt32("join_mode"); }
  std::string GetCustom() const { return GetString("custom"); }
  std::string GetServerCustom() const { return GetString("server_custom"); }
  std::string GetIcon() const { return GetString("icon"); }
  uint32_t GetBeInviteMode() const { return GetUInt32("be_invite_mode"); }
  uint32_t GetInviteMode() const { return GetUInt32("invite_mode"); }
  uint32_t GetUpdateInfoMode() const { return GetUInt32("update_info_mode"); }
  uint32_t GetUpdateCustomMode() const { return GetUInt32("update_custom_mode"); }

  // Takes every key the newer copy holds; the others keep their values.
  void Update(const TeamInfo& newer);
};

class TeamMemberProperty : public JsonRecord {
 public:
  TeamMemberProperty() = default;
  TeamMemberProperty(const std::string& team_id, const std::string& accid, int32_t type);

  void SetTeamID(const std::string& id) { Set("tid", id); }
  void SetAccountID(const std::string& accid) { Set("accid", accid); }
  void SetType(int32_t type) { Set("type", type); }
  void SetNick(const std::string& nick) { Set("nick", nick); }
  void SetBits(uint64_t bits) { Set("bits", static_cast<Json::UInt64>(bits)); }
  void SetValid(bool valid) { SetFlag("valid", valid); }
  void SetMute(bool mute) { SetFlag("mute", mute); }
  void SetCustom(const std::string& custom) { Set("custom", custom); }
  void SetCreateTimetag(int64_t timetag) { SetInt64("create_timetag", timetag); }
  void SetUpdateTimetag(int64_t timetag) { SetInt64("update_timetag", timetag); }

  std::string GetTeamID() const { return GetString("tid"); }
  std::string GetAccountID() const { return GetString("accid"); }
  uint32_t GetType() const { return GetUInt32("type"); }
  std::string GetNick() const { return GetString("nick"); }
  uint64_t GetBits() const { return GetUInt64("bits"); }
  bool IsMute() const { return GetUInt32("mute") == 1; }
};

void ParseTeamInfo(const Json::Value& value, TeamInfo& team);
void ParseTeamMemberProperty(const Json::Value& value, TeamMemberProperty& member);
// False, leaving the record untouched, when the text is not a JSON object.
bool ParseTeamInfoString(const std::string& text, TeamInfo& team);
bool ParseTeamMemberPropertyString(const std::string& text, TeamMemberProperty& member);
// False when the text is not a JSON array; otherwise appends a record per element.
bool ParseTeamInfoList(const std::string& text, std::list<TeamInfo>& teams);
bool ParseTeamMemberPropertyList(const std::string& text, std::list<TeamMemberProperty>& members);

struct TeamEvent {
  VELResCode res_code = VELResCode(0);
  int32_t notification_id = 0;
  std::string team_id;
  std::list<std::string> ids;            // "ids" or "id" of the result's "data"
  std::list<UserNameCard> namecards;     // "name_cards"
  TeamInfo team_info;                    // "team_info"
  TeamMemberProperty member_property;    // "team_member"
  bool opt = false;                      // "leave" or "mute"
  std::string attach;                    // "attach"
};

// Fills |event| from a team operation's result or a team notification.
void ParseTeamEvent(int rescode, const std::string& team_id, int notification_id,
                    const std::string& result, TeamEvent& event);

}  // namespace vel

#endif  // SDK_TEAM_RECORDS_H_
