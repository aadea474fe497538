// The binding's readers of the JSON texts the SDK hands over (sign-in
// results, messages, room members, teams, name cards...). The first byte
// picks the reader, the rest is the text; what was read is written back out
// where the record can do that, as the client does when it stores or resends
// a record.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "sdk/chatroom_records.h"
#include "sdk/client_records.h"
#include "sdk/json_util.h"
#include "sdk/msg_records.h"
#include "sdk/sysmsg_records.h"
#include "sdk/talk_records.h"
#include "sdk/team_records.h"
#include "sdk/user_records.h"

namespace {

// Everything the readers return is summed into this volatile, so the compiler cannot drop work
// whose result nothing else uses.
volatile size_t g_sink;

// Notification ids that take a branch of their own in the team reader.
const int kTeamNotifications[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 1000, 1001, 1002,
                                  2000, 2002, 2003, 2004, 2005, 2006, 2008, 4, 11};

// The selector is taken modulo 20: remainders 0 to 18 have a case each and 19 falls to the
// default. A first byte of 45, for example, gives 45 % 20 = 5 and runs the kickout group. A new
// case needs a larger modulus as well, or it takes over the default's only remainder.
void ReadText(uint8_t selector, const std::string& text) {
  size_t sink = 0;
  switch (selector % 20) {
    case 0: {
      vel_chatroom::ChatRoomInfo room;
      vel_chatroom::ChatRoomMemberInfo me;
      if (vel_chatroom::ParseEnterResult(text, room, me)) sink += room.ToJsonString().size();
      break;
    }
    case 1: {
      std::list<vel_chatroom::ChatRoomMemberInfo> members;
      vel_chatroom::ParseMembersString(text, members);
      sink += members.size();
      break;
    }
    case 2: {
      std::list<vel_chatroom::ChatRoomMessage> messages;
      vel_chatroom::ParseMessagesString(text, messages);
      for (const auto& m : messages) {
        // A fresh value for each message, so members written for one message do not count towards
        // the next.
        Json::Value out;
        m.msg_setting.ToJsonValue(out);
        sink += out.size();
      }
      break;
    }
    case 3: {
      // The same value goes to two unrelated parsers, so each one also meets fields and types
      // meant for the other.
      Json::Value value;
      if (vel::ParseJsonText(text, value)) {
        vel_chatroom::ChatRoomNotification notification;
        notification.ParseFromJsonValue(value);
        vel_chatroom::ChatRoomMessage message;
        message.ParseFromJsonValue(value);
        sink += notification.ext.size() + message.msg_attach.size();
      }
      break;
    }
    case 4: {
      vel::LoginRes res;
      vel::ParseLoginRes(text, res);
      sink += res.other_clients.size();
      break;
    }
    case 5: {
      // Four readers share this text, and no result decides whether the next one runs, so a text
      // refused by one still reaches the rest. The flag adds 0 or 1 to the sum.
      vel::KickoutRes kick;
      vel::ParseKickoutRes(text, kick);
      vel::MultiSpotLoginRes multi;
      vel::ParseMultiSpotLoginRes(text, multi);
      vel::KickOtherRes other;
      vel::ParseKickOtherRes(text, other);
      bool on = false;
      vel::ParseMultiportPushConfig(text, on);
      sink += multi.other_clients.size() + other.device_ids.size() + on;
      break;
    }
    case 6: {
      // This case writes the message with true, the next two with false, so both forms of the
      // output are run.
      vel::IMMessage message;
      if (vel::ParseMessageString(text, message)) sink += message.ToJsonString(true).size();
      break;
    }
    case 7: {
      vel::IMMessage message;
      if (vel::ParseReceiveMessageString(text, message)) sink += message.ToJsonString(false).size();
      break;
    }
    case 8: {
      vel::QueryMsglogResult result;
      vel::ParseQueryMsglogResult(text, result);
      for (const auto& m : result.msglogs) sink += m.ToJsonString(false).size();
      break;
    }
    case 9: {
      // The constructor does the parsing here; the first argument is fixed and only the text
      // varies.
      vel::MessageStatusChangedResult result(200, text);
      sink += result.results.size();
      break;
    }
    case 10: {
      Json::Value value;
      if (vel::ParseJsonText(text, value)) {
        vel::SysMessageSetting setting;
        setting.ParseFromJsonValue(value);
        // Both settings write into this one value, with no clearing in between, so the second
        // writer starts from what the first one left there.
        Json::Value out;
        setting.ToJsonValue(out);
        vel::MessageSetting msg_setting;
        msg_setting.ParseFromJsonValue(value);
        msg_setting.ToJsonValue(out);
        sink += out.size();
      }
      break;
    }
    case 11: {
      vel::SendMessageArc arc;
      vel::ParseSendMessageArc(text, arc);
      std::list<vel::RecallMsgNotify> notifies;
      vel::ParseRecallMsgNotifyList(text, notifies);
      sink += arc.msg_id.size() + notifies.size();
      break;
    }
    case 12: {
      vel::TeamInfo team;
      if (vel::ParseTeamInfoString(text, team)) {
        // The team is written out from a copy that went through Update, so merging into an empty
        // record is run along with parsing and writing.
        vel::TeamInfo copy;
        copy.Update(team);
        sink += copy.ToJsonString().size();
      }
      break;
    }
    case 13: {
      vel::TeamMemberProperty member;
      if (vel::ParseTeamMemberPropertyString(text, member)) sink += member.ToJsonString().size() + member.GetBits();
      break;
    }
    case 14: {
      std::list<vel::TeamInfo> teams;
      vel::ParseTeamInfoList(text, teams);
      std::list<vel::TeamMemberProperty> members;
      vel::ParseTeamMemberPropertyList(text, members);
      sink += teams.size() + members.size();
      break;
    }
    case 15: {
      // The ids go beyond what one byte can hold, so the text is tried with every id of the table
      // instead of spending input on the choice. Each round gets a new event, which keeps the ids,
      // name cards and attachment of one notification out of the next.
      for (int id : kTeamNotifications) {
        vel::TeamEvent event;
        vel::ParseTeamEvent(200, "1", id, text, event);
        sink += event.ids.size() + event.namecards.size() + event.attach.size();
      }
      break;
    }
    case 16: {
      std::list<vel::UserNameCard> cards;
      vel::ParseNameCardsString(text, cards);
      for (const auto& card : cards) sink += card.ToJsonString().size();
      break;
    }
    case 17: {
      vel::FriendProfile profile;
      if (vel::ParseFriendProfileString(text, profile)) sink += profile.ToJsonString().size();
      break;
    }
    case 18: {
      // There is no test for an object here, unlike in the default case: the helpers have to cope
      // with whatever kind of value the text parsed to. The strings taken from it are then written
      // out as JSON text again.
      Json::Value value;
      if (vel::ParseJsonText(text, value)) {
        std::list<vel::OtherClientPres> clients;
        vel::ParseOtherClientsPres(value, clients);
        std::list<std::string> ids;
        vel::JsonArrayToStringList(value, ids);
        std::string again;
        vel::StringListToJsonText(ids, again);
        sink += clients.size() + again.size() + vel::JsonValueToStringOrEmpty(value).size();
      }
      break;
    }
    default: {
      Json::Value value;
      // The test for an object has to come before getMemberNames, which jsoncpp allows only on
      // objects and null; an array or a number would fail there instead of in the code under test.
      if (vel::ParseJsonText(text, value) && value.isObject()) {
        for (const auto& key : value.getMemberNames()) {
          const Json::Value& member = vel::JsonMember(value, key.c_str());
          // Each member goes through every conversion whatever its real type, so mismatches such
          // as an object read as a number are covered too.
          sink += vel::JsonAsInt32(member) + vel::JsonAsUInt32(member) + vel::JsonAsInt64(member) +
                  vel::JsonAsUInt64(member) + vel::JsonAsBool(member) + vel::JsonAsString(member).size();
        }
      }
      break;
    }
  }
  // Stored once, after the switch; a text that its reader refuses may simply leave 0 here.
  g_sink = sink;
}

}  // namespace

// An empty input has no selector byte, and size - 1 would wrap around to a huge length. An input
// of one byte is fine and gives its reader an empty text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ReadText(data[0], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
