/*
 * Shows one account's name card in a single window and turns its switches and buttons into service
 * and SDK requests. Open reuses or replaces the window; InitWindow must have found the controls
 * before LoadNameCard copies the card, works out the relation to the account and wires up either
 * the own-card or the other-card controls. Requests are asynchronous: a switch keeps the user's
 * choice while it waits and is put back on failure. Observer callbacks compare the account id with
 * card_ before they touch a control. card_ and relation_ are the state shared by the handlers, and
 * unregister_ collects the subscriptions that the destructor ends.
 */
#include "gui/profile_form/profile_form.h"

#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/profile_form/head_modify_form.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/service/mute_black_service.h"
#include "sdk/client.h"
#include "sdk/friend.h"
#include "sdk/team.h"
#include "ui/box/tab_box.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/combo.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX
const DWORD kProfileStyle = 0x00CE0000;
const int kAliasLimit = 16;

// Gives null both when the skin has no control of that name and when the control has another type,
// so users of the result have to check it.
template <typename T>
T* Find(ui::Window* window, const wchar_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

// The null checks in these helpers let the card work with a skin that leaves a control out.
void Show(ui::Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

void SetLabel(ui::Label* label, const std::wstring& text) {
  if (label) label->SetText(text);
}

// The false argument keeps the change from raising the select events. Without it, showing a stored
// state would run the switch handlers and send the state back as a new request.
void Select(ui::CheckBox* check, bool selected) {
  if (check) check->Selected(selected, false);
}

}  // namespace

const wchar_t ProfileForm::kClassName[] = L"ProfileForm";

// An empty team id marks a card opened outside a team; Open compares it and picks the constructor
// by it.
ProfileForm* ProfileForm::ShowProfileForm(const std::string& accid) { return Open("", accid, 0); }

ProfileForm* ProfileForm::ShowTeamMemberProfileForm(const std::string& tid, const std::string& accid,
                                                    int my_member_type) {
  return Open(tid, accid, my_member_type);
}

// Finds the window by class name and id, keeps it if it shows the same account in the same team
// context, and otherwise builds a new one. Returns null when the manager takes no more windows or
// when creation fails, so callers must check the result.
ProfileForm* ProfileForm::Open(const std::string& tid, const std::string& accid, int my_member_type) {
  WindowsManager* manager = WindowsManager::GetInstance();
  auto* form = dynamic_cast<ProfileForm*>(manager->GetWindow(kClassName, kClassName));
  // The team id counts as well as the account: a card opened from a team has the mute switch, so
  // it cannot stand in for the plain card of the same person.
  if (form && (form->GetShownAccount() != accid || form->tid() != tid)) {
    ::DestroyWindow(form->GetHWND());
    // The pointer must not be used once its window is destroyed; null also sends the code into the
    // creation branch below.
    form = nullptr;
  }
  if (!form) {
    // Tested before anything is allocated, so this way out has nothing to free.
    if (manager->IsRegistrationClosed()) return nullptr;
    form = tid.empty() ? new ProfileForm() : new ProfileForm(tid, my_member_type);
    if (!form->Create(nullptr, L"", kProfileStyle, 0)) {
      delete form;  // refused before a native window existed
      return nullptr;
    }
    // Loaded after Create because LoadNameCard writes to the controls that InitWindow looks up. A
    // reused window skips this step and keeps its handlers and subscriptions as they are.
    vel::UserNameCard card;
    UserService::GetInstance()->GetUserInfo(accid, card);
    form->LoadNameCard(card);
  }
  if (!::IsWindowVisible(form->GetHWND())) {
    ::ShowWindow(form->GetHWND(), SW_SHOW);
    form->CenterWindow();
  }
  // Reached for a reused window too, so asking for a card that is already open brings it forward.
  form->ActiveWindow();
  return form;
}

// Each registration returns a function that undoes it. They are kept in unregister_, where
// LoadNameCard adds more for another account's card.
ProfileForm::ProfileForm() {
  using namespace std::placeholders;
  UserService* users = UserService::GetInstance();
  unregister_.push_back(users->RegUserInfoChange(vbase::BindWeakMember(&ProfileForm::OnUserInfoChange, this, _1)));
  unregister_.push_back(
      PhotoService::GetInstance()->RegPhotoReady(vbase::BindWeakMember(&ProfileForm::OnPhotoReady, this, _1, _2, _3)));
  unregister_.push_back(
      users->RegUserDetailChange(vbase::BindWeakMember(&ProfileForm::OnUserDetailChange, this, _1)));
  unregister_.push_back(
      users->RegFriendListChange(vbase::BindWeakMember(&ProfileForm::OnFriendListChange, this, _1, _2)));
}

ProfileForm::ProfileForm(const std::string& tid, int my_member_type) : tid_(tid), my_member_type_(my_member_type) {}

// Runs every stored unregister function, whether it came from a constructor or from LoadNameCard,
// so that the services stop calling this window.
ProfileForm::~ProfileForm() {
  for (const UnregisterCallback& unregister : unregister_) unregister();
}

// Looks up each control once and keeps the pointer for the life of the window. The names must
// match those in the skin; a pointer that stays null just switches off the parts that depend on
// it. It also settles may_mute_, which LoadNameCard and AttachOtherCardHandlers read later.
void ProfileForm::InitWindow() {
  using namespace std::placeholders;
  // Attached to the root as a bubbled event, so one handler sees the Tab key from all the edits
  // and tells them apart by the sender's name.
  GetRoot()->AttachBubbledEvent(ui::kEventTab, vbase::BindWeakMember(&ProfileForm::OnTab, this, _1));

  head_image_ = Find<ui::Button>(this, L"head_image");
  show_name_ = Find<ui::Label>(this, L"show_name");
  userid_ = Find<ui::Label>(this, L"userid");
  nickname_ = Find<ui::Label>(this, L"nickname");
  sex_icon_ = Find<ui::CheckBox>(this, L"sex_icon");
  multi_push_switch_ = Find<ui::CheckBox>(this, L"multi_push_switch");
  notify_switch_ = Find<ui::CheckBox>(this, L"notify_switch");
  black_switch_ = Find<ui::CheckBox>(this, L"black_switch");
  mute_switch_ = Find<ui::CheckBox>(this, L"mute_switch");
  mute_switch_box_ = FindControl(L"mute_switch_box");
  start_chat_ = Find<ui::Button>(this, L"start_chat");
  add_or_del_ = Find<ui::TabBox>(this, L"add_or_del");
  delete_friend_ = Find<ui::Button>(this, L"delete_friend");
  add_friend_ = Find<ui::Button>(this, L"add_friend");
  alias_box_ = FindControl(L"alias_box");
  alias_edit_ = Find<ui::RichEdit>(this, L"alias_edit");

  // The controls from here on serve the own card and its edit mode. modify_info_ has a second
  // role: its visibility is what IsEditing reads.
  modify_info_ = Find<ui::Button>(this, L"modify_info");
  cancel_modify_ = Find<ui::Button>(this, L"cancel_modify");
  save_modify_ = Find<ui::Button>(this, L"save_modify");
  nickname_box_ = FindControl(L"nickname_box");
  nickname_edit_ = Find<ui::RichEdit>(this, L"nickname_edit");
  nickname_error_tip_ = Find<ui::Label>(this, L"nickname_error_tip");
  sex_box_ = FindControl(L"sex_box");
  sex_option_ = Find<ui::Combo>(this, L"sex_option");
  birthday_ = Find<ui::Label>(this, L"birthday");
  birthday_combobox_ = FindControl(L"birthday_combobox");
  year_ = Find<ui::Combo>(this, L"year");
  month_ = Find<ui::Combo>(this, L"month");
  day_ = Find<ui::Combo>(this, L"day");
  phone_ = Find<ui::Label>(this, L"phone");
  email_ = Find<ui::Label>(this, L"email");
  signature_ = Find<ui::Label>(this, L"signature");
  phone_edit_ = Find<ui::RichEdit>(this, L"phone_edit");
  email_edit_ = Find<ui::RichEdit>(this, L"email_edit");
  signature_edit_ = Find<ui::RichEdit>(this, L"signature_edit");

  if (ui::Control* close = FindControl(L"close_btn")) {
    close->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) {
                         Close(0);
                         return true;
                       }));
  }
  // The mute switch (hidden in the skin) belongs to a team member's card.
  if (!tid_.empty()) {
    Show(mute_switch_box_, true);
    // Types 1 and 2 may mute. For other types the switch is disabled here, and with may_mute_ left
    // false it gets no handler later.
    if (my_member_type_ == 1 || my_member_type_ == 2)
      may_mute_ = true;
    else if (mute_switch_)
      mute_switch_->SetEnabled(false);
  }
}

