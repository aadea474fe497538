/*
 * Shows a team's information, lets the user edit it, and keeps the window in step with changes
 * that arrive while it is open. team_info_ holds the last known state: the controls are filled
 * from it, incoming changes are merged into it, and saving sends only what differs from it. The
 * user's role and the team's rules decide which parts are enabled. Confirming checks the input,
 * sends the notification switch on its own and then the team update, whose answer closes the
 * window or lets the user try again. Temporary icon files are collected during editing and removed
 * on closing.
 */
#include "gui/team_info/team_info_form.h"

#include <ctime>

#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "gui/team_info/team_ui_util.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/team.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"
#include "ui/control/option.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX
const DWORD kTeamInfoStyle = 0x00CE0000;

// One editor shared by every form. As a static inside the function it is built on first use, so
// SetTeamIconEditor can be called at any point during startup.
TeamIconEditor& IconEditor() {
  static TeamIconEditor editor;
  return editor;
}

// The option of |names| that |value| selects; values outside select nothing.
void SelectOption(ui::Window* window, std::initializer_list<const wchar_t*> names, uint32_t value) {
  if (value >= names.size()) return;
  auto* option = dynamic_cast<ui::Option*>(window->FindControl(*(names.begin() + value)));
  if (option) option->Selected(true, false);
}

bool IsSelected(ui::Window* window, const wchar_t* name) {
  auto* option = dynamic_cast<ui::CheckBox*>(window->FindControl(name));
  return option && option->IsSelected();
}

// The rule that the selected option of a group stands for: the index of the
// first selected name, else |fallback|.
int32_t ReadRule(ui::Window* window, std::initializer_list<const wchar_t*> names, int32_t fallback) {
  int32_t index = 0;
  for (const wchar_t* name : names) {
    if (IsSelected(window, name)) return index;
    ++index;
  }
  return fallback;
}

void DeleteTempIconFile(const std::wstring& path) {
  // The path is noted before the editor runs, so an abandoned edit may have left no file to
  // delete.
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(path.c_str());
}

std::wstring KindWord(int team_type) {
  // Any type other than the discussion group gets the word for an advanced team.
  return LangText(team_type != kDiscussionGroup ? L"STRID_TEAM_KIND_ADVANCED" : L"STRID_TEAM_KIND_DISCUSSION");
}

}  // namespace

const wchar_t TeamInfoForm::kClassName[] = L"TeamInfoFormClassName";

void SetTeamIconEditor(const TeamIconEditor& editor) { IconEditor() = editor; }

TeamInfoForm* TeamInfoForm::ShowTeamInfoForm(const vel::TeamInfo& team_info) {
  const std::string tid = team_info.GetTeamID();
  // The team id is also the window id, so a team without one can't have a window. Callers must
  // expect null here.
  if (tid.empty()) return nullptr;
  const int type = static_cast<int>(team_info.GetType());
  const std::wstring caption = LangFill(L"STRID_TEAM_INFO_TITLE", {KindWord(type)});
  return ActivateOrOpen<TeamInfoForm>(
      vbase::UTF8ToUTF16(tid), [&] { return new TeamInfoForm(type, tid, team_info); }, caption.c_str(),
      kTeamInfoStyle);
}

TeamInfoForm::TeamInfoForm(int team_type, const std::string& tid, const vel::TeamInfo& team_info)
    : tid_(tid), team_type_(team_type) {
  team_info_.Update(team_info);
}

TeamInfoForm::~TeamInfoForm() {
  // Runs the function that each registration in InitWindow returned. A new registration must be
  // pushed to unregister_ too, or its observer would stay registered after the form is gone.
  for (const UnregisterCallback& unregister : unregister_) unregister();
}

LRESULT TeamInfoForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return WindowEx::HandleMessage(message, wparam, lparam);
}

