// The member page: rows from the room's member queries, the member marks
// that notifications change, temporary mutes, removal, and the teacher's
// member menu.
#include "gui/chatroom/chatroom_form.h"

#include <algorithm>
#include <ctime>

#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "base/framework/message_loop.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "module/service/http_service.h"
#include "module/service/photo_service.h"
#include "module/service/user_service.h"
#include "ui/control/menu.h"
#include "ui/core/global_resources.h"

namespace vel_chatroom {

namespace {

const wchar_t kMemberRowSkin[] = L"chatroom//room_member_item.xml";
const int kUserPhotoType = 2;
// A list up to this old is shown as it is when the page opens.
const int64_t kMemberListStaleSeconds = 10;

}  // namespace

// Sends one query for each of two member types and adds the results as they arrive, in either
// order. A member found in both still gets one row, because AddMemberItems skips accounts already
// listed.
void ChatroomForm::QueryMembers() {
  // Copied so the SDK callback can compare rooms without touching the form; an answer for another
  // room is dropped.
  const int64_t room_id = room_id_;
  auto on_members = ToWeakCallback([this](const std::list<ChatRoomMemberInfo>& list) {
    AddMemberItems(list);
  });
  for (int type : {0, 1}) {
    MembersOnlineQuery query;
    query.type = type;
    ChatRoom::GetMembersOnlineAsync(
        room_id, query,
        [room_id, on_members](int64_t result_room, int code,
                              const std::list<ChatRoomMemberInfo>& list) {
          if (code != 200 || result_room != room_id)
            return;
          // The list is copied into the task, as the callback's reference need not outlive the
          // call. The weak callback is run on the UI thread and does nothing if the form has gone.
          vbase::ThreadManager::PostTask(kThreadUI, [on_members, list] { on_members(list); });
        });
  }
}

// Searches the rows by the account stored as their data ID. An empty account finds nothing;
// otherwise it would match a row that has no ID yet.
ui::ListContainerElement* ChatroomForm::FindMemberRow(const std::string& account) {
  if (!online_members_list_ || account.empty())
    return nullptr;
  for (int i = 0; i < online_members_list_->GetCount(); ++i) {
    ui::Control* row = online_members_list_->GetItemAt(i);
    if (row->GetUTF8DataID() == account)
      return dynamic_cast<ui::ListContainerElement*>(row);
  }
  return nullptr;
}

void ChatroomForm::AddMemberItems(const std::list<ChatRoomMemberInfo>& list) {
  if (!online_members_list_)
    return;
  SetControlVisible(empty_members_list_, false);
  for (const ChatRoomMemberInfo& member : list) {
    // The records are updated before any row is considered, so members who get no row are still
    // known to the menu and the mute and manager methods.
    members_[member.account_id] = member;
    nick_names_[member.nick] = member.account_id;
    // A set, because nicks repeat: two accounts with the same nick give two entries, and
    // OnChatLinkClicked then opens no menu.
    nick_accounts_[member.nick].insert(member.account_id);
    if (member.guest_flag == 1 && member.state == 0)
      continue;
    // An existing row stays as it is, so a repeated query only adds the members still missing.
    if (FindMemberRow(member.account_id))
      continue;
    auto* row = new ui::ListContainerElement();
    ui::GlobalResources::FillBoxFromCachedXml(row, kMemberRowSkin);
    // An empty row means the skin was not loaded. The list does not own the row yet, so it is
    // deleted here.
    if (row->GetCount() == 0) {
      delete row;
      continue;
    }
    row->AttachEvent(ui::kEventMouseMenu, vbase::BindWeakMember(&ChatroomForm::OnMemberRowMenu,
                                                               this, std::placeholders::_1));
    ui::Control* member_type = FindSubControl(row, L"member_type");
    ui::Control* header_image = FindSubControl(row, L"header_image");
    auto* name = dynamic_cast<ui::Label*>(FindSubControl(row, L"name"));
    if (member.type == 1) {
      if (member_type)
        member_type->SetBkImage(L"icon_anchor.png");
      online_members_list_->AddAt(row, 0);
      // Remembered because SetMemberManager counts this row when it works out where the managers
      // end.
      creator_item_on_top_ = true;
    } else if (member.type == 2) {
      if (member_type)
        member_type->SetBkImage(L"icon_manager.png");
      managers_[member.account_id] = member;
      // Index 1 keeps the first row in place. An empty list has no index 1, so there the row is
      // appended.
      if (online_members_list_->GetCount() > 0)
        online_members_list_->AddAt(row, 1);
      else
        online_members_list_->Add(row);
    } else {
      online_members_list_->Add(row);
      SetControlVisible(member_type, false);
    }
    if (name)
      name->SetUTF8Text(member.nick);
    // The prefix test accepts both http and https addresses. An empty or shorter text does not
    // match and leads to the stored user photo.
    if (header_image) {
      // A member's address is fetched once; the default picture shows until
      // the download arrives (OnUserPhotoReady).
      header_image->SetBkImage(member.avatar.compare(0, 4, "http") == 0
                                   ? vel_ui::HttpPhotoHelper::GetPhotoPath(member.account_id, member.avatar)
                                   : vel_ui::PhotoHelper::GetUserPhoto(member.account_id));
      header_image->Invalidate();
    }
    row->SetName(vbase::UTF8ToUTF16(member.account_id));
    // Must be set before UpdateMemberTools, which reads the account from here and returns at once
    // if it is empty. FindMemberRow relies on it too.
    row->SetUTF8DataID(member.account_id);
    UpdateMemberTools(row);
  }
  std::string accounts;
  for (const auto& member : members_)
    accounts += (accounts.empty() ? "" : ",") + member.first;
  VLOG_APP(L"members listed: {0}") << accounts;
}

// Updates the manager map first and the row second, because the row's new place depends on the
// map's size. The creator's mark is never changed.
void ChatroomForm::SetMemberManager(const std::string& account, bool is_manager) {
  if (account == creator_id_)
    return;
  if (is_manager) {
    // An account without a member record is not entered as a manager, as there is nothing to copy.
    auto it = members_.find(account);
    if (it != members_.end())
      managers_[account] = it->second;
  } else {
    managers_.erase(account);
  }
  ui::ListContainerElement* row = FindMemberRow(account);
  if (!row)
    return;
  ui::Control* member_type = FindSubControl(row, L"member_type");
  if (member_type) {
    member_type->SetBkImage(is_manager ? L"icon_manager.png" : L"");
    member_type->SetFadeVisible(is_manager);
  }
  // A new manager goes just under the top row; a former one goes behind the remaining managers.
  // With the creator on top and three managers, removing one leaves 2, so the row moves to 2 + 1 =
  // 3, after rows 1 and 2.
  const size_t index =
      is_manager ? 1 : managers_.size() + (creator_item_on_top_ ? 1 : 0);
  online_members_list_->SetItemIndex(row, index);
}

// Changes the stored record and no row. The creator and unknown accounts are left alone, as in the
// two methods below.
void ChatroomForm::SetMemberBlacklisted(const std::string& account, bool value) {
  auto it = members_.find(account);
  if (account != creator_id_ && it != members_.end())
    it->second.is_blacklist = value;
}

void ChatroomForm::SetMemberMuted(const std::string& account, bool value) {
  auto it = members_.find(account);
  if (account != creator_id_ && it != members_.end())
    it->second.is_muted = value;
}

// The flag is the inverse of |fixed|: a fixed member has 0, a guest 1. AddMemberItems reads it
// when it decides who gets a row.
void ChatroomForm::SetMemberFixed(const std::string& account, bool fixed) {
  auto it = members_.find(account);
  if (account != creator_id_ && it != members_.end())
    it->second.guest_flag = fixed ? 0 : 1;
}

// Records the mute and starts a timer that calls this method again with |muted| false. |duration|
// is in seconds. An unknown account gets neither.
void ChatroomForm::SetMemberTempMuted(const std::string& account, bool muted, int64_t duration) {
  auto it = members_.find(account);
  if (it == members_.end())
    return;
  it->second.temp_muted = muted;
  it->second.temp_mute_rest_duration = muted ? duration : 0;
  auto timer = member_timers_.find(account);
  // The previous timer must go first, or an old 60-second mute would end a new 600-second one
  // early.
  if (timer != member_timers_.end()) {
    timer->second.Cancel();
    member_timers_.erase(timer);
  }
  if (!muted)
    return;
  vbase::WeakCallbackFlag& flag = member_timers_[account];
  // 30 seconds become 30,000,000 microseconds. A negative duration counts as 0, so the mute ends
  // as soon as the loop runs the task.
  vbase::MessageLoop::current()->PostDelayedTask(
      flag.ToWeakCallback([this, account] { SetMemberTempMuted(account, false, 0); }),
      vbase::TimeDelta::FromMicroseconds(std::max<int64_t>(0, duration) * 1000000));
}

// Takes the member out of the records, the list, the waiting requests and the speakers. The row is
// already removed, so the updates are told not to refresh it.
void ChatroomForm::RemoveMember(const std::string& account) {
  if (members_.erase(account) > 0) {
    if (ui::ListContainerElement* row = FindMemberRow(account))
      online_members_list_->Remove(row);
  }
  UpdateSpeakRequests(false, account, false);
  // The update comes first in the condition, so it runs for students as well; the teacher sends
  // the list again only if the member really was a speaker.
  if (UpdateSpeakers(false, account, false) && is_creator_)
    SendSpeakerList(std::string());
  if (online_members_list_)
    SetControlVisible(empty_members_list_, online_members_list_->GetCount() == 0);
}

void ChatroomForm::OnUserPhotoReady(int type, const std::string& account, const std::wstring& path) {
  if (type != kUserPhotoType)
    return;
  ui::ListContainerElement* row = FindMemberRow(account);
  // The download may finish after the member has left or the list was emptied, and there is then
  // no row to paint.
  if (!row)
    return;
  if (ui::Control* header_image = FindSubControl(row, L"header_image")) {
    header_image->SetBkImage(path);
    header_image->Invalidate();
  }
}

bool ChatroomForm::OnOnlineMembersSelected(ui::EventArgs* event) {
  SetControlVisible(new_request_, false);
  // At 10 seconds the rows are kept; from 11 on they are thrown away and queried again.
  if (static_cast<int64_t>(std::time(nullptr)) - online_refresh_time_ <= kMemberListStaleSeconds)
    return true;
  if (online_members_list_)
    online_members_list_->RemoveAll();
  // Both describe the rows just removed and are rebuilt by AddMemberItems. The member records
  // stay.
  creator_item_on_top_ = false;
  managers_.clear();
  QueryMembers();
  return true;
}

void ChatroomForm::OnChatLinkClicked(const std::wstring& text) {
  // A nick is not an identity: two members may share one, and a member may
  // take another's. The menu opens only for a nick that names one account.
  // The link's range may take in the line break after the nick.
  const size_t last = text.find_last_not_of(L"\r\n");
  // "Ann\r\n" becomes "Ann". A text of line breaks alone becomes empty and opens nothing.
  const std::string nick = vbase::UTF16ToUTF8(last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1));
  auto it = nick_accounts_.find(nick);
  if (nick.empty() || it == nick_accounts_.end() || it->second.size() != 1)
    return;
  OpenMemberMenu(*it->second.begin());
}