// Fills a window from a card and fixes its role. Meant to run once per window, after InitWindow: a
// second call would attach the handlers and register the mute and black-list observers again.
void ProfileForm::LoadNameCard(const vel::UserNameCard& card) {
  card_ = card;
  const std::string accid = card_.GetAccId();
  // The own account is tested first, so relation_ is -1 for it whatever the friend list says; the
  // friend list only decides between 1 and 0.
  if (LoginSession::GetInstance()->IsCurrentAccount(accid))
    relation_ = -1;
  else
    relation_ = UserService::GetInstance()->IsFriend(accid) ? 1 : 0;

  if (relation_ == -1) {
    // The answer goes to a free function and not to a member of this window;
    // SetMultiportPushSwitch is the entry through which the switch can then be set.
    vel::Client::GetMultiportPushConfig(&OnMultiportPushConfigResult);
    if (head_image_) head_image_->SetMouseEnabled(true);
    Show(modify_info_, true);
    Show(FindControl(L"only_other"), false);
    Show(FindControl(L"only_me"), true);
    Show(FindControl(L"other_buttons"), false);
    AttachOwnCardHandlers();
  } else {
    Show(FindControl(L"only_other"), true);
    Show(FindControl(L"only_me"), false);
    // The switches get their stored state before the handlers are attached, so that filling the
    // card cannot be taken for a click.
    RefreshRelationSwitches();
    // Page 0 is for a friend and page 1 for anyone else; OnFriendListChange uses the same mapping.
    if (add_or_del_) add_or_del_->SelectItem(relation_ == 1 ? 0 : 1);
    AttachOtherCardHandlers();
    using namespace std::placeholders;
    // Registered here and not in a constructor because the relation is known only now, and the own
    // card has no use for these two.
    MuteBlackService* relations = MuteBlackService::GetInstance();
    unregister_.push_back(relations->RegMuteChange(vbase::BindWeakMember(&ProfileForm::OnMuteChange, this, _1, _2)));
    unregister_.push_back(
        relations->RegBlackChange(vbase::BindWeakMember(&ProfileForm::OnBlackChange, this, _1, _2)));
    if (may_mute_) {
      // The member's mute state arrives later, so the switch is set from the answer. The weak
      // callback drops an answer that comes after the window is gone.
      vel::Team::QueryTeamMemberAsync(tid_, accid, ToWeakCallback([this](const vel::TeamMemberProperty& member) {
                                        Select(mute_switch_, member.IsMute());
                                      }));
    }
  }
  RefreshCardLabels();
}

