// The classroom commands: asking to speak, granting, stopping and keeping
// every client's list of speakers in step with the teacher's. They travel
// as {"type":10,"data":{...}} in room messages (to everybody) or in custom
// notifications (to one account).
#include "gui/chatroom/chatroom_form.h"

#include <ctime>

#include <json/json.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/message_loop.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "gui/chatroom/speek_mode_form.h"
#include "sdk/sysmsg.h"

namespace vel_chatroom {

namespace {

// Decides who may speak in the classroom, with the teacher's client as the authority. A student
// asks, the teacher's client grants or stops, and after each such change it sends its whole list
// to the room. Incoming commands meet in OnRoomCommand, which checks the sender's role before it
// acts. A client entering the room asks for the list and collects single speakers' answers until
// the teacher's list comes or the wait ends; speakers_received_ marks that point. Commands that
// arrive before creator_id_ is known are queued for HandleEarlyCommands.
const int kMsgTypeCustom = 100;
const int kEnvelopeCommand = 10;
const int kSysmsgToAccount = 100;
const size_t kMaxSpeakers = 4;  // the teacher and three students
const int kFullTipSeconds = 5;
const int kSpeakerListWaitSeconds = 5;
// Commands kept until the room information comes: the teacher's speaker
// list and a few more; a flood beyond is dropped.
const size_t kMaxEarlyCommands = 8;

enum Command {
  kSpeakerList = 1,
  kAskSpeakerList = 2,
  kISpeak = 3,
  kRequestSpeak = 10,
  kGrantSpeak = 11,
  kStopSpeak = 12,
  kWithdrawSpeak = 13,
};

std::string WriteCompact(const Json::Value& value) {
  Json::FastWriter writer;
  std::string text = writer.write(value);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

}  // namespace

// A null |uids| leaves the field out, while an empty vector writes an empty array; OnRoomCommand
// reads both as no accounts. Room 7 with command 2 gives
// {"data":{"command":2,"room_id":"7"},"type":10}, the room id being a string.
std::string ChatroomForm::MakeCommand(int command, const std::vector<std::string>* uids) const {
  Json::Value envelope(Json::objectValue);
  envelope["type"] = kEnvelopeCommand;
  Json::Value& data = envelope["data"];
  data["room_id"] = std::to_string(room_id_);
  data["command"] = command;
  if (uids) {
    data["uids"] = Json::Value(Json::arrayValue);
    for (const std::string& uid : *uids)
      data["uids"].append(uid);
  }
  return WriteCompact(envelope);
}

void ChatroomForm::SendRoomCommand(const std::string& json) {
  ChatRoom::SendMsg(room_id_, ChatRoom::CreateRoomMessage(kMsgTypeCustom, GenerateUuid(), json,
                                                          ChatRoomMessageSetting()));
}

void ChatroomForm::SendMemberCommand(const std::string& account, const std::string& json) {
  vel::SysMessage message;
  message.type = kSysmsgToAccount;
  message.receiver_accid = account;
  message.sender_accid = LoginSession::GetInstance()->GetAccount();
  message.attach = json;
  message.client_msg_id = GenerateUuid();
  // Milliseconds; the cast comes before the multiplication so that it is done in 64 bits.
  message.timetag = static_cast<int64_t>(std::time(nullptr)) * 1000;
  message.msg_setting.need_push = 0;
  message.msg_setting.need_offline = 0;
  vel::SysMsg::SendCustomNotification(message.ToJsonString());
}

void ChatroomForm::RequestSpeak() { SendMemberCommand(creator_id_, MakeCommand(kRequestSpeak, nullptr)); }

// One command serves for an open request and for a speaker who stops: the teacher's client finds
// out which it was. The own state changes at once, without waiting for the new list.
void ChatroomForm::WithdrawSpeak() {
  SendMemberCommand(creator_id_, MakeCommand(kWithdrawSpeak, nullptr));
  UpdateSpeakers(false, LoginSession::GetInstance()->GetAccount(), true);
  is_speaker_ = false;
  UpdateOwnSpeakState(true);
}

void ChatroomForm::GrantSpeak(const std::string& account) {
  // Below the limit a grant still needs an open request. The speaker is added before
  // SendSpeakerList, so the list sent to the room already contains the account.
  if (speakers_.size() < kMaxSpeakers) {
    if (!IsRequesting(account)) {
      ShowMsgBox(GetHWND(), L"对方没有申请发言", L"提示", L"确定", L"", MsgBoxCallback());
      return;
    }
    SendMemberCommand(account, MakeCommand(kGrantSpeak, nullptr));
    UpdateSpeakRequests(false, account, false);
    UpdateSpeakers(true, account, false);
    RefreshMemberTools(account);
    SendSpeakerList(std::string());
    return;
  }
  // Cancels the timer of an earlier tip, which would hide this one too soon: after attempts at 0
  // and 3 seconds the tip goes at 8, not 5.
  speak_grant_flag_.Cancel();
  SetControlVisible(L"member_full_tip", true);
  vbase::ThreadManager::PostDelayedTask(
      kThreadUI, speak_grant_flag_.ToWeakCallback([this] {
        SetControlVisible(L"member_full_tip", false);
      }),
      vbase::TimeDelta::FromSeconds(kFullTipSeconds));
}

// With |update_list| false only the command is sent; the lists and the room broadcast are left to
// the caller.
void ChatroomForm::StopMemberSpeak(const std::string& account, bool update_list) {
  SendMemberCommand(account, MakeCommand(kStopSpeak, nullptr));
  if (!update_list)
    return;
  UpdateSpeakRequests(false, account, false);
  UpdateSpeakers(false, account, false);
  RefreshMemberTools(account);
  SendSpeakerList(std::string());
}

// An empty |target| means the whole room, and only the teacher's client sends there. A speaking
// student answers a named account with just itself, which lets a newcomer learn the speakers while
// the teacher is away.
void ChatroomForm::SendSpeakerList(const std::string& target) {
  const std::string me = LoginSession::GetInstance()->GetAccount();
  if (is_creator_) {
    const std::string json = MakeCommand(kSpeakerList, &speakers_);
    if (target.empty())
      SendRoomCommand(json);
    else
      SendMemberCommand(target, json);
  } else if (IsSpeaker(me) && !target.empty()) {
    const std::vector<std::string> own(1, me);
    SendMemberCommand(target, MakeCommand(kISpeak, &own));
  }
}

void ChatroomForm::AskSpeakerList() {
  if (speakers_received_)
    return;
  SendRoomCommand(MakeCommand(kAskSpeakerList, nullptr));
  vbase::ThreadManager::PostDelayedTask(
      kThreadUI, ToWeakCallback([this] { OnSpeakerListWaitEnd(); }),
      vbase::TimeDelta::FromSeconds(kSpeakerListWaitSeconds));
}

void ChatroomForm::HandleEarlyCommands() {
  std::vector<std::pair<std::string, std::string>> early;
  // Emptied by swap before the loop, because OnRoomCommand appends to early_commands_ again while
  // creator_id_ is empty, and that would invalidate the iteration.
  early.swap(early_commands_);
  for (const auto& command : early)
    OnRoomCommand(command.first, command.second);
}

void ChatroomForm::OnSpeakerListWaitEnd() {
  if (speakers_received_)
    return;
  speakers_received_ = true;
  // A copy, so that SetSpeakers does not read its argument from the member it may be rewriting.
  const std::vector<std::string> current = speakers_;
  SetSpeakers(current);
  if (is_creator_)
    SendSpeakerList(std::string());
}

void ChatroomForm::OnRoomCommand(const std::string& sender, const std::string& attach) {
  if (closing_)
    return;
  if (creator_id_.empty()) {
    // Whose commands count is known once the room information is here; the
    // teacher's answer to this client's entry can come before it.
    VLOG_APP(L"command from {0} waits for the room information") << sender;
    if (early_commands_.size() < kMaxEarlyCommands)
      early_commands_.emplace_back(sender, attach);
    return;
  }
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(attach.data(), attach.data() + attach.size(), &value, &errors) ||
      !value.isObject() || !value["data"].isObject()) {
    return;
  }
  const Json::Value& data = value["data"];
  // A missing command reads as 0, which matches no case below; a missing uids is no array and
  // leaves the list empty.
  int command = 0;
  std::vector<std::string> uids;
  try {
    command = data["command"].asInt();
    const Json::Value& list = data["uids"];
    if (list.isArray()) {
      for (const Json::Value& uid : list)
        uids.push_back(uid.asString());
    }
  } catch (const Json::Exception&) {
    return;  // an array, an object or an out-of-range number
  }
  // The teacher's commands count only from the room's creator; a student's
  // only from a member of the room.
  const bool from_creator = !creator_id_.empty() && sender == creator_id_;
  const bool from_member = members_.count(sender) > 0;
  const bool teachers_command =
      command == kSpeakerList || command == kGrantSpeak || command == kStopSpeak;
  const bool students_command = command == kAskSpeakerList || command == kISpeak ||
                                command == kRequestSpeak || command == kWithdrawSpeak;
  if ((teachers_command && !from_creator) || (students_command && !from_member)) {
    VLOG_APP(L"command {0} from {1} ignored") << command << sender;
    return;
  }
  switch (command) {
    case kSpeakerList:
      if (!from_creator)
        break;
      // Ends the collecting: from here kISpeak no longer counts, and the pending wait finds
      // nothing to do.
      speakers_received_ = true;
      SetSpeakers(uids);
      break;
    case kAskSpeakerList:
      if (from_member)
        SendSpeakerList(sender);
      break;
    case kISpeak:
      if (from_member && !speakers_received_)
        UpdateSpeakers(true, sender, true);
      break;
    case kRequestSpeak:
      if (from_member)
        UpdateSpeakRequests(true, sender, true);
      break;
    case kGrantSpeak: {
      if (!from_creator)
        break;
      SetOwnSpeaker(true);
      board_enabled_ = true;
      UpdateBoardTools();
      if (SpeekModeForm* mode = SpeekModeForm::ShowSingle()) {
        // Bound weakly, as the choice may be made after the room form is gone.
        mode->SetSelectedCallback(ToWeakCallback([this](bool microphone, bool camera, bool board) {
          OnSpeakModeChosen(microphone, camera, board);
        }));
        ::SetForegroundWindow(mode->GetHWND());
      }
      break;
    }
    case kStopSpeak:
      if (!from_creator)
        break;
      SetOwnSpeaker(false);
      ShowSpeakButtons(true, false, false);
      break;
    case kWithdrawSpeak:
      if (!from_member)
        break;
      // False is taken to mean that the sender had no open request and so was speaking: it leaves
      // the speakers and the new list goes out. On a student's client that last call sends
      // nothing, since the target is empty.
      if (!UpdateSpeakRequests(false, sender, true)) {
        UpdateSpeakers(false, sender, false);
        RefreshMemberTools(sender);
        SendSpeakerList(std::string());
      }
      break;
    default:
      break;
  }
}

}  // namespace vel_chatroom