// The same value as the id passed to ActivateOrOpen in ShowTeamInfoForm; the two must stay equal
// for an open window to be found again.
std::wstring TeamInfoForm::GetWindowId() const { return vbase::UTF8ToUTF16(tid_); }

void TeamInfoForm::InitWindow() {
  using namespace std::placeholders;
  TeamService* teams = TeamService::GetInstance();
  unregister_.push_back(teams->RegAddTeamMember(vbase::BindWeakMember(&TeamInfoForm::OnMemberAdded, this, _1, _2)));
  unregister_.push_back(
      teams->RegRemoveTeamMember(vbase::BindWeakMember(&TeamInfoForm::OnMemberRemoved, this, _1, _2)));
  unregister_.push_back(
      teams->RegChangeTeamMember(vbase::BindWeakMember(&TeamInfoForm::OnMemberCardChanged, this, _1, _2)));
  unregister_.push_back(
      teams->RegChangeTeamAdmin(vbase::BindWeakMember(&TeamInfoForm::OnAdminChanged, this, _1, _2, _3)));
  unregister_.push_back(teams->RegSetTeamOwner(vbase::BindWeakMember(&TeamInfoForm::OnOwnerChanged, this, _1, _2)));
  unregister_.push_back(UserService::GetInstance()->RegUserInfoChange(
      vbase::BindWeakMember(&TeamInfoForm::OnUserCardsChanged, this, _1)));
  unregister_.push_back(
      PhotoService::GetInstance()->RegPhotoReady(vbase::BindWeakMember(&TeamInfoForm::OnPhotoReady, this, _1, _2, _3)));
  unregister_.push_back(teams->RegRemoveTeam(vbase::BindWeakMember(&TeamInfoForm::OnTeamRemoved, this, _1)));
  // Changes saved by other members show here too.
  unregister_.push_back(
      teams->RegChangeTeamInfo(vbase::BindWeakMember(&TeamInfoForm::OnTeamInfoChanged, this, _1)));

  const std::wstring kind = KindWord(team_type_);
  SetTaskbarTitle(LangFill(L"STRID_TEAM_INFO_TITLE", {kind}));
  if (auto* title = dynamic_cast<ui::Label*>(FindControl(L"title")))
    title->SetText(LangFill(L"STRID_TEAM_INFO_TITLE", {kind}));
  if (auto* label = dynamic_cast<ui::Label*>(FindControl(L"team_id_label")))
    label->SetText(LangFill(L"STRID_TEAM_INFO_ID_LABEL", {kind}));
  if (auto* label = dynamic_cast<ui::Label*>(FindControl(L"team_name_label")))
    label->SetText(LangFill(L"STRID_TEAM_INFO_NAME_LABEL", {kind}));

  user_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"user_list"));
  confirm_ = FindControl(L"confirm");
  if (confirm_) confirm_->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&TeamInfoForm::OnConfirmClicked, this, _1));
  if (ui::Control* cancel = FindControl(L"cancel")) {
    cancel->AttachEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs*) {
                          Close(1);
                          return true;
                        }));
  }
  quit_ = dynamic_cast<ui::Button*>(FindControl(L"quit"));
  if (quit_) {
    quit_->SetText(LangFill(L"STRID_TEAM_INFO_QUIT", {kind}));
    quit_->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&TeamInfoForm::OnQuitClicked, this, _1));
  }
  dismiss_ = dynamic_cast<ui::Button*>(FindControl(L"dismiss"));
  if (dismiss_) dismiss_->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&TeamInfoForm::OnDismissClicked, this, _1));
  head_image_ = dynamic_cast<ui::Button*>(FindControl(L"head_image"));
  notify_switch_ = dynamic_cast<ui::CheckBox*>(FindControl(L"msg_mode_notify"));

  QueryTeamMembers();

  team_name_ = dynamic_cast<ui::RichEdit*>(FindControl(L"team_name"));
  team_intro_ = dynamic_cast<ui::RichEdit*>(FindControl(L"team_intro"));
  if (auto* id = dynamic_cast<ui::RichEdit*>(FindControl(L"team_id"))) id->SetUTF8Text(team_info_.GetTeamID());
  if (team_name_) team_name_->SetUTF8Text(team_info_.GetName());

  // Photo, introduction and rules are filled for an advanced team only. A discussion group has its
  // fields and icon panels hidden below, which leaves the name to edit.
  if (team_type_ == kAdvancedTeam) {
    if (head_image_) head_image_->SetBkImage(PhotoService::GetInstance()->GetTeamPhoto(tid_, true));
    if (team_intro_) team_intro_->SetUTF8Text(team_info_.GetIntro());
    SelectRuleOptions();
  }
  if (team_type_ != kDiscussionGroup) {
    if (head_image_)
      head_image_->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&TeamInfoForm::OnHeadImageClicked, this, _1));
  } else {
    SetFadeVisible(FindControl(L"team_info_fields"), false);
    SetFadeVisible(FindControl(L"team_info_icon"), false);
  }
}

