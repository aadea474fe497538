// The class's audio/video room: joining it and the retries, its callbacks
// (connect, members, volumes), the own microphone and camera, the refresh
// of the pictures and which speaker each small picture shows.
#include "gui/chatroom/chatroom_form.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "gui/chatroom/link_loss.h"
#include "gui/video/bitmap_control.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"

namespace vel_chatroom {

namespace {

// The classroom's bit in the video manager's per-device user masks.
const uint32_t kDeviceUser = 8;
// How often pictures are checked for frames that stopped coming (they
// refresh as frames arrive).
const int kTimeoutCheckMs = 250;
// Frames gathered into one refresh: under half a frame time of a 15 fps
// camera, so each picture still takes every frame.
const int kFrameBatchMs = 25;
const int kRejoinAfterRefusalSeconds = 2;
const int kRejoinAfterLossSeconds = 5;

// The pictures whose new frames wait for the next refresh.
struct FrameBatch {
  std::mutex mutex;
  std::set<std::string> waiting;  // accounts; empty for the local frame
  bool posted = false;            // a delayed refresh is on its way
};

ui::BitmapControl* Picture(ui::Control* control) { return dynamic_cast<ui::BitmapControl*>(control); }

void StartDevice(int type) {
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  int index = 0;
  std::string path;
  manager->GetDefaultDevicePath(type, &index, &path);
  manager->StartDevice(type, path, kDeviceUser);
}

}  // namespace

void ChatroomForm::OnLinkChange(const Json::Value& notice) {
  if (!notice.isObject() || !notice["link"].isBool() || !notice["link"].asBool() || !meeting_inited_ ||
      closing_)
    return;
  VLOG_APP(L"link back: rejoin vchat and board");
  // The service forgot this client's audio/video and board memberships
  // with the old link; both start again from scratch (the room after a call
  // that started meanwhile).
  vel_comp::VideoManager::GetInstance()->EndRoomChatAfterRelink(GetVChatRoomName());
  vchat_room_wait_.Restart();  // a new wait, should the room not be there yet
  StartVChat();
  if (board_joined_)
    HangupBoard();
  StartBoard();
}

void ChatroomForm::StartVChat() {
  VLOG_APP(L"start vchat");
  // This join replaces any that was waiting to be tried again.
  vchat_retry_flag_.Cancel();
  vchat_link_rejoin_pending_ = false;
  vchat_connected_ = false;
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  // A one-to-one call, ringing or under way, holds the SDK's only session: a
  // join now, answered that the room is not there yet, would end the call.
  // The class joins after it.
  if (manager->CallHoldsTheSession()) {
    VLOG_APP(L"vchat joins after the call");
    vbase::ThreadManager::PostDelayedTask(kThreadUI, vchat_retry_flag_.ToWeakCallback([this] { StartVChat(); }),
                                          vbase::TimeDelta::FromSeconds(kRejoinAfterRefusalSeconds));
    return;
  }
  manager->SetRoomCallbacks(
      ToWeakCallback([this](int code) { OnVChatConnect(code); }),
      ToWeakCallback([this](const std::string& account, bool joined) {
        OnVChatMemberChange(account, joined);
      }),
      ToWeakCallback([this](int own, const std::map<std::string, int>& volumes) {
        OnVChatVolume(own, volumes);
      }));
  const bool accepted = manager->JoinRoom(
      std::to_string(room_id_), "", GetVChatRoomName(),
      ToWeakCallback([this](int code, int64_t channel_id, const std::string&) {
        OnJoinVChatRoom(code, channel_id);
      }));
  if (accepted)
    vchat_room_wait_.JoinSent();
  if (!accepted) {
    VLOG_ERR(L"vchat exist!");
    manager->SetRoomCallbacks(nullptr, nullptr, nullptr);
    // A one-to-one call holds the SDK's session: it goes on, and the class
    // joins after it. Anything else in the way is ended first.
    if (!manager->HasVideoChatForm())
      manager->EndChat(GetVChatRoomName());
    vbase::ThreadManager::PostDelayedTask(kThreadUI, vchat_retry_flag_.ToWeakCallback([this] { StartVChat(); }),
                                          vbase::TimeDelta::FromSeconds(kRejoinAfterRefusalSeconds));
    return;
  }
  SetMainVideo(false);
  vel::VChat::SetViewerMode(!is_speaker_);
  if (is_creator_) {
    SetLocalDevices(true, true);
    // The teacher draws from the start: its board tools show at once.
    board_enabled_ = true;
    UpdateBoardTools();
  }
  StartDevice(vel::kVELDeviceTypeAudioOutChat);
}

void ChatroomForm::OnJoinVChatRoom(int code, int64_t channel_id) {
  VLOG_APP(L"join vchat channel cb {0}, {1}") << code << channel_id;
  int delay_ms = 0;
  const VChatRoomWait::Next next = vchat_room_wait_.Answered(code, &delay_ms);
  if (code == 200) {
    vchat_channel_id_ = channel_id;
    return;
  }
  vel_comp::VideoManager::GetInstance()->EndChat(GetVChatRoomName());
  if (closing_)
    return;
  if (vchat_room_wait_.waiting()) {
    // Each student's lobby makes the room before its classroom opens, so a
    // teacher before every student (or a relink racing the room) finds none
    // yet: the class joins again without a question. Between the tries the
    // SDK's session stays free for one-to-one calls.
    VLOG_APP(L"vchat waits for the room");
  }
  switch (next) {
    case VChatRoomWait::Next::kJoinNow:
      VLOG_APP(L"a member entered during the join: join vchat");
      StartVChat();
      return;
    case VChatRoomWait::Next::kJoinLater:
      VLOG_APP(L"vchat joins again in {0} ms") << delay_ms;
      vbase::ThreadManager::PostDelayedTask(kThreadUI, vchat_retry_flag_.ToWeakCallback([this] {
                                              if (vchat_room_wait_.waiting() && !closing_)
                                                StartVChat();
                                            }),
                                            vbase::TimeDelta::FromMilliseconds(delay_ms));
      return;
    case VChatRoomWait::Next::kGiveUp:
      VLOG_APP(L"the vchat room joined before is gone");
      ShowMsgBox(nullptr, L"音视频通话失效！", L"提示", L"确定", L"取消", MsgBoxCallback());
      return;
    case VChatRoomWait::Next::kWaitQuietly:
      // Nobody has come yet: nothing failed, and the first member's entry
      // joins.
      VLOG_APP(L"vchat waits for the first member");
      return;
    case VChatRoomWait::Next::kNothing:
      break;
  }
  if (SettleJoinFailedByTheLink(code, "vchat", &vchat_retry_flag_, &vchat_link_rejoin_pending_,
                                kRejoinAfterLossSeconds * 1000, [this] { StartVChat(); }))
    return;
  ShowMsgBox(nullptr, L"加入多人音视频通话失败，是否尝试重连？", L"提示", L"确定", L"取消",
             vbase::BindWeakMember(&ChatroomForm::OnRetryVChatAnswer, this, std::placeholders::_1));
}

bool ChatroomForm::SettleJoinFailedByTheLink(int code, const std::string& what, vbase::SupportWeakCallback* owner,
                                             bool* pending, int delay_ms, const std::function<void()>& join) {
  switch (StepAfterFailedJoin(code, LoginSession::GetInstance()->IsLinked())) {
    case AfterFailedJoin::kWaitForLink:
      VLOG_APP(L"{0} join waits for the link") << what;
      return true;
    case AfterFailedJoin::kJoinLater:
      VLOG_APP(L"{0} join failed by the link: join again in {1} ms") << what << delay_ms;
      *pending = true;
      vbase::ThreadManager::PostDelayedTask(kThreadUI, owner->ToWeakCallback([this, pending, join] {
                                              *pending = false;
                                              // Gone meanwhile: its return joins.
                                              if (LoginSession::GetInstance()->IsLinked() && !closing_)
                                                join();
                                            }),
                                            vbase::TimeDelta::FromMilliseconds(delay_ms));
      return true;
    case AfterFailedJoin::kAsk:
      break;
  }
  return false;
}

void ChatroomForm::OnMemberEnteredForVChat() {
  if (closing_ || vchat_room_wait_.MemberEntered() != VChatRoomWait::Next::kJoinNow)
    return;
  VLOG_APP(L"a member entered: join vchat");
  StartVChat();
}

void ChatroomForm::OnRetryVChatAnswer(MsgBoxRet result) {
  if (result != kMsgBoxYes)
    return;
  VLOG_APP(L"msgbox start vchat");
  StartVChat();
}

void ChatroomForm::OnVChatConnect(int code) {
  VLOG_APP(L"connect vchat res :{0}") << code;
  StopVideoRefresh();
  vchat_connected_ = code == 200;
  if (code == 200) {
    if (ui::BitmapControl* first = Picture(video_screens_[0]))
      first->account = creator_id_;
    // A stored frame brings a refresh of the pictures a moment later, and
    // the frames of the other pictures that arrive meanwhile go with it:
    // one paint for several pictures. A second frame of a picture still
    // waiting brings the refresh at once, so that each frame is painted.
    auto refresh = std::make_shared<std::function<void()>>(
        video_refresh_flag_.ToWeakCallback([this] { RefreshVideoScreens(); }));
    auto batch = std::make_shared<FrameBatch>();
    auto run = [refresh, batch] {
      {
        std::lock_guard<std::mutex> lock(batch->mutex);
        batch->waiting.clear();
        batch->posted = false;
      }
      (*refresh)();
    };
    video_frame_listener_ = vel_comp::VideoManager::GetInstance()->frame_store()->AddFrameListener(
        [batch, run](const std::string& account) {
          bool now = false, later = false;
          {
            std::lock_guard<std::mutex> lock(batch->mutex);
            now = !batch->waiting.insert(account).second;
            later = !now && !batch->posted;
            batch->posted = batch->posted || later;
          }
          if (now)
            vbase::ThreadManager::PostTask(kThreadUI, run);
          else if (later)
            vbase::ThreadManager::PostDelayedTask(kThreadUI, run,
                                                  vbase::TimeDelta::FromMilliseconds(kFrameBatchMs));
        });
    // A slow repeating check blanks a picture whose frames stopped.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, tick] {
      RefreshVideoScreens();
      vbase::ThreadManager::PostDelayedTask(kThreadUI, video_refresh_flag_.ToWeakCallback(*tick),
                                            vbase::TimeDelta::FromMilliseconds(kTimeoutCheckMs));
    };
    vbase::ThreadManager::PostDelayedTask(kThreadUI, video_refresh_flag_.ToWeakCallback(*tick),
                                          vbase::TimeDelta::FromMilliseconds(kTimeoutCheckMs));
    return;
  }
  EndLocalDevices();
  vel_comp::VideoManager::GetInstance()->EndChat(GetVChatRoomName());
  if (code != kCodeSignedOut && !closing_) {
    vbase::ThreadManager::PostDelayedTask(kThreadUI, vchat_retry_flag_.ToWeakCallback([this] { StartVChat(); }),
                                          vbase::TimeDelta::FromSeconds(kRejoinAfterLossSeconds));
  }
}

