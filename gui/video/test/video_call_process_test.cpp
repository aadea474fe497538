// A one-to-one call between two client processes against the local service.
// This test program is the lesson's student with its real chat windows: its
// calls start from the call buttons of its chat with the teacher, and its
// call window is read on its UI thread. The lesson's teacher is the driven
// client in a process of its own, in its classroom: its calls start from
// the buttons of its chat with the student, its call window opens when the
// invitation arrives, is clicked like a user clicks it, and is read back
// through the agent and captures of its pictures. Both synthetic cameras
// are decoded on both sides to sender and frame number.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/session/test/session_test_support.h"
#include "gui/video/test/board_test_support.h"
#include "gui/video/test/call_test_support.h"
#include "gui/video/test/chat_buttons_support.h"
#include "gui/video/test/recorded_video.h"
#include "gui/video/video_form.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/test/media_test_support.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {
namespace {

using app_test::Pixels;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using call_test::CallLabelText;
using call_test::CallWindow;
using call_test::DecodeCallPicture;
using call_test::DecodeCapturedPicture;
using localcloud::testing::LessonOf;
using localcloud::testing::Service;
using localcloud::testing::TestLesson;
using session_test::kRemoteSession;

const RemoteWindow kRemoteCall{L"VideoForm", L"VideoForm"};
const RemoteWindow kRemoteMsgBox{L"MsgBox", L""};
const RemoteWindow kRemoteClassroom{L"ChatroomForm", L""};
const int kEndPageMs = 1500;      // both sides keep the end page this long
const int kEndPageToneMs = 2000;  // ... after a tone
const int kShortAnswerMs = 1500;  // an invitation left alone, when shortened
const int kBorder = 3;            // the small picture's border lies over its edge

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

uint32_t SenderOf(const std::string& account) { return localcloud::vchat_pattern::SenderId(account); }

class VideoCallProcessTest : public call_test::CallWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    lesson_ = LessonOf("hcall2");
    remote_account_ = lesson_.teacher;
    // This program signs in as the student, with the chat windows' handlers.
    me_ = session_test::SignInForChat(lesson_.student, lesson_.id);
    ASSERT_FALSE(me_.empty());
    HandCallsToBinding();
    app_test::RunOnUiThread([] { SetTimeouts(VideoForm::Timeouts()); });
  }
  void TearDown() override {
    media_test::CloseWindows(VideoChatWindow::kClassName);
    session_test::CloseSessionWindows();
    app_test::RunOnUiThread([] { VideoForm::SetTimeoutsForTesting(VideoForm::Timeouts()); });
    remote_.reset();  // ends the teacher's process
    SignOut();
    if (!me_.empty()) app_test::RemoveFolder(GetUserAppDataDir(me_));
  }

  // This side's time-outs with the end pages shortened.
  static void SetTimeouts(VideoForm::Timeouts timeouts) {
    timeouts.end_short = kEndPageMs;
    timeouts.end_long = kEndPageToneMs;
    VideoForm::SetTimeoutsForTesting(timeouts);
  }

  // The teacher's program in the lesson's classroom, ready for calls.
  bool LaunchTeacher(bool english) {
    copy_.reset(new app_test::ClientCopy());
    remote_.reset(new RemoteClient());
    if (!remote_->LaunchLesson(copy_.get(), remote_account_, "velmora01", lesson_.id, english)) return false;
    if (!RemoteClient::WaitUntil([&] { return remote_->HasWindow(kRemoteClassroom); })) return false;
    // Until a student opens the lesson its audio and video room does not
    // exist: once the classroom's join has found none, it waits for it, and
    // the teacher is free for calls.
    const std::wstring log = remote_->UserDataFolder(remote_account_) + L"log.txt";
    if (!RemoteClient::WaitUntil([&] {
          return app_test::ReadTextFile(log).find("vchat waits for the room") != std::string::npos;
        }))
      return false;
    return SetRemoteTimeouts(Json::Value(Json::objectValue)) && OpenChats();
  }
  // The teacher opens its chat with the student and greets; the student's
  // chat window opens with the message. Calls start from the buttons of
  // these two chats.
  bool OpenChats() { return chat_buttons::RemoteGreets(remote_.get(), me_, remote_account_, L"我们通个话吧"); }
  // The teacher's time-outs (milliseconds by name) with the end pages shortened.
  bool SetRemoteTimeouts(Json::Value timeouts) {
    timeouts["end_short"] = kEndPageMs;
    timeouts["end_long"] = kEndPageToneMs;
    return remote_->Action("call_timeouts", timeouts)["ok"].asBool();
  }

  // --- this side ---
  bool WaitEndReason(int reason) {
    return WaitUi([&] { return CallWindow() && CallWindow()->end_reason() == reason; });
  }
  bool WaitClosed() { return WaitUi([] { return CallWindow() == nullptr; }); }
  // This side calls with the video or the audio button of its chat with
  // the teacher.
  void Call(bool video) {
    remote_end_pages_before_ = RemoteEndPages().size();
    EXPECT_TRUE(chat_buttons::ClickChatButton(remote_account_, video ? L"btn_video" : L"btn_audio"));
  }
  // The sender whose strip a picture of this side shows (|mirrored| for
  // the own camera), or the last one read.
  uint32_t WaitForPicture(const wchar_t* picture, bool mirrored, uint32_t expected, uint32_t* counter = nullptr) {
    uint32_t sender = 0, frame = 0;
    const wchar_t* overlay = std::wstring(picture) == L"photo_screen" ? L"box_video_preview" : L"video_border";
    WaitUi([&] { return DecodeCallPicture(picture, overlay, mirrored, &sender, &frame) && sender == expected; });
    if (counter) *counter = frame;
    return sender;
  }

  // Both sides' call windows, for a wait that timed out.
  std::string CallsSeen() {
    std::string here = "no call window here";
    app_test::RunOnUiThread([&] {
      if (CallWindow()) {
        here = "here status " + std::to_string(CallWindow()->status()) + ", end reason " +
               std::to_string(CallWindow()->end_reason());
      }
    });
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    // What the teacher's log says of calls and of its classroom's room.
    std::vector<std::string> calls;
    std::istringstream log(app_test::ReadTextFile(remote_->UserDataFolder(remote_account_) + L"log.txt"));
    for (std::string line; std::getline(log, line);) {
      if (line.find("vchat") != std::string::npos || line.find("OnVChatEvent") != std::string::npos ||
          line.find("invitation") != std::string::npos || line.find("StartChat") != std::string::npos ||
          line.find("the call to") != std::string::npos || line.find("EnterEndCallPage") != std::string::npos)
        calls.push_back(line);
    }
    std::string told;
    for (size_t i = calls.size() > 20 ? calls.size() - 20 : 0; i < calls.size(); ++i) told += "\n  " + calls[i];
    return here + "; there " + Json::writeString(compact, RemoteState()) + "; the teacher's log:" + told;
  }

  // --- the teacher's side ---
  // The teacher calls with a button of its chat with the student.
  bool TeacherCalls(bool video) {
    remote_end_pages_before_ = RemoteEndPages().size();
    return remote_->Click(kRemoteSession, video ? L"btn_video" : L"btn_audio");
  }
  // The end pages the teacher's call windows showed (reason, tip), as its log
  // tells them: a busy machine can close the window before a look at it.
  std::vector<std::pair<int, std::string>> RemoteEndPages() {
    std::vector<std::pair<int, std::string>> pages;
    std::istringstream log(app_test::ReadTextFile(remote_->UserDataFolder(remote_account_) + L"log.txt"));
    const std::string mark = "EnterEndCallPage ";
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      const size_t colon = line.find(':', at + mark.size());
      std::string tip = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      while (!tip.empty() && (tip.back() == '\r' || tip.back() == ' ')) tip.pop_back();
      pages.emplace_back(std::atoi(line.c_str() + at + mark.size()), tip);
    }
    return pages;
  }
  Json::Value RemoteState() { return remote_->Action("call_state"); }
  bool WaitRemote(const std::function<bool(const Json::Value&)>& done) {
    return RemoteClient::WaitUntil([&] { return done(RemoteState()); });
  }
  bool WaitRemoteStatus(int status) {
    return WaitRemote([&](const Json::Value& state) { return state["status"].asInt() == status; });
  }
  // The teacher's call window of the call started last showed its end page
  // for |reason|, with the tip of |tip_id| when one is given.
  bool WaitRemoteEndReason(int reason, const wchar_t* tip_id = nullptr) {
    const std::string tip = tip_id ? vbase::UTF16ToUTF8(Text(tip_id)) : std::string();
    const auto shows = [&](int shown_reason, const std::string& shown_tip) {
      return shown_reason == reason && (!tip_id || shown_tip == tip);
    };
    return RemoteClient::WaitUntil([&] {
      const Json::Value state = RemoteState();
      if (state["open"].asBool() &&
          shows(state["end_reason"].asInt(), vbase::UTF16ToUTF8(remote_->Text(kRemoteCall, L"end_call_tip"))))
        return true;
      const auto pages = RemoteEndPages();
      return std::any_of(pages.begin() + std::min(remote_end_pages_before_, pages.size()), pages.end(),
                         [&](const std::pair<int, std::string>& page) { return shows(page.first, page.second); });
    });
  }
  bool WaitRemoteClosed() {
    return WaitRemote([](const Json::Value& state) { return state.isMember("open") && !state["open"].asBool(); });
  }
  bool WaitRemoteVisible(const wchar_t* control) {
    return RemoteClient::WaitUntil([&] { return remote_->Visible(kRemoteCall, control); });
  }
  // The sender whose strip a captured picture of the teacher shows, or 0.
  uint32_t WaitForRemotePicture(const wchar_t* picture, bool mirrored, uint32_t expected,
                                uint32_t* counter = nullptr) {
    uint32_t sender = 0, frame = 0;
    const int edge = std::wstring(picture) == L"photo_preview" ? kBorder : 0;
    RemoteClient::WaitUntil([&] {
      const Pixels pixels = remote_->Capture(kRemoteCall, picture);
      return DecodeCapturedPicture(pixels, mirrored, edge, &sender, &frame) && sender == expected;
    });
    if (counter) *counter = frame;
    return sender;
  }

  // An outgoing video call of this side that the teacher accepts.
  void TalkingVideoCall() {
    Call(true);
    ASSERT_TRUE(WaitRemoteVisible(L"confirm_page")) << CallsSeen();
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"complete"));
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusTalking));
    ASSERT_TRUE(WaitRemoteStatus(VideoForm::kStatusTalking));
  }
  // This side hangs up: the end page on both sides, then both windows go.
  void HangUpHere() {
    Click(L"stop_chat");
    EXPECT_TRUE(Visible(L"end_call_page"));
    EXPECT_EQ(LabelText(L"end_call_tip"), Text(L"STRID_VIDEO_END_CALL_HANGUP"));
    EXPECT_TRUE(WaitRemoteEndReason(VideoForm::kEndPeerHangup, L"STRID_VIDEO_END_CALL_BE_HANGUP"));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(WaitRemoteClosed());
  }

  // Checks both pictures on both sides while talking, with screenshots of
  // both windows named after |language|.
  void CheckPicturesOnBothSides(const std::wstring& language) {
    const uint32_t me = SenderOf(me_), teacher = SenderOf(remote_account_);
    // Here: the teacher big, this side (mirrored) small, and moving on.
    uint32_t first = 0, later = 0;
    EXPECT_EQ(WaitForPicture(L"photo_screen", false, teacher, &first), teacher);
    EXPECT_EQ(WaitForPicture(L"photo_preview", true, me), me);
    EXPECT_TRUE(WaitUi([&] {
      uint32_t sender = 0;
      return DecodeCallPicture(L"photo_screen", L"box_video_preview", false, &sender, &later) && later > first;
    }));
    // The call timer runs on both sides.
    EXPECT_TRUE(WaitUi([&] { return CallLabelText(L"time_tick") >= L"00:01"; }));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return remote_->Text(kRemoteCall, L"time_tick") >= L"00:01"; }));
    // There: the teacher's own camera (mirrored) small.
    EXPECT_EQ(WaitForRemotePicture(L"photo_preview", true, teacher), teacher);
    app_test::RunOnUiThread([&] {
      ::InvalidateRect(CallWindow()->GetHWND(), nullptr, FALSE);
      ::UpdateWindow(CallWindow()->GetHWND());
      call_test::SaveScreenshot(CallWindow(), L"video_call_here_" + language + L".png");
    });
    call_test::SaveScreenshot(remote_->Capture(kRemoteCall, L""), L"video_call_there_" + language + L".png");
    // This side big there: the small picture lies over the top right corner
    // of the big one, so the teacher looks at it maximized.
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"maxbtn"));
    EXPECT_TRUE(WaitRemote([](const Json::Value& state) { return state["maximized"].asBool(); }));
    first = later = 0;
    EXPECT_EQ(WaitForRemotePicture(L"photo_screen", false, me, &first), me);
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      uint32_t sender = 0;
      return DecodeCapturedPicture(remote_->Capture(kRemoteCall, L"photo_screen"), false, 0, &sender, &later) &&
             sender == me && later > first;
    }));
    EXPECT_TRUE(remote_->Visible(kRemoteCall, L"restorebtn"));
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"restorebtn"));
    EXPECT_TRUE(WaitRemote([](const Json::Value& state) { return !state["maximized"].asBool(); }));
  }

  TestLesson lesson_;
  std::string me_;
  std::string remote_account_;
  std::unique_ptr<app_test::ClientCopy> copy_;
  std::unique_ptr<RemoteClient> remote_;
  size_t remote_end_pages_before_ = 0;  // the teacher's end pages before the call started last
};