// The position of a name in its list is the rule's value: join mode 1 selects "join_mode_verify".
// CollectChanges reads the options back with the same lists, so an order changed here must change
// there as well.
void TeamInfoForm::SelectRuleOptions() {
  SelectOption(this, {L"join_mode_any", L"join_mode_verify", L"join_mode_nobody"}, team_info_.GetJoinMode());
  SelectOption(this, {L"be_invite_mode_agree", L"be_invite_mode_no_need_agree"}, team_info_.GetBeInviteMode());
  SelectOption(this, {L"invite_mode_manager", L"invite_mode_any"}, team_info_.GetInviteMode());
  SelectOption(this, {L"up_tinfo_mode_manager", L"up_tinfo_mode_any"}, team_info_.GetUpdateInfoMode());
  SelectOption(this, {L"up_custom_mode_manager", L"up_custom_mode_any"}, team_info_.GetUpdateCustomMode());
}

// Works from my_member_ and team_info_, so it has to run again after either changes, as
// OnTeamInfoChanged does.
void TeamInfoForm::ApplyMyRole() {
  const uint32_t own_type = my_member_.GetType();
  const bool privileged = own_type == kTeamOwner || own_type == kTeamManager;
  SetEnabled(FindControl(L"team_owner_section"), privileged);
  if (team_info_.GetType() == kAdvancedTeam) {
    // Invite mode 1 opens inviting to ordinary members; with any other value only the owner and
    // managers get the button.
    SetEnabled(invite_button_, team_info_.GetInviteMode() == 1 || privileged);
    if (team_info_.GetUpdateInfoMode() == 1) {
      SetEnabled(FindControl(L"team_info_icon"), true);
      SetEnabled(FindControl(L"team_name_panel"), true);
      SetEnabled(FindControl(L"team_info_panel"), true);
    }
  }
  // Owners and managers edit the information whatever the rule says.
  if (privileged) {
    SetEnabled(FindControl(L"team_info_icon"), true);
    SetEnabled(FindControl(L"team_name_panel"), true);
    SetEnabled(FindControl(L"team_info_panel"), true);
  }
  // In a discussion group every member may rename the group, whatever their role.
  if (team_info_.GetType() == kDiscussionGroup) SetEnabled(FindControl(L"team_name_panel"), true);
  // Dismiss and quit are never shown together. The owner of an advanced team gets dismiss;
  // everybody else, including the owner of a discussion group, gets quit.
  const bool owner_of_team = team_type_ != kDiscussionGroup && own_type == kTeamOwner;
  SetFadeVisible(dismiss_, owner_of_team);
  SetFadeVisible(quit_, !owner_of_team);
}

// The same conditions under which ApplyMyRole enables the information panels, so the two have to
// be changed together.
bool TeamInfoForm::MayEditInformation() const {
  if (team_info_.GetType() != kAdvancedTeam) return true;
  const uint32_t own_type = my_member_.GetType();
  return own_type == kTeamOwner || own_type == kTeamManager || team_info_.GetUpdateInfoMode() == 1;
}

