// A chat between two client processes against the local service. This
// program is the lesson's teacher (A) with its real session windows; the
// student (B) is the driven client, a client process of its own, operated
// through its windows. B writes first: A's window opens minimised, titled
// with B's name; A types and presses Return; both lists show the message;
// A's bubble is marked sent, then read once B has it in view. B sends a
// 5 MB script through its tool bar's file dialog: A saves it where it
// chooses with progress, cancels halfway, downloads it again to the very
// bytes B sent, and opens it only after the warning about programs.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/test/driven/remote_client.h"
#include "capture/capture_manager.h"
#include "capture/capture_window.h"
#include "capture/test/save_dialog_driver.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_file.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/control/bubbles/test/bubble_test_support.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/file_bubble_driver.h"
#include "gui/session/test/session_test_support.h"
#include "gui/session/test/two_clients_fixture.h"
#include "gui/video/rts_form.h"
#include "gui/video/video_form.h"
#include "module/rts/rts_callback.h"
#include "module/rts/rts_manager.h"
#include "module/rts/rts_window.h"
#include "module/service/lang_text.h"
#include "module/video/video_callback.h"
#include "module/video/video_manager.h"
#include "module/video/video_windows.h"
#include "sdk/vchat.h"
#include "ui/control/label.h"

namespace vel_comp {
namespace {

using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using session_test::Box;
using session_test::Form;
using session_test::LabelOf;
using session_test::MarkOf;

using session_test::kRemoteSession;

using session_test::RemoteState;

bool RemoteHas(RemoteClient* remote, const std::string& session, const std::string& client_id,
               const std::string& body) {
  const Json::Value state = RemoteState(remote, session);
  for (const Json::Value& m : state["messages"]) {
    if (m["id"].asString() == client_id && m["body"].asString() == body) return true;
  }
  return false;
}

class SessionTwoClientsTest : public session_test::TwoClientsTest {
 protected:
  void SetUp() override { StartLesson("sesstwo"); }
};

TEST_F(SessionTwoClientsTest, MessageOpensWindowReturnSendsAndMarksGoSentThenRead) {
  const std::string b = lesson_.student;
  // B opens the chat with A (the client has no user path to a first chat)
  // and writes.
  Json::Value open;
  open["id"] = me_;
  open["type"] = 0;
  ASSERT_TRUE(remote_.Action("session_open", open)["ok"].asBool());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.HasWindow(kRemoteSession); }));
  ASSERT_TRUE(remote_.Type(kRemoteSession, L"input_edit", L"老师好，我是 Lily"));
  ASSERT_TRUE(remote_.Key(kRemoteSession, L"input_edit", VK_RETURN));

  // A: the window opens minimised, titled with B's name.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(b) && !Box(b)->bubbles_in_order().empty(); }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(b)->GetTitleName() == L"Lily 李"; }));
  RunOnUiThread([&] {
    SessionForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(::IsIconic(form->GetHWND()));
    EXPECT_EQ("老师好，我是 Lily", session_test::TextOf(Box(b)->bubbles_in_order().back()));
    // Brought up without taking the foreground from B.
    ::ShowWindow(form->GetHWND(), SW_SHOWNOACTIVATE);
    session_test::TypeAndReturn(form, L"你好 Lily[微笑]");
  });
  std::string sent_id;
  RunOnUiThread([&] { sent_id = Box(b)->bubbles_in_order().back()->GetMessageRecord().client_msg_id; });
  ASSERT_FALSE(sent_id.empty());

  // Both sides show it; A's mark goes to sent, then to read.
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return RemoteHas(&remote_, me_, sent_id, "你好 Lily[微笑]"); }))
      << sent_id << " " << RemoteState(&remote_, me_).toStyledString();
  // B looks at the chat (its window comes to the front): the read receipt.
  ASSERT_TRUE(session_test::BringRemoteChatForward(&remote_, me_));
  std::vector<std::wstring> rows = remote_.Children(kRemoteSession, L"msg_list");
  EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), vbase::UTF8ToUTF16(sent_id)));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        const std::string mark = MarkOf(Box(b)->FindBubble(sent_id));
        return mark.empty() || mark == "receipt";
      }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return MarkOf(Box(b)->FindBubble(sent_id)) == "receipt"; }))
      << "B in front: " << RemoteState(&remote_, me_).toStyledString();
}