TEST_F(VideoCallProcessTest, CallsBetweenTwoClientProgramsInChinese) {
  ASSERT_TRUE(LaunchTeacher(false));
  const uint32_t me = SenderOf(me_), teacher = SenderOf(remote_account_);

  {
    SCOPED_TRACE("an outgoing video call: waiting, talking, both cameras, hang-up");
    Call(true);
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusWaiting));
    EXPECT_EQ(LabelText(L"chat_status"), Text(L"STRID_VIDEO_WAITING"));
    ASSERT_TRUE(WaitRemoteVisible(L"confirm_page")) << CallsSeen();
    EXPECT_EQ(remote_->Text(kRemoteCall, L"chat_status"), Text(L"STRID_VIDEO_INVITE_VIDEO"));
    EXPECT_EQ(remote_->Text(kRemoteCall, L"complete"), Text(L"STRID_VIDEO_INVITE_ACCEPT_VIDEO"));
    call_test::SaveScreenshot(remote_->Capture(kRemoteCall, L""), L"video_invite_there_zh.png");
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"complete"));
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusTalking));
    ASSERT_TRUE(WaitRemoteStatus(VideoForm::kStatusTalking));
    EXPECT_TRUE(Visible(L"time_tick"));
    CheckPicturesOnBothSides(L"zh");
    HangUpHere();
  }

  {
    SCOPED_TRACE("audio only and back, the teacher asked; swapping the pictures");
    TalkingVideoCall();
    Click(L"into_audio");
    EXPECT_FALSE(CallWindow()->is_video());
    EXPECT_TRUE(WaitRemote([](const Json::Value& state) { return !state["video"].asBool(); }));
    EXPECT_EQ(remote_->Text(kRemoteCall, L"caption"), Text(L"STRID_VIDEO_TITLE_AUDIO"));
    EXPECT_EQ(RemoteState()["width"].asInt(), 280);
    EXPECT_FALSE(remote_->Visible(kRemoteCall, L"video_page"));
    EXPECT_TRUE(remote_->Visible(kRemoteCall, L"into_video"));
    // Back to video: the teacher is asked and agrees.
    Click(L"into_video");
    EXPECT_TRUE(CallWindow()->is_video());
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_->HasWindow(kRemoteMsgBox); }));
    EXPECT_EQ(remote_->Text(kRemoteMsgBox, L"content"), L"对方邀请你开启视频聊天");
    ASSERT_TRUE(remote_->Click(kRemoteMsgBox, L"btn_yes"));
    EXPECT_TRUE(WaitUi([] { return !CallWindow()->FindControl(L"camera_opening")->IsVisible(); }));
    EXPECT_TRUE(WaitRemote([](const Json::Value& state) { return state["video"].asBool(); }));
    EXPECT_TRUE(remote_->Visible(kRemoteCall, L"video_page"));
    EXPECT_EQ(WaitForPicture(L"photo_screen", false, teacher), teacher);
    EXPECT_EQ(WaitForRemotePicture(L"photo_preview", true, teacher), teacher);

    // The teacher swaps (the button shows while the pointer is over the
    // small picture): its own camera big there, nothing moves here.
    ASSERT_TRUE(remote_->Hover(kRemoteCall, L"box_video_preview"));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_->Visible(kRemoteCall, L"swap_photo"); }));
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"swap_photo"));
    EXPECT_TRUE(WaitRemote([](const Json::Value& state) { return !state["peer_big"].asBool(); }));
    EXPECT_EQ(WaitForRemotePicture(L"photo_preview", false, me), me);
    EXPECT_TRUE(CallWindow()->peer_big());
    EXPECT_EQ(WaitForPicture(L"photo_screen", false, teacher), teacher);
    // This side swaps: its own camera big here.
    Click(L"swap_photo");
    EXPECT_FALSE(CallWindow()->peer_big());
    EXPECT_EQ(WaitForPicture(L"photo_screen", true, me), me);
    EXPECT_EQ(WaitForPicture(L"photo_preview", false, teacher), teacher);

    // The teacher mutes its microphone with the volume slider: its button
    // shows it; and turns it up again.
    auto microphone_is = [&](int volume, const char* image) {
      return WaitRemote([&](const Json::Value& state) {
        return state["microphone_volume"].asInt() == volume &&
               state["microphone_image"].asString().find(image) != std::string::npos;
      });
    };
    EXPECT_TRUE(microphone_is(255, "mic_on.png"));
    // The slider's popup closes when the slider loses the focus (another
    // window of the desktop may take it): the teacher opens it again and
    // drags once more.
    auto drag_volume_to = [&](double end, int volume, const char* image) {
      Json::Value state;
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (!remote_->Visible(kRemoteCall, L"vbox_of_input_volumn"))
          remote_->Click(kRemoteCall, L"microphone");
        RemoteClient::WaitUntil([&] { return remote_->Visible(kRemoteCall, L"vbox_of_input_volumn"); });
        remote_->Drag(kRemoteCall, L"input_volumn", {{0.5, 0.5}, {end, 0.5}});
        if (RemoteClient::WaitUntil([&] {
              state = RemoteState();
              return state["microphone_volume"].asInt() == volume &&
                     state["microphone_image"].asString().find(image) != std::string::npos;
            }, 3000)) {
          return true;
        }
      }
      ADD_FAILURE() << "the microphone after a drag to " << end << ": " << state.toStyledString();
      return false;
    };
    EXPECT_TRUE(drag_volume_to(0.0, 0, "mic_off.png"));
    EXPECT_TRUE(drag_volume_to(1.0, 255, "mic_on.png"));

    // The teacher hangs up.
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"stop_chat"));
    EXPECT_TRUE(WaitEndReason(VideoForm::kEndPeerHangup));
    EXPECT_EQ(LabelText(L"end_call_tip"), Text(L"STRID_VIDEO_END_CALL_BE_HANGUP"));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(WaitRemoteClosed());
  }

  {
    SCOPED_TRACE("the teacher refuses, then lets an invitation ring out");
    Call(true);
    ASSERT_TRUE(WaitRemoteVisible(L"confirm_page")) << CallsSeen();
    ASSERT_TRUE(remote_->Click(kRemoteCall, L"refuse"));
    EXPECT_TRUE(WaitRemoteEndReason(VideoForm::kEndSelfHangup, L"STRID_VIDEO_END_CALL_HANGUP"));
    // The refusal goes when the teacher's window closes.
    EXPECT_TRUE(WaitEndReason(VideoForm::kEndPeerRefused));
    EXPECT_EQ(LabelText(L"end_call_tip"), Text(L"STRID_VIDEO_END_CALL_HANGUP"));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(WaitRemoteClosed());

    Json::Value timeouts;
    timeouts["answer"] = kShortAnswerMs;
    ASSERT_TRUE(SetRemoteTimeouts(timeouts));
    Call(false);
    ASSERT_TRUE(WaitRemoteVisible(L"confirm_page")) << CallsSeen();
    EXPECT_EQ(remote_->Text(kRemoteCall, L"chat_status"), Text(L"STRID_VIDEO_INVITE_AUDIO"));
    EXPECT_TRUE(WaitRemoteEndReason(VideoForm::kEndSelfHangup, L"STRID_VIDEO_END_CALL_HANGUP"));
    EXPECT_TRUE(WaitEndReason(VideoForm::kEndPeerRefused));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(WaitRemoteClosed());
    ASSERT_TRUE(SetRemoteTimeouts(Json::Value(Json::objectValue)));
  }

  {
    SCOPED_TRACE("the teacher calls: accepted here, refused here, left to ring out here");
    ASSERT_TRUE(TeacherCalls(false));
    EXPECT_TRUE(WaitRemoteStatus(VideoForm::kStatusWaiting));
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging)) << CallsSeen();
    EXPECT_EQ(LabelText(L"chat_status"), Text(L"STRID_VIDEO_INVITE_AUDIO"));
    EXPECT_TRUE(Visible(L"confirm_page"));
    Click(L"complete");
    EXPECT_TRUE(WaitStatus(VideoForm::kStatusTalking));
    EXPECT_TRUE(WaitRemoteStatus(VideoForm::kStatusTalking));
    // An audio call shows its time in the status line, on both sides.
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return remote_->Text(kRemoteCall, L"chat_status").find(L"00:0") == 0; }));
    EXPECT_TRUE(WaitUi([] { return CallLabelText(L"chat_status").find(L"00:0") == 0; }));
    EXPECT_EQ(remote_->Text(kRemoteCall, L"caption"), Text(L"STRID_VIDEO_TITLE_AUDIO"));
    HangUpHere();

    ASSERT_TRUE(TeacherCalls(true));
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging)) << CallsSeen();
    EXPECT_EQ(LabelText(L"chat_status"), Text(L"STRID_VIDEO_INVITE_VIDEO"));
    Click(L"refuse");
    EXPECT_EQ(CallWindow()->end_reason(), VideoForm::kEndSelfHangup);
    EXPECT_TRUE(WaitRemoteEndReason(VideoForm::kEndPeerRefused));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(WaitRemoteClosed());

    app_test::RunOnUiThread([] {
      VideoForm::Timeouts timeouts;
      timeouts.answer = kShortAnswerMs;
      SetTimeouts(timeouts);
    });
    ASSERT_TRUE(TeacherCalls(true));
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging)) << CallsSeen();
    EXPECT_TRUE(WaitEndReason(VideoForm::kEndSelfHangup));
    EXPECT_TRUE(WaitRemoteEndReason(VideoForm::kEndPeerRefused));
    EXPECT_TRUE(WaitClosed());
    EXPECT_TRUE(WaitRemoteClosed());
    app_test::RunOnUiThread([] { SetTimeouts(VideoForm::Timeouts()); });
  }

  {
    SCOPED_TRACE("nobody answers the teacher's call within its waiting time");
    Json::Value timeouts;
    timeouts["waiting"] = kShortAnswerMs;
    ASSERT_TRUE(SetRemoteTimeouts(timeouts));
    ASSERT_TRUE(TeacherCalls(true));
    ASSERT_TRUE(WaitStatus(VideoForm::kStatusRinging)) << CallsSeen();
    EXPECT_TRUE(WaitRemoteEndReason(VideoForm::kEndNoAnswer));
    // The teacher's call ends when its window goes: the invitation here too.
    EXPECT_TRUE(WaitRemoteClosed());
    EXPECT_TRUE(WaitEndReason(VideoForm::kEndPeerHangup));
    EXPECT_TRUE(WaitClosed());
  }
}

