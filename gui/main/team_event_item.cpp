#include "gui/main/team_event_item.h"

#include <json/json.h>

#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/team_info/team_request_answer.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/chat_session_links.h"
#include "module/service/lang_text.h"
#include "module/service/message_time.h"
#include "module/service/photo_service.h"
#include "module/service/session_util.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/friend.h"
#include "sdk/sysmsg.h"
#include "sdk/team.h"
#include "ui/control/label.h"
#include "ui/control/menu.h"
#include "ui/core/event_args.h"
#include "ui/core/window.h"

namespace vel_comp {

namespace {

enum SysMsgType {
  kTeamApply = 0,
  kTeamApplyRejected = 1,
  kTeamInvite = 2,
  kTeamInviteRejected = 3,
  kFriendRequest = 5,
};
const int kStatusAgreed = 1;
const int kStatusRefused = 2;
const int kStatusInvalid = 5;
const int kFriendAgree = 3;
const int kFriendRefuse = 4;
const int kFriendVerifyRequest = 2;

void SetStatusCb(vel::VELResCode code, int64_t msg_id, int unread) {
  VLOG_APP(L"event SetStatusCb, msg_id={0} code={1} unread={2}") << msg_id << static_cast<int64_t>(code) << unread;
  UpdateSysmsgUnread(unread);
}

void DeleteCb(vel::VELResCode code, int64_t msg_id, int unread) {
  VLOG_APP(L"event DeleteCb, msg_id={0} code={1} unread={2}") << msg_id << static_cast<int64_t>(code) << unread;
  UpdateSysmsgUnread(unread);
}

}  // namespace

void TeamEventItem::InitCtrl() {
  using namespace std::placeholders;
  AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&TeamEventItem::OnClicked, this, _1));
  AttachEvent(ui::kEventMouseMenu, vbase::BindWeakMember(&TeamEventItem::OnMenu, this, _1));
  head_ = FindNamedControl(this, L"btn_head");
  team_ = FindNamed<ui::Label>(this, L"evt_team");
  time_ = FindNamed<ui::Label>(this, L"evt_time");
  tip_ = FindNamed<ui::Label>(this, L"evt_tip");
  btn_ok_ = FindNamedControl(this, L"btn_ok");
  btn_no_ = FindNamedControl(this, L"btn_no");
  result_ = FindNamed<ui::Label>(this, L"result");
  for (ui::Control* control : {btn_ok_, btn_no_, static_cast<ui::Control*>(result_)}) {
    if (control) control->SetVisible(false);
  }
}

bool TeamEventItem::InitInfo(const vel::SysMessage& msg) {
  time_ms_ = msg.timetag;
  type_ = msg.type;
  sender_ = msg.sender_accid;
  receiver_ = msg.receiver_accid;
  msg_id_ = msg.id;
  status_ = msg.status;

  const std::wstring sender_name = UserService::GetInstance()->GetUserName(sender_, true);
  if (head_) head_->SetBkImage(PhotoService::GetInstance()->GetTeamPhoto(receiver_, true));
  if (team_) team_->SetText(TeamService::GetInstance()->GetTeamName(receiver_));
  if (time_) time_->SetText(GetMessageTime(time_ms_, false));
  bool buttons = false;
  std::wstring tip;
  switch (type_) {
    case kTeamApply:
      tip = LangFill(L"STRID_SYSMSG_TEAM_APPLY", {sender_name});
      buttons = true;
      break;
    case kTeamApplyRejected:
      tip = LangFill(L"STRID_SYSMSG_TEAM_APPLY_REJECTED", {sender_name});
      break;
    case kTeamInvite:
      tip = LangFill(L"STRID_SYSMSG_TEAM_INVITE", {sender_name});
      buttons = true;
      break;
    case kTeamInviteRejected:
      tip = LangFill(L"STRID_SYSMSG_TEAM_INVITE_REJECTED", {sender_name});
      break;
    case kFriendRequest: {
      if (head_) head_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(sender_));
      if (team_) team_->SetText(sender_name);
      Json::Value attach;
      const int vt = StringToJson(msg.attach, attach) && attach.isObject() ? attach["vt"].asInt() : 0;
      if (vt == 1) {
        tip = LangText(L"STRID_SYSMSG_FRIEND_ADDED");
      } else if (vt == kFriendVerifyRequest) {
        const std::wstring words = vbase::UTF8ToUTF16(msg.content);
        tip = LangFill(L"STRID_SYSMSG_FRIEND_REQUEST", {words});
        if (tip_) tip_->SetToolTipText(words);
        if (UserService::GetInstance()->IsFriend(sender_)) {
          if (status_ != kStatusAgreed && status_ != kStatusRefused) {
            vel::SysMsg::SetStatusAsync(msg_id_, kStatusInvalid, &SetStatusCb);
            status_ = kStatusInvalid;
          }
        } else {
          buttons = true;
        }
      }
      break;
    }
    default:
      tip = LangText(L"STRID_SYSMSG_ERROR");
      VLOG_ERR(L"error sysmsg, type={0}") << type_;
      break;
  }
  if (tip_) tip_->SetText(tip);
  if (buttons) {
    vel_comp::SetFadeVisible(btn_ok_, true);
    vel_comp::SetFadeVisible(btn_no_, true);
  }
  if (status_ == kStatusAgreed || status_ == kStatusRefused || status_ == kStatusInvalid) ShowResult(status_);
  return true;
}