void ChatroomForm::OnVChatMemberChange(const std::string& account, bool joined) {
  if (account == creator_id_ || !joined || IsSpeaker(account))
    return;
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  manager->SetMemberInBlacklist(account, true, true, nullptr);
  manager->SetMemberInBlacklist(account, true, false, nullptr);
}

void ChatroomForm::OnVChatVolume(int own_volume, const std::map<std::string, int>& volumes) {
  std::map<std::string, int> fresh = volumes;
  for (auto& stored : member_volumes_) {
    // A silent member's bar fades over a few notices; a talking one keeps its peak.
    stored.second /= 4;
    auto it = fresh.find(stored.first);
    if (it != fresh.end()) {
      stored.second = std::max(stored.second, it->second);
      fresh.erase(it);
    }
  }
  for (const auto& entry : fresh)
    member_volumes_[entry.first] = entry.second;
  const std::string me = LoginSession::GetInstance()->GetAccount();
  member_volumes_[me] = own_volume;
  for (int i = 0; online_members_list_ && i < online_members_list_->GetCount(); ++i) {
    ui::Control* row = online_members_list_->GetItemAt(i);
    const std::string account = row->GetUTF8DataID();
    if ((is_creator_ && account == me) || IsSpeaker(account))
      UpdateMemberTools(row);
  }
}