// Wires up the controls of another account's card. Handlers are passed as member pointers, so one
// small lambda serves all switches and another all buttons.
void ProfileForm::AttachOtherCardHandlers() {
  auto on_switch = [this](ui::CheckBox* check, bool (ProfileForm::*handler)(bool)) {
    if (!check) return;
    // Select and unselect are separate events, so each switch is attached twice and its handler is
    // told the new state. The handler pointer is captured by value because the closure outlives
    // this function.
    check->AttachEvent(ui::kEventSelect, ToWeakCallback([this, handler](ui::EventArgs*) { return (this->*handler)(true); }));
    check->AttachEvent(ui::kEventUnSelect, ToWeakCallback([this, handler](ui::EventArgs*) { return (this->*handler)(false); }));
  };
  on_switch(notify_switch_, &ProfileForm::OnNotifySwitch);
  on_switch(black_switch_, &ProfileForm::OnBlackSwitch);
  if (may_mute_) on_switch(mute_switch_, &ProfileForm::OnMuteSwitch);
  auto on_click = [this](ui::Control* control, bool (ProfileForm::*handler)()) {
    if (control)
      control->AttachEvent(ui::kEventClick,
                           ToWeakCallback([this, handler](ui::EventArgs*) { return (this->*handler)(); }));
  };
  on_click(start_chat_, &ProfileForm::OnStartChat);
  on_click(delete_friend_, &ProfileForm::OnDeleteFriend);
  on_click(add_friend_, &ProfileForm::OnAddFriend);
  // Everything below concerns the alias edit alone, which is why a missing edit can end the
  // function here.
  if (!alias_edit_) return;
  alias_edit_->SetLimitText(kAliasLimit);
  alias_edit_->SetNoSelOnKillFocus(true);
  // The border shows while the edit has the focus or the mouse is over it. Mouse leave therefore
  // checks the focus first, and losing the focus removes the border in OnAliasKillFocus.
  alias_edit_->AttachEvent(ui::kEventSetFocus, ToWeakCallback([this](ui::EventArgs*) {
                             alias_edit_->SetBorderSize(1);
                             return false;
                           }));
  alias_edit_->AttachEvent(ui::kEventMouseEnter, ToWeakCallback([this](ui::EventArgs*) {
                             if (!alias_edit_->IsFocused()) alias_edit_->SetBorderSize(1);
                             return false;
                           }));
  alias_edit_->AttachEvent(ui::kEventMouseLeave, ToWeakCallback([this](ui::EventArgs*) {
                             if (!alias_edit_->IsFocused()) alias_edit_->SetBorderSize(0);
                             return false;
                           }));
  alias_edit_->AttachEvent(ui::kEventKillFocus,
                           ToWeakCallback([this](ui::EventArgs*) { return OnAliasKillFocus(); }));
  // Return saves nothing by itself. It moves the focus to the parent, and the loss of focus runs
  // OnAliasKillFocus, so there is a single path for saving the alias.
  alias_edit_->AttachEvent(ui::kEventReturn, ToWeakCallback([this](ui::EventArgs*) {
                             if (ui::Control* parent = alias_edit_->GetParent()) parent->SetFocus();
                             return false;
                           }));
}