bool ChatroomForm::OnMemberRowMenu(ui::EventArgs* event) {
  if (event && event->sender) {
    // The row names its member by account.
    ui::Control* row = event->sender;
    // The click may come from a picture or label inside the row, so the parents are followed up to
    // the row itself.
    while (row && !dynamic_cast<ui::ListContainerElement*>(row))
      row = row->GetParent();
    if (row)
      OpenMemberMenu(row->GetUTF8DataID());
  }
  return true;
}

void ChatroomForm::OpenMemberMenu(const std::string& account) {
  // Cleared before the checks, so that a refused menu leaves no earlier account behind for
  // OnMenuKick.
  menu_account_.clear();
  const std::string me = LoginSession::GetInstance()->GetAccount();
  // Nobody gets a menu for themselves or for the creator; past that, the caller must be the
  // creator or a manager.
  if (account.empty() || account == me || account == creator_id_)
    return;
  const bool caller_is_creator = me == creator_id_;
  if (!caller_is_creator && managers_.count(me) == 0)
    return;
  ChatRoomMemberInfo member;
  auto it = members_.find(account);
  if (it != members_.end())
    member = it->second;
  // Without a stored record the menu still opens, with the account as the one field filled in.
  member.account_id = account;
  menu_account_ = account;
  // Posted so that the menu opens after the current mouse event has been handled. The member is
  // copied, since its record may change before then.
  auto show = ToWeakCallback([this, member, caller_is_creator] {
    ShowMemberMenu(member, caller_is_creator);
  });
  vbase::ThreadManager::PostTask(kThreadUI, [show] { show(); });
}

