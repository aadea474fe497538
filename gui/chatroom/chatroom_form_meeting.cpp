// The class in progress: the meeting's start-up and its local devices. The
// chat, members, commands and speakers have files of their own; the main
// video, the board and the documents replace the placeholders below as they
// arrive.
#include "gui/chatroom/chatroom_form.h"

#include <algorithm>

#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/speek_mode_form.h"
#include "gui/video/bitmap_control.h"
#include "module/service/user_service.h"
#include "ui/control/label.h"

namespace vel_chatroom {

void ChatroomForm::MeetingInit() {
  // A student follows the stored main-screen mode each time the room
  // information arrives, the first time and again after a reconnection.
  bool video = false;
  if (!is_creator_ && ParseMainScreenMode(room_info_.ext, &video))
    ApplyMainScreenMode(video);
  if (meeting_inited_) {
    VLOG_APP(L"Re MeetingInit");
    if (is_creator_) {
      SendSpeakerList(std::string());
      SendMainScreenMode(main_show_tab_ && main_show_tab_->GetCurSel() == 1);
    }
    return;
  }
  VLOG_APP(L"MeetingInit");
  meeting_inited_ = true;
  if (is_creator_) {
    // The teacher's main picture shows what the teacher shares (the screen,
    // a window or the camera), as the capture tool stores it.
    if (auto* main_picture = dynamic_cast<ui::BitmapControl*>(video_screen_main_))
      main_picture->frame_store = capture_frames_.get();
    SetControlVisible(video_screen_main_, capture_hwnd_ != nullptr);
    SetControlVisible(screen_select_, capture_hwnd_ != nullptr);
  }
  SetControlVisible(master_title_, is_creator_);
  SetControlVisible(member_title_, !is_creator_);
  // The own speaking state (and viewer mode) holds from the start: the
  // teacher speaks at once, students watch until granted.
  UpdateOwnSpeakState(true);
  UpdateSpeakerScreens();
  StartVChat();
  StartMeetingBoard();
  vbase::ThreadManager::PostDelayedTask(kThreadUI, ToWeakCallback([this] { AskSpeakerList(); }),
                                        vbase::TimeDelta::FromSeconds(is_creator_ ? 1 : 5));
}

void ChatroomForm::OnSpeakModeSelected(bool audio, bool video, bool board) {
  OnSpeakModeChosen(audio, video, board);
}

}  // namespace vel_chatroom