// Wires up the own card: input limits, head image, edit mode buttons and push switch. The limits
// apply while typing; SaveCardEdits does not test lengths again.
void ProfileForm::AttachOwnCardHandlers() {
  if (nickname_edit_) nickname_edit_->SetLimitText(10);
  if (phone_edit_) phone_edit_->SetLimitText(13);
  if (email_edit_) email_edit_->SetLimitText(30);
  if (signature_edit_) signature_edit_->SetLimitText(30);
  if (head_image_)
    head_image_->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) { return OnHeadImageClicked(); }));
  auto on_select = [this](ui::Combo* combo) {
    if (combo && combo->GetListBox())
      combo->GetListBox()->AttachEvent(ui::kEventSelect,
                                       ToWeakCallback([this](ui::EventArgs*) { return AdjustDayItems(); }));
  };
  // Only year and month can change the length of the month, so choosing a day needs no adjustment.
  on_select(year_);
  on_select(month_);
  if (modify_info_)
    modify_info_->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) { return SwitchEditMode(true); }));
  if (cancel_modify_)
    cancel_modify_->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) { return SwitchEditMode(false); }));
  if (save_modify_) save_modify_->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) { return SaveCardEdits(); }));
  if (multi_push_switch_) {
    multi_push_switch_->AttachEvent(ui::kEventSelect, ToWeakCallback([this](ui::EventArgs*) { return OnMultiPushSwitch(true); }));
    multi_push_switch_->AttachEvent(ui::kEventUnSelect, ToWeakCallback([this](ui::EventArgs*) { return OnMultiPushSwitch(false); }));
  }
}

