// Who speaks: the list of speakers and of waiting requests, the tools on
// each member row, and the own speaking state (viewer mode, buttons).
#include "gui/chatroom/chatroom_form.h"

#include <algorithm>

#include "app/command_line.h"
#include "app/login/login_session.h"
#include "sdk/vchat.h"

namespace vel_chatroom {

namespace {

// Raw volume for one step; GetVolumeLevel divides by it.
const int kVolumeStep = 40;
const int kMaxVolumeLevel = 8;

bool Contains(const std::vector<std::string>& list, const std::string& account) {
  return std::find(list.begin(), list.end(), account) != list.end();
}

// Adds or removes |account|; true when the list changed.
bool AddOrRemove(std::vector<std::string>& list, bool add, const std::string& account) {
  auto it = std::find(list.begin(), list.end(), account);
  // Equal means the list is already as wanted: adding someone present or removing someone absent.
  // This keeps duplicates out and never erases the end iterator.
  if (add == (it != list.end()))
    return false;
  if (add)
    list.push_back(account);
  else
    list.erase(it);
  return true;
}

}  // namespace

bool ChatroomForm::IsSpeaker(const std::string& account) const { return Contains(speakers_, account); }

bool ChatroomForm::IsRequesting(const std::string& account) const {
  return Contains(speak_requests_, account);
}

// Mind the argument order: this overload also updates the own speaking state, while the one that
// takes |add| first leaves that to its caller.
void ChatroomForm::UpdateSpeakers(const std::string& account, bool add) {
  UpdateSpeakers(add, account, true);
  UpdateOwnSpeakState(false);
}

// Returns false and refreshes nothing when the list did not change, so callers can use the result
// to decide whether to tell others.
bool ChatroomForm::UpdateSpeakers(bool add, const std::string& account, bool refresh_row) {
  if (!AddOrRemove(speakers_, add, account))
    return false;
  if (refresh_row)
    RefreshMemberTools(account);
  UpdateSpeakerScreens();
  return true;
}

bool ChatroomForm::UpdateSpeakRequests(bool add, const std::string& account, bool refresh_row) {
  const bool changed = AddOrRemove(speak_requests_, add, account);
  // The mark is for the teacher, and only while the member page is hidden; on the open page the
  // row itself shows the request.
  if (changed && add && is_creator_ && new_request_ && online_members_list_ &&
      !online_members_list_->IsVisible()) {
    SetControlVisible(new_request_, true);
  }
  // Stands before the early return, so the mark goes out whenever no request waits, even if this
  // call removed nothing.
  if (!add && speak_requests_.empty())
    SetControlVisible(new_request_, false);
  if (!changed)
    return false;
  if (refresh_row && !RefreshMemberTools(account) && add)
    QueryMembers();  // the asking member gets a row
  return true;
}

// Replaces the whole list, so each row is updated: a member may have gained or lost speech without
// being named singly.
void ChatroomForm::SetSpeakers(const std::vector<std::string>& speakers) {
  speakers_ = speakers;
  for (int i = 0; online_members_list_ && i < online_members_list_->GetCount(); ++i)
    UpdateMemberTools(online_members_list_->GetItemAt(i));
  UpdateOwnSpeakState(false);
  UpdateSpeakerScreens();
}

void ChatroomForm::SetOwnSpeaker(bool add) {
  if (UpdateSpeakers(add, LoginSession::GetInstance()->GetAccount(), true))
    UpdateOwnSpeakState(false);
}

// Brings buttons, board, viewer mode and devices in line with the speaker list. |force| is for
// start-up, when a student's state is unchanged but must still be applied once.
void ChatroomForm::UpdateOwnSpeakState(bool force) {
  const bool speaker = IsSpeaker(LoginSession::GetInstance()->GetAccount());
  may_draw_ = speaker;
  if (!force && speaker == is_speaker_)
    return;
  // Taken before the field is overwritten. A forced call without a change therefore shows a
  // student no message about being stopped.
  const bool changed = speaker != is_speaker_;
  is_speaker_ = speaker;
  if (!is_creator_)
    ShowSpeakButtons(!speaker, false, speaker);
  // Can only take the board away. Becoming a speaker does not turn it on; OnSpeakModeChosen does.
  board_enabled_ = board_enabled_ && (is_creator_ || speaker);
  UpdateBoardTools();
  // A speaker sends and draws; everybody else only receives.
  vel::VChat::SetViewerMode(!speaker);
  if (speaker)
    return;
  // Losing speech turns both devices off. Gaining it turns none on here.
  SetLocalDevices(false, false);
  if (changed) {
    const bool english = GetCommandLineValue(kSwitchLanguage) == L"enus";
    ShowMsgBox(GetHWND(),
               english ? L"You have been stopped interaction by the teacher" : L"你已被老师取消发言",
               english ? L"Tips" : L"提示", english ? L"Ok" : L"确定", L"", MsgBoxCallback());
  }
}

bool ChatroomForm::RefreshMemberTools(const std::string& account) {
  ui::ListContainerElement* row = FindMemberRow(account);
  if (!row)
    return false;
  UpdateMemberTools(row);
  return true;
}

// Sets the marks from the viewer's position. For the teacher, a waiting student has btn_av_n and a
// speaking one btn_av_y; a student sees speeker_type on fellow speakers but not on the creator.
void ChatroomForm::UpdateMemberTools(ui::Control* row) {
  const std::string account = row ? row->GetUTF8DataID() : std::string();
  if (account.empty())
    return;
  const std::string me = LoginSession::GetInstance()->GetAccount();
  const int level = GetVolumeLevel(account);
  ui::Control* av_y = FindSubControl(row, L"btn_av_y");
  ui::Control* av_n = FindSubControl(row, L"btn_av_n");
  ui::Control* speaker_mark = FindSubControl(row, L"speeker_type");
  ui::Control* volume = FindSubControl(row, L"member_volume");
  bool speaks = false;
  bool show_y = false, show_n = false, show_mark = false;
  if (account == me) {
    speaks = is_creator_ || IsSpeaker(me);
    show_mark = speaks && !is_creator_;
  } else {
    speaks = IsSpeaker(account);
    show_y = speaks && is_creator_;
    show_n = is_creator_ && IsRequesting(account);
    show_mark = !is_creator_ && account != creator_id_ && speaks;
  }
  SetControlVisible(av_y, show_y);
  SetControlVisible(av_n, show_n);
  SetControlVisible(speaker_mark, show_mark);
  // Level 0 has no picture, so the volume hides for silence and for members who do not speak.
  const bool show_volume = speaks && level >= 1;
  SetControlVisible(volume, show_volume);
  if (show_volume && volume)
    volume->SetBkImage(L"volume_" + std::to_wstring(level) + L".png");
}

// Each doubling adds a level: 39 gives 0, 40 gives 1, and 200 gives 200 / 40 = 5, then 2, 1, 0, so
// level 3. An account without a reading has 0.
int ChatroomForm::GetVolumeLevel(const std::string& account) const {
  auto it = member_volumes_.find(account);
  if (it == member_volumes_.end())
    return 0;
  int value = it->second / kVolumeStep;
  int level = 0;
  while (value > 0 && level < kMaxVolumeLevel) {
    value /= 2;
    ++level;
  }
  return level;
}

void ChatroomForm::OnSpeakModeChosen(bool microphone, bool camera, bool board) {
  // The choice may come after the teacher has withdrawn speech, and must then not open the
  // devices.
  if (!IsSpeaker(LoginSession::GetInstance()->GetAccount()))
    return;
  SetLocalDevices(microphone, camera);
  board_enabled_ = board;
  UpdateBoardTools();
}

}  // namespace vel_chatroom
