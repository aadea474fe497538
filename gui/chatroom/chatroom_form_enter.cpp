// The road into the room: entry data from the chat-room plugin, the chat
// room's entry, the room information, and the room's link state. Every
// failure closes the window and tells the user why over the lobby.
#include "gui/chatroom/chatroom_form.h"

#include <cstdio>
#include <ctime>

#include "app/command_line.h"
#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "sdk/plugin.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_chatroom {

void ChatroomForm::RequestEnter(int64_t room_id) {
  if (room_id == 0) {
    CloseWithTip(L"频道号为空！");
    return;
  }
  room_id_ = room_id;
  vel::Plugin::ChatroomRequestEnterAsync(
      room_id_, vbase::BindWeakMember(&ChatroomForm::OnChatRoomRequestEnterCallback, this,
                                      std::placeholders::_1, std::placeholders::_2),
      "");
}

void ChatroomForm::OnChatRoomRequestEnterCallback(int code, const std::string& enter_data) {
  // On the SDK's thread: only post.
  vbase::StdClosure next;
  switch (code) {
    case 200:
      if (enter_data.empty())
        next = [this] { CloseWithTip(L"进入房间失败"); };
      else
        next = [this, enter_data] { EnterRoom(enter_data); };
      break;
    case 403:
    case 404:
    case 408:
    case 20000:
    case 20001:
      next = [this, code] { ShowEnterError(code); };
      break;
    default:
      next = [this, code] {
        CloseWithTip(L"进入房间失败");
        VLOG_APP(L"OnChatRoomRequestEnterCallback error: error id={0}") << code;
      };
      break;
  }
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback(next));
}

void ChatroomForm::ShowEnterError(int code) {
  std::wstring tip = L"进入房间失败";
  if (code == 403)
    tip = ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_CHATROOM_TIP_BLACKLISTED");
  else if (code == 404)
    tip = L"房间不存在";
  CloseWithTip(tip);
}

void ChatroomForm::EnterRoom(const std::string& enter_data) {
  room_enter_info_ = enter_data;
  if (ChatRoom::Enter(room_id_, room_enter_info_, Json::Value(), "")) {
    // The room number is known already: the window never shows untitled.
    ShowRoomTitle(GetCommandLineValue(kSwitchLanguage) == L"enus");
    CenterWindow();
    if (::IsWindow(GetHWND()))
      ::ShowWindow(GetHWND(), SW_SHOWNORMAL);
  } else {
    VLOG_APP(L"ChatRoom::Enter error");
    CloseWithTip(L"进入房间失败，请重试");
  }
}

void ChatroomForm::RetryEnter() {
  if (enter_retries_ >= kMaxEnterRetries) {
    // Give up as for any other failed entry.
    OnEnter(10001, ChatRoomInfo());
    return;
  }
  ++enter_retries_;
  const int64_t room_id = room_id_;
  vbase::ThreadManager::PostDelayedTask(
      kThreadUI, ToWeakCallback([this, room_id] { RequestEnter(room_id); }),
      vbase::TimeDelta::FromMilliseconds(kEnterRetryDelayMs));
}

void ChatroomForm::OnEnter(int code, const ChatRoomInfo& info) {
  if (code != 200) {
    CloseWithTip(creator_id_.empty() ? L"加入房间失败" : L"房间连接中断");
    return;
  }
  if (info.id == 0)
    return;
  room_id_ = info.id;
  entered_ = true;
  enter_retries_ = 0;
  const bool english = GetCommandLineValue(kSwitchLanguage) == L"enus";
  vbase::ThreadManager::PostTask(kThreadUI, ToWeakCallback([this, info, english] {
                                   ApplyRoomInfo(info, english);
                                 }));
  QueryMembers();
}

void ChatroomForm::ApplyRoomInfo(const ChatRoomInfo& info, bool english) {
  online_refresh_time_ = static_cast<int64_t>(time(nullptr));
  room_info_ = info;
  creator_id_ = info.creator_id;
  is_creator_ = false;
  if (LoginSession::GetInstance()->GetAccount() == creator_id_) {
    is_creator_ = true;
    UpdateSpeakers(creator_id_, true);
  }
  board_custom_info_ = info.name;
  ShowRoomTitle(english);
  SetControlVisible(L"end_vchat", is_creator_);
  SetControlVisible(L"mute_all", is_creator_);
  // Entered again after a drop, a granted student keeps its speaking buttons.
  if (!meeting_inited_)
    ShowSpeakButtons(!is_creator_, false, false);
  room_muted_ = info.mute_all == 1;
  MeetingInit();
  HandleEarlyCommands();
}

void ChatroomForm::ShowRoomTitle(bool english) {
  wchar_t title[64];
  swprintf(title, 64, english ? L"Room: %lld" : L"房间号：%lld", static_cast<long long>(room_id_));
  if (name_label_)
    name_label_->SetText(title);
  SetTaskbarTitle(title);
}

void ChatroomForm::OnLinkConditionChanged(int condition) {
  // A broken link (2) keeps the chat and the typed text: they are still
  // valid when the link comes back, and the history reload fills any gap.
  if (condition == 0 && entered_)
    QueryHistory();
}

}  // namespace vel_chatroom