void ChatroomForm::SetLocalDevices(bool microphone, bool camera) {
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  if (microphone != microphone_on_) {
    microphone_on_ = microphone;
    if (microphone)
      StartDevice(vel::kVELDeviceTypeAudioIn);
    else
      manager->EndDevice(vel::kVELDeviceTypeAudioIn, kDeviceUser);
  }
  if (camera != camera_on_) {
    camera_on_ = camera;
    if (camera)
      StartDevice(vel::kVELDeviceTypeVideo);
    else
      manager->EndDevice(vel::kVELDeviceTypeVideo, kDeviceUser);
  }
  UpdateScreenAvTools();
}

void ChatroomForm::EndLocalDevices() {
  camera_on_ = false;
  microphone_on_ = false;
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  for (int type : {vel::kVELDeviceTypeAudioOutChat, vel::kVELDeviceTypeAudioIn,
                   vel::kVELDeviceTypeVideo}) {
    manager->EndDevice(type, kDeviceUser);
  }
  SetMainVideo(false);
}

void ChatroomForm::StopVideoRefresh() {
  video_refresh_flag_.Cancel();
  if (video_frame_listener_) {
    vel_comp::VideoManager::GetInstance()->frame_store()->RemoveFrameListener(video_frame_listener_);
    video_frame_listener_ = 0;
  }
}