// This side records a video call: the save dialog names the file, the window
// shows "录制中" and the teacher is told; the disk check finds room; the stop
// report says where the file went. The file is an MP4 whose length, size
// and frame count match the time recorded, with this side's camera on the
// left and the teacher's on the right.
TEST_F(VideoCallProcessTest, RecordingACallWritesBothCamerasIntoAnMp4File) {
  ASSERT_TRUE(LaunchTeacher(false));
  TalkingVideoCall();
  const std::wstring path = app_test::ProgramFolder() + L"recorded_call.mp4";
  ::DeleteFileW(path.c_str());

  Click(L"record_start");
  const HWND dialog = call_test::WaitForFileDialog();
  ASSERT_NE(dialog, nullptr);
  // The recording starts somewhere between the typed path's Enter and the
  // stop button's showing, and ends somewhere in the click on the stop
  // button.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(capture_test::TypeInFileDialog(dialog, path));
  ASSERT_TRUE(WaitUi([] { return call_test::CallControlVisible(L"record_stop"); }));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Visible(L"record_start"));
  EXPECT_EQ(LabelText(L"record_tip1"), Text(L"STRID_VIDEO_RECORD_ONLY_MINE_VIDEO"));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return remote_->Text(kRemoteCall, L"record_tip1") == Text(L"STRID_VIDEO_RECORD_PEER_START"); }));
  // Once the first tip has gone, the window says that it records.
  EXPECT_TRUE(WaitUi([] { return CallLabelText(L"recording_tip") == L"录制中"; }));
  // The disk check runs every five seconds and finds room on the drive.
  ASSERT_TRUE(WaitUi([] { return call_test::CallWindow() && call_test::CallWindow()->disk_checks() >= 1; }))
      << "no disk check ran";
  EXPECT_FALSE(Visible(L"record_tip0"));

  const auto stopping = std::chrono::steady_clock::now();
  Click(L"record_stop");
  const auto stopped = std::chrono::steady_clock::now();
  const double shortest_s = std::chrono::duration<double>(stopping - started).count();
  const double longest_s = std::chrono::duration<double>(stopped - asked).count();
  EXPECT_TRUE(WaitUi([&] { return CallLabelText(L"record_tip3") == path; }));
  EXPECT_FALSE(Visible(L"record_tip1"));  // ended normally: no reason given
  EXPECT_EQ(LabelText(L"record_tip2"), Text(L"STRID_VIDEO_RECORD_END_SAVED"));
  EXPECT_TRUE(Visible(L"record_start"));
  EXPECT_FALSE(Visible(L"record_stop"));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return remote_->Text(kRemoteCall, L"record_tip1") == Text(L"STRID_VIDEO_RECORD_PEER_STOP"); }));

  const call_test::RecordedVideo video = call_test::ProbeRecordedVideo(path);
  ASSERT_TRUE(video.ok) << "ffprobe could not read " << vbase::UTF16ToUTF8(path);
  EXPECT_NE(video.format.find("mp4"), std::string::npos) << video.format;
  EXPECT_EQ(video.codec, "mpeg4");
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 240);
  EXPECT_EQ(video.audio_streams, 1);  // the call's sound
  EXPECT_GE(video.duration_s, shortest_s - 1.0);
  EXPECT_LE(video.duration_s, longest_s + 1.0);
  EXPECT_GT(video.size, 20 * 1024);
  // 15 frames a second at most: a busy machine skips frames (the file
  // keeps the call's time), so only their ceiling is known.
  EXPECT_GT(video.packets, 1);
  EXPECT_LE(video.packets, static_cast<int64_t>(video.duration_s * 15) + 1) << video.packets;

  // Both cameras, decoded from the middle of the file: this side left, the
  // teacher right.
  const Pixels frame = call_test::RecordedFrameAt(path, video.duration_s / 2);
  ASSERT_EQ(frame.width, 640);
  auto half = [&](int index) {
    Pixels part;
    part.width = frame.width / 2;
    part.height = frame.height;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < part.width; ++x) part.rgb.push_back(frame.At(index * part.width + x, y));
    }
    return part;
  };
  uint32_t sender = 0, counter = 0;
  EXPECT_TRUE(DecodeCapturedPicture(half(0), false, 0, &sender, &counter));
  EXPECT_EQ(sender, SenderOf(me_));
  sender = 0;
  EXPECT_TRUE(DecodeCapturedPicture(half(1), false, 0, &sender, &counter));
  EXPECT_EQ(sender, SenderOf(remote_account_));
  call_test::SaveScreenshot(frame, L"video_call_recorded_frame.png");
  HangUpHere();
  ::DeleteFileW(path.c_str());
}

// The same call with both programs in English, for its texts and pictures.
TEST_F(VideoCallProcessTest, CallWindowsInEnglishShowTheirTextsAndBothPictures) {
  board_test::UseProductLanguage(true);
  ASSERT_TRUE(LaunchTeacher(true));
  Call(true);
  ASSERT_TRUE(WaitRemoteVisible(L"confirm_page")) << CallsSeen();
  EXPECT_EQ(remote_->Text(kRemoteCall, L"chat_status"), Text(L"STRID_VIDEO_INVITE_VIDEO"));
  call_test::SaveScreenshot(remote_->Capture(kRemoteCall, L""), L"video_invite_there_enus.png");
  ASSERT_TRUE(remote_->Click(kRemoteCall, L"complete"));
  ASSERT_TRUE(WaitStatus(VideoForm::kStatusTalking));
  ASSERT_TRUE(WaitRemoteStatus(VideoForm::kStatusTalking));
  EXPECT_EQ(LabelText(L"caption"), L"Video call");
  EXPECT_EQ(remote_->Text(kRemoteCall, L"caption"), L"Video call");
  CheckPicturesOnBothSides(L"enus");
  HangUpHere();
  board_test::UseProductLanguage(false);
}

}  // namespace
}  // namespace vel_comp