// The update carries the team id, the type and the fields that differ from team_info_. If only the
// name was edited, neither introduction nor rules are in it, so a change another member made to
// those meanwhile isn't overwritten.
vel::TeamInfo TeamInfoForm::CollectChanges(bool* changed) const {
  *changed = false;
  vel::TeamInfo update;
  update.SetTeamID(tid_);
  std::string name = team_name_ ? team_name_->GetUTF8Text() : std::string();
  // Trimmed before comparing, so "Alpha " against a stored "Alpha" is no change. The introduction
  // is compared as typed, where a trailing space does count.
  vbase::StringTrim(name);
  if (name != team_info_.GetName()) {
    update.SetName(name);
    *changed = true;
  }
  if (team_type_ != kAdvancedTeam) {
    update.SetType(vel::VELTeamType(kDiscussionGroup));
    return update;
  }
  update.SetType(vel::VELTeamType(kAdvancedTeam));
  const std::string intro = team_intro_ ? team_intro_->GetUTF8Text() : std::string();
  if (intro != team_info_.GetIntro()) {
    update.SetIntro(intro);
    *changed = true;
  }
  // An empty address means no picture was chosen in this window, so the present icon is left
  // alone.
  if (!new_icon_url_.empty() && new_icon_url_ != team_info_.GetIcon()) {
    update.SetIcon(new_icon_url_);
    *changed = true;
  }
  // ReadRule takes a non-const window for its FindControl calls; it only reads the options, so
  // this method still changes nothing.
  ui::Window* window = const_cast<TeamInfoForm*>(this);
  // With no option selected, the last argument stands in and is compared like a real choice: 1 for
  // joining, 0 for the other four rules.
  const int32_t join = ReadRule(window, {L"join_mode_any", L"join_mode_verify", L"join_mode_nobody"}, 1);
  const int32_t be_invite = ReadRule(window, {L"be_invite_mode_agree", L"be_invite_mode_no_need_agree"}, 0);
  const int32_t invite = ReadRule(window, {L"invite_mode_manager", L"invite_mode_any"}, 0);
  const int32_t info = ReadRule(window, {L"up_tinfo_mode_manager", L"up_tinfo_mode_any"}, 0);
  const int32_t custom = ReadRule(window, {L"up_custom_mode_manager", L"up_custom_mode_any"}, 0);
  // The rule is a list index or a fallback of 0 or 1, never negative, so the cast to unsigned
  // keeps its value.
  const auto differs = [](int32_t rule, uint32_t current) { return static_cast<uint32_t>(rule) != current; };
  // The comma joins setter and flag into one statement, so both depend on the condition.
  if (differs(join, team_info_.GetJoinMode())) update.SetJoinMode(join), *changed = true;
  if (differs(be_invite, team_info_.GetBeInviteMode())) update.SetBeInviteMode(be_invite), *changed = true;
  if (differs(invite, team_info_.GetInviteMode())) update.SetInviteMode(invite), *changed = true;
  if (differs(info, team_info_.GetUpdateInfoMode())) update.SetUpdateInfoMode(info), *changed = true;
  if (differs(custom, team_info_.GetUpdateCustomMode())) update.SetUpdateCustomMode(custom), *changed = true;
  return update;
}