// What the shell was asked to open, instead of opening it.
class ShellRecorder {
 public:
  ShellRecorder() {
    SetMessageLinkShellForTesting([this](const std::wstring& target) {
      std::lock_guard<std::mutex> guard(mutex_);
      opened_.push_back(target);
    });
  }
  ~ShellRecorder() { SetMessageLinkShellForTesting(nullptr); }
  std::vector<std::wstring> Opened() {
    std::lock_guard<std::mutex> guard(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::wstring> opened_;
};

// B picks a 5 MB batch file in the open dialog of its tool bar's file button
// and presses Return; its bubble follows the upload to the end. A receives
// it, saves it through the save dialog (the file's name proposed) in a folder
// of its own, sees the progress, cancels halfway (nothing is left where it
// chose), downloads it again to the same place and gets B's bytes. Opening
// it asks first, as for every program or script: "取消" keeps it closed,
// "打开" opens it; the folder button shows where it was saved.
TEST_F(SessionTwoClientsTest, FileFromTheOtherClientDownloadsCancelsResumesAndOpensAfterAWarning) {
  const std::string b = lesson_.student;
  // Files and folders are handed to the shell on the misc thread.
  bubble_test::EnsureMiscThread();
  ShellRecorder shell;
  std::string content(5 * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919 + i / 4096) & 0xFF);
  app_test::TempFolder b_folder;
  app_test::TempFolder a_folder;
  const std::wstring source = b_folder.path() + L"lesson_tools.bat";
  ASSERT_TRUE(app_test::WriteTextFile(source, content));

  // B: the chat with A, the file button, the file chosen, Return.
  RemoteOpensChatWithMe();
  ASSERT_TRUE(remote_.Click(kRemoteSession, L"btn_file"));
  ASSERT_TRUE(capture_test::ChooseInFileDialog(capture_test::FindFileDialogOfProcess(remote_.pid()), source, nullptr));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !remote_.Text(kRemoteSession, L"input_edit").empty(); }));
  ASSERT_TRUE(remote_.Key(kRemoteSession, L"input_edit", VK_RETURN));
  std::string file_id;
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    // A copy: a range loop must not run over a member of a temporary.
    const Json::Value messages = RemoteState(&remote_, me_)["messages"];
    for (const Json::Value& m : messages) {
      if (m["type"].asInt() == 6) file_id = m["id"].asString();
    }
    return !file_id.empty();
  })) << RemoteState(&remote_, me_).toStyledString();
  const std::wstring b_status = vbase::UTF8ToUTF16(file_id) + L"/http_status";
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return remote_.Text(kRemoteSession, b_status) == LangText(L"STRID_SESSION_FILESTATUS_UPLOADED"); }))
      << vbase::UTF16ToUTF8(remote_.Text(kRemoteSession, b_status));

  // A: the file's bubble, not downloaded yet.
  MsgBubbleFile* bubble = nullptr;
  ASSERT_TRUE(app_test::WaitLong([&] {
    bubble = Box(b) ? dynamic_cast<MsgBubbleFile*>(Box(b)->FindBubble(file_id)) : nullptr;
    return bubble != nullptr;
  }));
  RunOnUiThread([&] {
    EXPECT_EQ(LabelOf(bubble, L"file_info_name"), L"lesson_tools.bat");
    EXPECT_EQ(LabelOf(bubble, L"file_info_size"), L"(5.00MB)");
    EXPECT_EQ(LabelOf(bubble, L"http_status"), LangText(L"STRID_SESSION_FILESTATUS_UNDOWNLOADED"));
  });

  // Saved where A says, cancelled halfway, downloaded again to the same place.
  const std::wstring target = a_folder.path() + L"tools from Lily.bat";
  ASSERT_NO_FATAL_FAILURE(session_test::SaveCancelThenDownloadAgain(b, bubble, target, L"lesson_tools.bat"));
  RunOnUiThread([&] { app_test::SaveScreenshot(Form(), L"session_two_clients_file_downloaded"); });
  EXPECT_TRUE(app_test::ReadTextFile(target) == content) << "the saved bytes differ from the sent ones";

  // Opening asks first; the folder opens at once.
  for (const wchar_t* answer : {L"btn_no", L"btn_yes"}) {
    RunOnUiThread([&] { session_test::ClickInBubble(Box(b), bubble, L"file_open"); });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return !session_test::MsgBoxText().empty(); }));
    EXPECT_NE(session_test::MsgBoxText().find(L"tools from Lily.bat"), std::wstring::npos)
        << vbase::UTF16ToUTF8(session_test::MsgBoxText());
    EXPECT_TRUE(shell.Opened().empty());
    RunOnUiThread([&] { session_test::AnswerMsgBox(answer); });
    app_test::WaitOnUiThreadUntil([] { return session_test::MsgBoxText().empty(); });
  }
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return shell.Opened().size() == 1; }));
  RunOnUiThread([&] { session_test::ClickInBubble(Box(b), bubble, L"file_opendocu"); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return shell.Opened().size() == 2; }));
  EXPECT_EQ(shell.Opened(), (std::vector<std::wstring>{target, a_folder.path()}));
}

}  // namespace
}  // namespace vel_comp