void ProfileForm::SetMultiportPushSwitch(bool on) { Select(multi_push_switch_, on); }

// The notification switch is the opposite of the mute list: a muted account shows it off. A
// black-listed account also has it disabled, though it still shows the stored state.
void ProfileForm::RefreshRelationSwitches() {
  MuteBlackService* relations = MuteBlackService::GetInstance();
  const std::string accid = card_.GetAccId();
  Select(notify_switch_, !relations->IsInMuteList(accid));
  const bool black = relations->IsInBlackList(accid);
  Select(black_switch_, black);
  if (notify_switch_) notify_switch_->SetEnabled(!black);
}

// Rewrites the names, the taskbar title and the alias controls from the user service and
// relation_. It is called again whenever one of them may have changed, so it both shows and hides.
void ProfileForm::RefreshNames() {
  UserService* users = UserService::GetInstance();
  const std::string accid = card_.GetAccId();
  const std::wstring name = users->GetUserName(accid, true);
  SetLabel(show_name_, name);
  SetTaskbarTitle(LangFill(L"STRID_PROFILE_TASKBAR_TITLE", {name}));
  if (relation_ == 1) {
    Show(alias_box_, true);
    const std::wstring alias = users->GetFriendAlias(accid);
    // Text the user is still typing must not be overwritten by a refresh, so the edit is left
    // alone while it has the focus.
    if (alias_edit_ && !alias_edit_->IsFocused()) alias_edit_->SetText(alias);
    // The separate nickname line appears only when an alias is set; without one it is hidden.
    if (!alias.empty()) {
      SetLabel(nickname_, LangFill(L"STRID_PROFILE_NICKNAME_LINE", {users->GetUserName(accid, false)}));
      Show(nickname_, true);
    } else {
      Show(nickname_, false);
    }
  } else {
    Show(nickname_, false);
    Show(alias_box_, false);
  }
}

// Writes only the fields that the card carries. A field that is absent leaves its label as it was
// and does not blank it.
void ProfileForm::RefreshCardLabels() {
  RefreshNames();
  const std::string accid = card_.GetAccId();
  if (head_image_) head_image_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(accid));
  if (card_.ExistValue(vel::kUserNameCardKeyGender) && sex_icon_) {
    const int gender = card_.GetGender();
    // Gender 1 shows the icon unselected and gender 2 selected; other values hide it.
    // FillEditFields reads the gender back from this icon, so the two must agree.
    if (gender == 1 || gender == 2) {
      Select(sex_icon_, gender == 2);
      sex_icon_->SetVisible(true);
    } else {
      sex_icon_->SetVisible(false);
    }
  }
  SetLabel(userid_, LangFill(L"STRID_PROFILE_ACCOUNT", {vbase::UTF8ToUTF16(accid)}));
  if (card_.ExistValue(vel::kUserNameCardKeyBirthday)) SetLabel(birthday_, vbase::UTF8ToUTF16(card_.GetBirth()));
  if (card_.ExistValue(vel::kUserNameCardKeyMobile)) SetLabel(phone_, vbase::UTF8ToUTF16(card_.GetMobile()));
  if (card_.ExistValue(vel::kUserNameCardKeyEmail)) SetLabel(email_, vbase::UTF8ToUTF16(card_.GetEmail()));
  if (card_.ExistValue(vel::kUserNameCardKeySignature))
    SetLabel(signature_, vbase::UTF8ToUTF16(card_.GetSignature()));
}

void ProfileForm::RevertSwitch(ui::CheckBox* check, bool selected_before) {
  Select(check, selected_before);
  Toast::ShowToast(LangText(L"STRID_PROFILE_SWITCH_FAILED"), GetHWND());
}