bool TeamInfoForm::OnConfirmClicked(ui::EventArgs* event) {
  std::string name = team_name_ ? team_name_->GetUTF8Text() : std::string();
  vbase::StringTrim(name);
  // Both checks come before anything is sent, so a refused confirmation leaves the notification
  // switch unsent too. A name of only spaces is wiped from the field.
  if (name.empty()) {
    ShowTip(GetHWND(), LangText(L"STRID_TEAM_INFO_NAME_EMPTY"));
    if (team_name_) team_name_->SetText(L"");
    return true;
  }
  // A discussion group needs at least two entries in its list; a missing list counts as too few.
  if (team_type_ == kDiscussionGroup && (!user_list_ || user_list_->GetCount() < 2)) {
    ShowTip(GetHWND(), LangText(L"STRID_TEAM_INFO_INVITE_FRIENDS"));
    return true;
  }
  // The switch belongs to the user's own membership and not to the team, so it has its own request
  // and goes out even when the form then closes without a team update.
  SendNotifySwitch();
  bool changed = false;
  const vel::TeamInfo update = CollectChanges(&changed);
  // A member who may not edit the information would only be refused.
  if (!MayEditInformation() && !changed) {
    Close(1);
    return true;
  }
  // Keeps a second click from sending the update twice while the answer is pending. OnSaveResult
  // enables the button again on failure.
  SetEnabled(confirm_, false);
  // Only the part that touches the window is wrapped as a weak callback. OnTeamEventCallback is
  // called outside it, so the event is still passed on if the user closes the form before the
  // answer comes.
  auto on_result = ToWeakCallback([this](const vel::TeamEvent& result) { OnSaveResult(result); });
  vel::Team::UpdateTeamInfoAsync(tid_, update, [on_result](const vel::TeamEvent& result) {
    OnTeamEventCallback(result);
    on_result(result);
  });
  return true;
}

void TeamInfoForm::OnSaveResult(const vel::TeamEvent& event) {
  if (event.res_code == vel::kVELResSuccess) {
    Close(1);
    return;
  }
  // The window stays open with the user's input, ready for another attempt.
  VLOG_WAR(L"team info not saved: tid={0} code={1}") << tid_ << static_cast<int64_t>(event.res_code);
  SetEnabled(confirm_, true);
  ShowTip(GetHWND(), LangText(L"STRID_TEAM_INFO_SAVE_FAILED"));
}

void TeamInfoForm::SendNotifySwitch() {
  if (!notify_switch_ || !notify_switch_->IsEnabled()) return;
  const std::string me = LoginSession::GetInstance()->GetAccount();
  auto mine = members_.find(me);
  // Without the user's own entry there are no bits to start from, so nothing is sent.
  if (mine == members_.end()) return;
  const uint64_t bits = mine->second.GetBits();
  // The bit means muted, the reverse of the switch: a clear bit matches a selected switch. If they
  // already agree, no request is needed.
  const bool notify_now = (bits & kMuteNotifyBit) == 0;
  if (notify_switch_->IsSelected() == notify_now) return;
  vel::TeamMemberProperty property(tid_, me, static_cast<int32_t>(mine->second.GetType()));
  // Changes this one bit and carries the others over. With bits at 0 and the switch turned off,
  // the value sent is kMuteNotifyBit alone; turning it on again gives 0.
  property.SetBits(notify_now ? (bits | kMuteNotifyBit) : (bits & ~kMuteNotifyBit));
  vel::Team::UpdateMyPropertyAsync(property, &OnTeamEventCallback);
}

bool TeamInfoForm::OnQuitClicked(ui::EventArgs* event) {
  // Leaving happens only from the confirmation's callback, and the window then closes without
  // waiting for the answer.
  AskToConfirm(GetHWND(), LangFill(L"STRID_TEAM_INFO_QUIT_CONFIRM", {KindWord(team_type_)}), this, [this]() {
    vel::Team::LeaveAsync(tid_, &OnTeamEventCallback);
    Close(1);
  });
  return true;
}

bool TeamInfoForm::OnDismissClicked(ui::EventArgs* event) {
  // Works like quitting, but ends the team for everybody; ApplyMyRole shows the button only to the
  // owner of an advanced team.
  AskToConfirm(GetHWND(), LangText(L"STRID_TEAM_INFO_DISMISS_CONFIRM"), this, [this]() {
    vel::Team::DismissAsync(tid_, &OnTeamEventCallback);
    Close(1);
  });
  return true;
}