void ChatroomForm::ShowMemberMenu(const ChatRoomMemberInfo& member, bool caller_is_creator) {
  POINT pt = {};
  ::GetCursorPos(&pt);
  auto* menu = new ui::CMenuWnd();
  menu->ShowPopup(L"chatroom_menu.xml", 0, pt.x, pt.y);
  if (ui::Control* kick = menu->FindControl(L"kick")) {
    kick->SetVisible(true);
    kick->AttachEvent(ui::kEventSelect, vbase::BindWeakMember(&ChatroomForm::OnMenuKick, this,
                                                             std::placeholders::_1));
  }
  if (ui::Control* reject = menu->FindControl(L"reject_speek")) {
    const bool requesting = IsRequesting(member.account_id);
    // The entry shows only while this member's request is waiting, and its handler keeps its own
    // copy of the account.
    reject->SetVisible(requesting);
    if (requesting) {
      const std::string account = member.account_id;
      reject->AttachEvent(ui::kEventSelect, ToWeakCallback([this, account](ui::EventArgs* event) {
        return OnMenuRejectSpeak(account, event);
      }));
    }
  }
  // Comes last, when it is settled which entries are visible.
  menu->PlacePopup();
}

bool ChatroomForm::OnMenuKick(ui::EventArgs* event) {
  if (menu_account_.empty())
    return true;
  const int64_t room_id = room_id_;
  auto on_result = ToWeakCallback([this](int code) { OnKickMemberResult(code); });
  // The account moves from the menu to the pending removal, where OnKickMemberResult finds it.
  // With the menu's account cleared, a second click does nothing.
  kick_account_ = menu_account_;
  menu_account_.clear();
  ChatRoom::KickMemberAsync(room_id, kick_account_, "", [room_id, on_result](int64_t result_room,
                                                                             int code) {
    // A refused removal changes nothing on screen; the member keeps the row.
    if (code != 200 || result_room != room_id)
      return;
    vbase::ThreadManager::PostTask(kThreadUI, [on_result, code] { on_result(code); });
  });
  return true;
}

bool ChatroomForm::OnMenuRejectSpeak(const std::string& account, ui::EventArgs* event) {
  StopMemberSpeak(account, true);
  return true;
}

// Reached only with code 200, as OnMenuKick filters the others. The account is cleared last
// because RemoveMember works on a reference to it.
void ChatroomForm::OnKickMemberResult(int code) {
  RemoveMember(kick_account_);
  kick_account_.clear();
}

}  // namespace vel_chatroom