// Turning notifications on means unmuting, hence the negation. Example: the user switches it off,
// selected is false, SetMute gets true, and on failure the switch goes back to !false, which is
// on.
bool ProfileForm::OnNotifySwitch(bool selected) {
  MuteBlackService::GetInstance()->SetMute(
      card_.GetAccId(), !selected, ToWeakCallback([this, selected](vel::VELResCode code, const std::string&, bool) {
        if (code != vel::kVELResSuccess) RevertSwitch(notify_switch_, !selected);
      }));
  return true;
}

// Handles only the black list. The notification switch follows in OnBlackChange, once the list has
// really changed, so a refused request leaves it untouched.
bool ProfileForm::OnBlackSwitch(bool selected) {
  MuteBlackService::GetInstance()->SetBlack(
      card_.GetAccId(), selected, ToWeakCallback([this, selected](vel::VELResCode code, const std::string&, bool) {
        if (code != vel::kVELResSuccess) RevertSwitch(black_switch_, !selected);
      }));
  return true;
}

// Here selected means muted, without the negation used by OnNotifySwitch.
bool ProfileForm::OnMuteSwitch(bool selected) {
  auto on_result = ToWeakCallback([this, selected](const vel::TeamEvent& event) {
    if (event.res_code != vel::kVELResSuccess) RevertSwitch(mute_switch_, !selected);
  });
  const bool started = vel::Team::MuteMemberAsync(tid_, card_.GetAccId(), selected,
                                                  [on_result](const vel::TeamEvent& event) {
                                                    // The shared team handler is called outside the weak
                                                    // callback, so it gets the event even when this
                                                    // window has closed; only the part that touches the
                                                    // switch depends on the window.
                                                    OnTeamEventCallback(event);
                                                    on_result(event);
                                                  });
  // A request that did not start is treated as failed at once, without waiting for an answer.
  if (!started) RevertSwitch(mute_switch_, !selected);
  return true;
}

bool ProfileForm::OnMultiPushSwitch(bool selected) {
  vel::Client::SetMultiportPushConfig(selected,
                                      ToWeakCallback([this, selected](vel::VELResCode code, bool switch_on) {
                                        // A success takes the same path as the query in
                                        // LoadNameCard and passes on the state reported by the
                                        // answer, not the one requested.
                                        if (code == vel::kVELResSuccess)
                                          OnMultiportPushConfigResult(code, switch_on);
                                        else
                                          RevertSwitch(multi_push_switch_, !selected);
                                      }));
  return true;
}

// Brings an existing chat to the front and opens a new one only when there is none, so a second
// click does not ask for a second chat.
bool ProfileForm::OnStartChat() {
  const std::string accid = card_.GetAccId();
  if (accid.empty()) return true;
  SessionManager* sessions = SessionManager::GetInstance();
  if (SessionBox* box = sessions->FindSessionBox(accid)) {
    if (SessionForm* form = box->session_form()) form->ActiveSessionBox(accid);
    return true;
  }
  sessions->OpenSessionBox(0, false, accid);
  return true;
}

// Asks first. The request is sent only from the message box's answer, and both callbacks are weak
// because the card may be closed while either is pending.
bool ProfileForm::OnDeleteFriend() {
  ShowMsgBox(GetHWND(), LangText(L"STRID_PROFILE_DELETE_FRIEND_TIP"), LangText(L"STRID_PROFILE_TIP"),
             LangText(L"STRID_PROFILE_OK"), LangText(L"STRID_PROFILE_CANCEL"), ToWeakCallback([this](MsgBoxRet ret) {
               if (ret != kMsgBoxYes) return;
               vel::Friend::Delete(card_.GetAccId(), ToWeakCallback([this](vel::VELResCode code) {
                                     OnFriendOperationResult(code);
                                   }));
             }));
  return true;
}

bool ProfileForm::OnAddFriend() {
  vel::Friend::Request(card_.GetAccId(), 1, "",
                       ToWeakCallback([this](vel::VELResCode code) { OnFriendOperationResult(code); }));
  return true;
}

// Shared by adding and deleting. Only success closes the card; after a failure it stays open.
void ProfileForm::OnFriendOperationResult(vel::VELResCode code) {
  if (code == vel::kVELResSuccess) Close(1);
}