void TeamEventItem::ShowResult(int status) {
  vel_comp::SetFadeVisible(btn_ok_, false);
  vel_comp::SetFadeVisible(btn_no_, false);
  if (!result_) return;
  if (status == kStatusAgreed)
    result_->SetText(LangText(L"STRID_SYSMSG_AGREED"));
  else if (status == kStatusRefused)
    result_->SetText(LangText(L"STRID_SYSMSG_REFUSED"));
  else if (status == kStatusInvalid)
    result_->SetText(LangText(L"STRID_SYSMSG_INVALID"));
  result_->SetVisible(true);
}

bool TeamEventItem::OnClicked(ui::EventArgs* event) {
  if (!event || !event->sender) return false;
  const std::wstring name = event->sender->GetName();
  const bool ok = name == L"btn_ok";
  if (!ok && name != L"btn_no") return false;
  vel_comp::SetEnabled(btn_ok_, false);
  vel_comp::SetEnabled(btn_no_, false);
  const int64_t msg_id = msg_id_;
  auto answered = [msg_id](const vel::TeamEvent& result) { OnTeamRequestAnswerResult(msg_id, result); };
  switch (type_) {
    case kTeamApply:
      if (ok)
        vel::Team::PassJoinApplyAsync(receiver_, sender_, answered);
      else
        vel::Team::RejectJoinApplyAsync(receiver_, sender_, "", answered);
      break;
    case kTeamInvite:
      if (ok)
        vel::Team::AcceptInvitationAsync(receiver_, sender_, answered);
      else
        vel::Team::RejectInvitationAsync(receiver_, sender_, "", answered);
      break;
    case kFriendRequest: {
      // Only an answer the server took marks the request answered; after a
      // failure the buttons come back for another try.
      const int status = ok ? kStatusAgreed : kStatusRefused;
      auto answered_friend = ToWeakCallback([this, msg_id, status](vel::VELResCode code) {
        VLOG_APP(L"friend request answer msg_id={0} code={1}") << msg_id << static_cast<int64_t>(code);
        if (code == vel::kVELResSuccess) {
          vel::SysMsg::SetStatusAsync(msg_id, status, &SetStatusCb);
          status_ = status;
          ShowResult(status);
        } else {
          vel_comp::SetEnabled(btn_ok_, true);
          vel_comp::SetEnabled(btn_no_, true);
        }
      });
      vel::Friend::Request(sender_, ok ? kFriendAgree : kFriendRefuse, "", answered_friend);
      break;
    }
    default:
      break;
  }
  return false;
}

bool TeamEventItem::OnMenu(ui::EventArgs* event) {
  POINT pt = {};
  ::GetCursorPos(&pt);
  auto* menu = new ui::CMenuWnd();
  menu->ShowPopup(L"event_item_menu.xml", 0, pt.x, pt.y);
  if (ui::Control* remove = menu->FindControl(L"del_event_item")) {
    remove->AttachEvent(ui::kEventSelect,
                        vbase::BindWeakMember(&TeamEventItem::OnDeleteItem, this, std::placeholders::_1));
  }
  menu->PlacePopup();
  return true;
}

bool TeamEventItem::OnDeleteItem(ui::EventArgs* event) {
  vel::SysMsg::DeleteAsync(msg_id_, &DeleteCb);
  if (ui::Window* window = GetWindow()) window->SendNotify(this, ui::kEventNotify, ::GetTickCount());
  return true;
}

}  // namespace vel_comp