bool TeamInfoForm::OnHeadImageClicked(ui::EventArgs* event) {
  // A fresh name for each edit: the window's picture cache knows the last
  // file by its path. Every one of them goes when the window closes.
  static int edits = 0;
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  wchar_t name[80] = {};
  // The numbers aren't padded, so 11 January and 1 November both contribute "111"; the counter at
  // the end keeps names within one run apart. With a four-digit year the longest name is 15 + 14 +
  // 1 + 10 = 40 characters, well within the buffer.
  swprintf(name, 80, L"temp_head_icon_%d%d%d%d%d%d_%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond, ++edits);
  // The extension tells the upload what the picture is.
  const std::wstring path = PhotoService::GetInstance()->GetPhotoDir(kPhotoTypeTeam) + name + L".png";
  // Noted before the editor starts, so the file is removed on closing even if the edit is never
  // finished.
  temp_icon_paths_.push_back(path);
  if (WindowEx* editor = WindowsManager::GetInstance()->GetWindow(L"HeadModifyForm", L"HeadModifyForm")) {
    editor->ActiveWindow();
  }
  // Without an editor set, the click has no further effect. The path is captured by value, so each
  // edit reports the file it was given and not that of a later click.
  if (IconEditor())
    IconEditor()(path, tid_, ToWeakCallback([this, path](const std::string& url) { OnTeamIconChosen(url, path); }));
  return true;
}

void TeamInfoForm::OnTeamIconChosen(const std::string& url, const std::wstring& path) {
  // Nothing is sent yet: CollectChanges picks the address up on confirming, so closing without
  // that leaves the team's icon unchanged. The preview comes from the local file.
  new_icon_url_ = url;
  if (head_image_) head_image_->SetBkImage(path);
}

LRESULT TeamInfoForm::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (!temp_icon_paths_.empty()) {
    const std::vector<std::wstring> paths = std::move(temp_icon_paths_);
    // A moved-from vector is valid but its content is unspecified; clearing it makes sure a second
    // close message finds nothing to post.
    temp_icon_paths_.clear();
    // The files are deleted on another thread to keep disk work off the window's thread. The task
    // owns its copy of the list because the form may be gone by the time it runs.
    vbase::ThreadManager::PostTask(kThreadGlobalMisc, [paths]() {
      for (const std::wstring& path : paths) DeleteTempIconFile(path);
    });
  }
  return WindowEx::OnClose(message, wparam, lparam, handled);
}

void TeamInfoForm::OnTeamInfoChanged(const vel::TeamInfo& team_info) {
  // The observer is told about other teams as well, so those are dropped first.
  if (team_info.GetTeamID() != tid_) return;
  // A field the user is editing keeps the user's text.
  if (team_name_ && team_info.Has("name") && team_name_->GetUTF8Text() == team_info_.GetName())
    team_name_->SetUTF8Text(team_info.GetName());
  // The field is replaced only while it still shows the last known text. With "Old" known and
  // "New" arriving, a field reading "Old" becomes "New", while one reading "Older" stays.
  if (team_intro_ && team_info.Has("intro") && team_intro_->GetUTF8Text() == team_info_.GetIntro())
    team_intro_->SetUTF8Text(team_info.GetIntro());
  // Must follow the comparisons above, which need the previous values. Merging first would make
  // untouched fields look edited, and they would keep the outdated text.
  team_info_.Update(team_info);
  if (team_type_ == kAdvancedTeam) SelectRuleOptions();
  // New invite and information rules can open parts of the form to an ordinary member, so the
  // enabled state is worked out again from the merged data.
  ApplyMyRole();
}

void TeamInfoForm::OnTeamRemoved(const std::string& tid) {
  // Windows of other teams receive this too and stay open.
  if (tid == tid_) Close(1);
}

}  // namespace vel_comp