// The one place where the alias is saved. It is attached only when alias_edit_ exists, so the
// pointer needs no check here.
bool ProfileForm::OnAliasKillFocus() {
  alias_edit_->SetBorderSize(0);
  const std::string alias = alias_edit_->GetUTF8Text();
  // Without this test each click in and out of the edit would send an update. An emptied edit
  // differs from a stored alias and is sent like any other text.
  if (vbase::UTF8ToUTF16(alias) == UserService::GetInstance()->GetFriendAlias(card_.GetAccId())) return false;
  vel::FriendProfile profile(card_.GetAccId());
  profile.SetAlias(alias);
  vel::Friend::Update(profile, vel::Friend::FriendOptCallback());
  return true;
}

bool ProfileForm::OnHeadImageClicked() {
  const std::string accid = card_.GetAccId();
  // These callbacks do not use the form, so they capture nothing from it; the photo on the card is
  // redrawn by OnUserInfoChange when the new icon address arrives.
  HeadModifyForm::Open(L"", accid, ToWeakCallback([](const std::string& id, const std::string& url) {
                         UserService::GetInstance()->UpdateMyPhoto(url, [](vel::VELResCode code) {
                           if (code != vel::kVELResSuccess)
                             VLOG_ERR(L"updateUInfoHeaderCallback error code: {0}.") << int64_t(code);
                         });
                       }));
  return true;
}

// Merges partial updates into card_ and redraws just the head image and the names.
void ProfileForm::OnUserInfoChange(const std::list<vel::UserNameCard>& cards) {
  for (const vel::UserNameCard& card : cards) {
    if (card.GetAccId() != card_.GetAccId()) continue;
    card_.Update(card);
    // The test is made on the incoming card. card_ also holds fields from earlier updates and
    // could not tell what has changed now.
    if (card.ExistValue(vel::kUserNameCardKeyIconUrl) && head_image_)
      head_image_->SetBkImage(PhotoService::GetInstance()->GetUserPhoto(card_.GetAccId()));
    if (card.ExistValue(vel::kUserNameCardKeyName)) {
      RefreshNames();
      // The name came back, so the edit mode ends. On another account's card this call only keeps
      // the edits hidden and the labels shown.
      SwitchEditMode(false);
    }
  }
}

// Takes updates of the detail fields. It redraws all labels and leaves the edit mode, which is how
// a successful save ends.
void ProfileForm::OnUserDetailChange(const std::list<vel::UserNameCard>& cards) {
  for (const vel::UserNameCard& card : cards) {
    if (card.GetAccId() != card_.GetAccId()) continue;
    card_.Update(card);
    RefreshCardLabels();
    SwitchEditMode(false);
  }
}

void ProfileForm::OnPhotoReady(PhotoType type, const std::string& id, const std::wstring& path) {
  if (type == kPhotoTypeUser && id == card_.GetAccId() && head_image_) head_image_->SetBkImage(path);
}

// Keeps relation_, the button page and the names in step with the friend list. The own card is
// left out so that its -1 is never overwritten; other change types keep the relation but still
// refresh the names.
void ProfileForm::OnFriendListChange(FriendChangeType type, const std::string& accid) {
  if (accid != card_.GetAccId() || relation_ == -1) return;
  if (type == kChangeTypeAdd) relation_ = 1;
  if (type == kChangeTypeDelete) relation_ = 0;
  if (add_or_del_) add_or_del_->SelectItem(relation_ == 1 ? 0 : 1);
  RefreshNames();
}

void ProfileForm::OnMuteChange(const std::string& accid, bool mute) {
  if (accid == card_.GetAccId()) Select(notify_switch_, !mute);
}

// Follows the black list wherever the change was made, and locks the notification switch exactly
// as RefreshRelationSwitches does.
void ProfileForm::OnBlackChange(const std::string& accid, bool black) {
  if (accid != card_.GetAccId()) return;
  Select(black_switch_, black);
  if (notify_switch_) notify_switch_->SetEnabled(!black);
}

}  // namespace vel_comp