namespace vel_comp {
namespace {

TEST_F(SessionTwoClientsTest, ScreenshotFromTheToolBarArrivesAsAPictureOnBothSides) {
  const std::string b = lesson_.student;
  // A opens the chat with B (the client has no user path to a first chat).
  RunOnUiThread([&] {
    ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, b));
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(Form()->GetHWND());
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(b) != nullptr; }));

  // The screenshot button: the capture window opens after its short delay.
  RunOnUiThread([&] { app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(b), L"btn_clip")); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return CaptureManager::GetInstance()->IsCapturing(); }));
  RunOnUiThread([&] {
    // A second click while it runs opens nothing more.
    app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(b), L"btn_clip"));
  });
  CaptureWindow* capture = nullptr;
  RunOnUiThread([&] { capture = CaptureManager::GetInstance()->GetCaptureWindow(); });
  ASSERT_NE(nullptr, capture);

  // Frame an area, draw a rectangle in it, send.
  RunOnUiThread([&] {
    ::RedrawWindow(capture->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    session_test::DragIn(capture->GetHWND(), POINT{100, 100}, POINT{340, 280});
    ::RedrawWindow(capture->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(capture, capture->FindControl(L"rectangle_option"));
    session_test::DragIn(capture->GetHWND(), POINT{130, 130}, POINT{220, 200});
    ::RedrawWindow(capture->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    app_test::ClickOnUiThread(capture, capture->FindControl(L"send_btn"));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return !CaptureManager::GetInstance()->IsCapturing(); }));

  // A shows its picture bubble at once (below the earlier history); B
  // receives it as a picture.
  std::string sent_id;
  RunOnUiThread([&] {
    ASSERT_FALSE(Box(b)->bubbles_in_order().empty());
    const vel::IMMessage& msg = Box(b)->bubbles_in_order().back()->GetMessageRecord();
    EXPECT_EQ(1, msg.type);
    sent_id = msg.client_msg_id;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(vbase::UTF8ToUTF16(msg.local_res_path).c_str()))
        << "the bubble keeps its own copy of the screenshot";
  });
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] {
        const Json::Value state = RemoteState(&remote_, me_);
        for (const Json::Value& m : state["messages"]) {
          if (m["id"].asString() == sent_id && m["type"].asInt() == 1) return true;
        }
        return false;
      },
      20000))
      << RemoteState(&remote_, me_).toStyledString();
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return MarkOf(Box(b)->FindBubble(sent_id)) != "sending"; }));
  ASSERT_FALSE(sent_id.empty());
  RunOnUiThread([&] { app_test::SaveScreenshot(Form(), L"session_toolbar_screenshot_sent"); });
}

// The call buttons and the whiteboard button of A's chat with B invite B's
// client: its call window rings for a video call, then for a voice call, and
// its whiteboard window shows the invitation. B is the lesson's teacher:
// a student's classroom is in its class's call, which a teacher alone has
// not opened yet.
class SessionCallButtonsTest : public session_test::TwoClientsTest {
 protected:
  void SetUp() override { StartLesson("sesscall", true); }
};

TEST_F(SessionCallButtonsTest, CallAndWhiteboardButtonsInviteTheOtherClient) {
  const std::string b = remote_account_;
  // As the program's start-up does.
  RunOnUiThread([] {
    vel::VChat::Init("");
    vel::VChat::SetCbFunc(&OnVChatEventCallback);
    RegisterVideoWindows();
    RegisterRtsCallbacks();
    RegisterRtsWindows();
  });
  RunOnUiThread([&] {
    ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, b));
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNORMAL);
    ::UpdateWindow(Form()->GetHWND());
  });
  // B's classroom waits for its class's call (no student has opened the
  // lesson): B is free for calls.
  const std::wstring log = remote_data_ + L"log.txt";
  ASSERT_TRUE(RemoteClient::WaitUntil(
      [&] { return app_test::ReadTextFile(log).find("vchat waits for the room") != std::string::npos; }));
  const RemoteWindow call{L"VideoForm", L"VideoForm"};
  for (const wchar_t* button : {L"btn_video", L"btn_audio"}) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(button));
    RunOnUiThread([&] { app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(b), button)); });
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([] { return VideoManager::GetInstance()->IsVideoChatFormOpen(); }));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Action("call_state")["open"].asBool(); }));
    EXPECT_EQ(std::wstring(button) == L"btn_video", remote_.Action("call_state")["video"].asBool());
    // B turns it down; A's window is closed before the next call.
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Visible(call, L"refuse"); }));
    ASSERT_TRUE(remote_.Click(call, L"refuse"));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !remote_.Action("call_state")["open"].asBool(); }));
    RunOnUiThread([] {
      for (HWND hwnd : app_test::FindUiThreadWindows(VideoChatWindow::kClassName)) ::DestroyWindow(hwnd);
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return !VideoManager::GetInstance()->IsVideoChatFormOpen(); }));
  }

  const RemoteWindow board{L"RtsForm", L""};
  RunOnUiThread([&] { app_test::ClickOnUiThread(Form(), Form()->FindSubControl(Box(b), L"btn_rts")); });
  EXPECT_FALSE(app_test::FindUiThreadWindows(RtsWindow::kClassName).empty());
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return remote_.HasWindow(board) && remote_.Visible(board, L"btn_accept");
  }));
  remote_.Close(board);
  RunOnUiThread([] {
    for (HWND hwnd : app_test::FindUiThreadWindows(RtsWindow::kClassName)) ::DestroyWindow(hwnd);
    RtsManager::GetInstance()->SetRtsWindowFactory(nullptr);
    VideoManager::GetInstance()->SetVideoChatWindowFactory(nullptr);
  });
}

}  // namespace
}  // namespace vel_comp