void ChatroomForm::RefreshVideoScreens() {
  const bool main_page = main_show_tab_ && main_show_tab_->GetCurSel() == 1;
  LoginSession* session = LoginSession::GetInstance();
  for (int i = 0; i < 4; ++i) {
    ui::BitmapControl* picture = Picture(video_screens_[i]);
    if (!picture || !picture->IsVisible() || picture->account.empty())
      continue;
    bool refreshed = false;
    if (!(i == 0 && main_page))
      refreshed = picture->Refresh(this, session->IsCurrentAccount(picture->account), false);
    if (!refreshed && picture->IsRefreshTimeout() && picture->frame_width != 0) {
      picture->Blank();
      picture->frame_width = 0;
      picture->frame_height = 0;
      picture->Invalidate();
    }
  }
  ui::BitmapControl* main_picture = Picture(video_screen_main_);
  if (main_picture && main_picture->IsVisible()) {
    if (!is_creator_)
      main_picture->account = creator_id_;
    const bool refreshed = main_picture->Refresh(this, is_creator_, false);
    if (!refreshed && main_picture->IsRefreshTimeout() && main_picture->frame_width != 0) {
      main_picture->Blank();
      main_picture->frame_width = 0;
      main_picture->frame_height = 0;
      main_picture->Invalidate();
    }
  }
}

void ChatroomForm::UpdateSpeakerScreens() {
  if (creator_id_.empty())
    return;
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  std::vector<std::string> newcomers;
  for (const std::string& speaker : speakers_) {
    if (speaker == creator_id_)
      continue;
    bool shown = false;
    for (int i = 1; i < 4; ++i) {
      ui::BitmapControl* picture = Picture(video_screens_[i]);
      shown = shown || (picture && picture->account == speaker);
    }
    if (!shown)
      newcomers.push_back(speaker);
  }
  for (int i = 1; i < 4; ++i) {
    ui::BitmapControl* picture = Picture(video_screens_[i]);
    if (!picture)
      continue;
    const std::string account = picture->account;
    if (!account.empty() && IsSpeaker(account))
      continue;
    picture->account.clear();
    picture->Blank();
    picture->frame_width = 0;
    picture->frame_height = 0;
    if (!account.empty()) {
      // A speaker no longer: neither heard nor seen.
      manager->SetMemberInBlacklist(account, true, true, nullptr);
      manager->SetMemberInBlacklist(account, true, false, nullptr);
    }
    if (!newcomers.empty()) {
      picture->account = newcomers.front();
      newcomers.erase(newcomers.begin());
      manager->SetMemberInBlacklist(picture->account, false, true, nullptr);
      manager->SetMemberInBlacklist(picture->account, false, false, nullptr);
    }
    picture->Invalidate();
  }
  UpdateScreenAvTools();
}

void ChatroomForm::UpdateScreenAvTools() {
  const std::string me = LoginSession::GetInstance()->GetAccount();
  for (int i = 0; i < 4; ++i) {
    ui::BitmapControl* picture = Picture(video_screens_[i]);
    if (!picture)
      continue;
    const std::string account = i == 0 ? creator_id_ : picture->account;
    const bool own = !account.empty() && account == me;
    SetControlVisible(FindSubControl(picture, L"av_tool"), own);
    if (!own)
      continue;
    const bool may = is_creator_ || IsSpeaker(account);
    SetControlVisible(FindSubControl(picture, L"btn_video_y"), may && camera_on_);
    SetControlVisible(FindSubControl(picture, L"btn_video_n"), may && !camera_on_);
    SetControlVisible(FindSubControl(picture, L"btn_audio_y"), may && microphone_on_);
    SetControlVisible(FindSubControl(picture, L"btn_audio_n"), may && !microphone_on_);
  }
}

}  // namespace vel_chatroom
