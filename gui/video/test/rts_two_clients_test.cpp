// The one-to-one whiteboard between two client processes against the local
// service. This program is the lesson's teacher with its real chat and
// whiteboard windows; the student is the driven client, a client process of
// its own, operated through its windows. Each side starts its whiteboard
// with the whiteboard button of its chat with the other. Covered: the
// invitation, the acceptance clicked in the other
// client's window, strokes drawn with the mouse on each side and read back
// as pixels on the other, the hang-up through the close prompt, the chat
// markers in both message logs, and an invitation of the other client that
// is refused here.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/driven/remote_client.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/session/test/session_test_support.h"
#include "gui/video/rts_form.h"
#include "gui/video/test/chat_buttons_support.h"
#include "gui/video/test/call_test_support.h"
#include "module/rts/rts_manager.h"
#include "module/video/test/media_test_support.h"
#include "sdk/msglog.h"
#include "ui/control/label.h"

namespace vel_comp {
namespace {

using app_test::Pixels;
using app_test::RemoteClient;
using app_test::RemoteWindow;

const RemoteWindow kRemoteBoard{L"RtsForm", L""};
const RemoteWindow kRemoteClassroom{L"ChatroomForm", L""};
const RemoteWindow kRemoteMsgBox{L"MsgBox", L""};
const char kPassword[] = "velmora01";
const char kMarkerBody[] = "\xE7\x99\xBD\xE6\x9D\xBF";  // "白板"

// The whiteboard window of this program, whatever its session id.
RtsForm* LocalBoard() {
  for (WindowEx* window : WindowsManager::GetInstance()->GetWindowsByClassName(RtsWindow::kClassName)) {
    if (auto* form = dynamic_cast<RtsForm*>(window)) return form;
  }
  return nullptr;
}

// On the UI thread.
std::wstring StatusOnUi() {
  RtsForm* form = LocalBoard();
  auto* label = form ? dynamic_cast<ui::Label*>(form->FindControl(L"chat_status")) : nullptr;
  return label ? label->GetText() : std::wstring();
}

std::wstring LocalStatus() {
  std::wstring text;
  app_test::RunOnUiThread([&] { text = StatusOnUi(); });
  return text;
}

bool WaitLocal(const std::function<bool()>& done) { return app_test::WaitOnUiThreadUntil(done, 3000); }

bool Dark(DWORD rgb) { return ((rgb >> 16) & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; }

// Whether a picture of the board holds a dark pixel within 3 pixels of the
// point at fractions (fx, fy) of its size.
bool DarkNear(const Pixels& board, double fx, double fy) {
  const int cx = static_cast<int>(board.width * fx), cy = static_cast<int>(board.height * fy);
  for (int y = cy - 3; y <= cy + 3; ++y) {
    for (int x = cx - 3; x <= cx + 3; ++x) {
      if (x >= 0 && y >= 0 && x < board.width && y < board.height && Dark(board.At(x, y))) return true;
    }
  }
  return false;
}

// The board of this program's window as it paints it (repainted first).
Pixels LocalBoardPixels() {
  Pixels pixels;
  app_test::RunOnUiThread([&] {
    RtsForm* form = LocalBoard();
    if (!form) return;
    ::InvalidateRect(form->GetHWND(), nullptr, FALSE);
    ::UpdateWindow(form->GetHWND());
    pixels = call_test::PaintedPixels(form, form->board()->GetPos());
  });
  return pixels;
}

// A stroke drawn with the mouse on this program's board through the
// points, given as fractions of the board.
void LocalDrag(const std::vector<std::pair<double, double>>& points) {
  app_test::RunOnUiThread([&] {
    RtsForm* form = LocalBoard();
    ASSERT_NE(form, nullptr);
    const RECT pos = form->board()->GetPos();
    for (size_t i = 0; i < points.size(); ++i) {
      const int x = pos.left + static_cast<int>((pos.right - pos.left) * points[i].first);
      const int y = pos.top + static_cast<int>((pos.bottom - pos.top) * points[i].second);
      const UINT message = i == 0 ? WM_LBUTTONDOWN : (i + 1 == points.size() ? WM_LBUTTONUP : WM_MOUSEMOVE);
      ::SendMessageW(form->GetHWND(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
  });
}

// The flags of the whiteboard markers since |since_ms| in a message log,
// in rising order (the end marker carries whole seconds, so in a short
// session it can sort before the start marker).
std::vector<int> MarkerFlags(const std::vector<vel::IMMessage>& messages, int64_t since_ms) {
  std::vector<int> flags;
  for (const vel::IMMessage& msg : messages) {
    if (msg.type != 100 || msg.content != kMarkerBody || msg.timetag < since_ms) continue;
    Json::Value attach = localcloud::testing::ParseText(msg.attach.c_str());
    if (attach["type"].asInt() == 4) flags.push_back(attach["data"]["flag"].asInt());
  }
  std::sort(flags.begin(), flags.end());
  return flags;
}

std::vector<vel::IMMessage> RemoteLog(RemoteClient* remote, const std::string& session) {
  Json::Value args;
  args["session"] = session;
  const Json::Value reply = remote->Action("msglog_read", args);
  std::vector<vel::IMMessage> messages;
  for (const Json::Value& m : reply["messages"]) {
    vel::IMMessage msg;
    msg.type = m["type"].asInt();
    msg.content = m["body"].asString();
    msg.attach = m["attach"].asString();
    msg.sender_accid = m["from"].asString();
    msg.status = m["status"].asInt();
    msg.timetag = m["time"].asInt64();
    messages.push_back(msg);
  }
  return messages;
}

std::vector<vel::IMMessage> LocalLog(const std::string& session) {
  auto result = std::make_shared<std::vector<vel::IMMessage>>();
  auto done = std::make_shared<bool>(false);
  app_test::RunOnUiThread([&] {
    vel::MsgLog::QueryMsgAsync(session, vel::kVELSessionTypeP2P, 0,
                               [result, done](vel::VELResCode, const std::string&, vel::VELSessionType,
                                              const vel::QueryMsglogResult& read) {
                                 result->assign(read.msglogs.begin(), read.msglogs.end());
                                 *done = true;
                               });
  });
  app_test::WaitOnUiThreadUntil([done] { return *done; });
  return *result;
}

class RtsTwoClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    lesson_ = localcloud::testing::LessonOf("hrts2");
    // This program signs in as the teacher, with the chat windows' handlers.
    me_ = session_test::SignInForChat(lesson_.teacher, lesson_.id);
    ASSERT_FALSE(me_.empty());
    signed_in_ = true;
    media_test::RegisterRtsForwarders();
    app_test::RunOnUiThread([] { RegisterRtsWindows(); });
    // The student: a client of its own that signs in and enters its class.
    ASSERT_TRUE(remote_.LaunchLesson(&copy_, lesson_.student, kPassword, lesson_.id, false));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.HasWindow(kRemoteClassroom); }));
    remote_data_ = remote_.UserDataFolder(lesson_.student);
    ASSERT_NO_FATAL_FAILURE(OpenChats());
  }
  void TearDown() override {
    media_test::CloseWindows(RtsWindow::kClassName);
    session_test::CloseSessionWindows();
    app_test::RunOnUiThread([] {
      RtsManager::GetInstance()->SetRtsWindowFactory(nullptr);
      LoginSession::GetInstance()->SetLoginInfo("", "", "");
    });
    if (signed_in_) media_test::SignOutAndCleanup();
    if (!me_.empty()) app_test::RemoveFolder(GetUserAppDataDir(me_));
    if (remote_.Running()) {
      remote_.Close(kRemoteClassroom);
      if (!remote_.WaitForExit(10000)) ::TerminateProcess(remote_.process(), 1);
      remote_.WaitForExit(5000);
    }
    if (!remote_data_.empty()) app_test::RemoveFolder(remote_data_);
  }

  // The student opens its chat with this client and greets; this client's
  // chat window opens with the message.
  void OpenChats() {
    ASSERT_TRUE(chat_buttons::RemoteGreets(&remote_, me_, lesson_.student, L"老师，我们用白板讲吧"));
  }

  localcloud::testing::TestLesson lesson_;
  std::string me_;
  bool signed_in_ = false;
  app_test::ClientCopy copy_;
  RemoteClient remote_;
  std::wstring remote_data_;  // the student's data folder in the client
};

TEST_F(RtsTwoClientsTest, InvitationAcceptStrokesBothWaysHangupAndChatMarkers) {
  const std::string student = lesson_.student;
  // Markers of earlier runs against the same service are older.
  const int64_t since_ms = (static_cast<int64_t>(time(nullptr)) - 1) * 1000;
  // This client invites the student with its chat's whiteboard button.
  ASSERT_TRUE(chat_buttons::ClickChatButton(student, L"btn_rts"));
  ASSERT_TRUE(WaitLocal([] { return LocalBoard() != nullptr; }));
  EXPECT_EQ(LocalStatus(), L"正在邀请对方，请稍后");

  // The invitation shows in the other client's whiteboard window.
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    return remote_.HasWindow(kRemoteBoard) && remote_.Text(kRemoteBoard, L"chat_status") == L"邀请你加入白板";
  }));
  EXPECT_TRUE(remote_.Visible(kRemoteBoard, L"btn_accept"));
  EXPECT_FALSE(remote_.Visible(kRemoteBoard, L"btn_cancel"));
  EXPECT_NE(remote_.Text(kRemoteBoard, L"title").find(L"的白板"), std::wstring::npos);
  // Laid out: the click goes where the button is.
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Rect(kRemoteBoard, L"btn_accept").right > 0; }));

  // Accepted there: both sides reach the board page and the session.
  ASSERT_TRUE(remote_.Click(kRemoteBoard, L"btn_accept"));
  ASSERT_TRUE(WaitLocal([] { return LocalBoard() && LocalBoard()->connected(); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Visible(kRemoteBoard, L"board"); }));
  EXPECT_TRUE(WaitLocal([&] { return StatusOnUi() == L"正在会话"; }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Text(kRemoteBoard, L"chat_status2") == L"正在会话"; }));
  // The button's board talks too: its audio channel connects on both sides
  // and offers the speak switch.
  EXPECT_TRUE(WaitLocal([] {
    ui::Control* speak = LocalBoard() ? LocalBoard()->FindControl(L"speak") : nullptr;
    return speak && speak->IsVisible();
  }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Visible(kRemoteBoard, L"speak"); }));
  app_test::RunOnUiThread([] {
    RtsForm* form = LocalBoard();
    if (!form) return;
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    call_test::SaveScreenshot(form, L"rts_board_here_zh.png");
  });

  // A stroke drawn here shows on the other client's board.
  const std::vector<std::pair<double, double>> here = {{0.2, 0.3}, {0.35, 0.32}, {0.5, 0.34}, {0.6, 0.36}};
  const Pixels remote_before = remote_.Capture(kRemoteBoard, L"board");
  ASSERT_GT(remote_before.width, 100);
  EXPECT_FALSE(DarkNear(remote_before, 0.35, 0.32));
  LocalDrag(here);
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const Pixels board = remote_.Capture(kRemoteBoard, L"board");
    return board.width > 0 && DarkNear(board, 0.2, 0.3) && DarkNear(board, 0.35, 0.32) && DarkNear(board, 0.5, 0.34);
  })) << "the stroke drawn here did not reach the other board";

  // A stroke drawn there with the mouse shows on this board.
  const Pixels local_before = LocalBoardPixels();
  ASSERT_GT(local_before.width, 100);
  EXPECT_FALSE(DarkNear(local_before, 0.4, 0.72));
  ASSERT_TRUE(remote_.Drag(kRemoteBoard, L"board", {{0.25, 0.7}, {0.4, 0.72}, {0.55, 0.74}, {0.7, 0.76}}));
  EXPECT_TRUE(WaitLocal([] { return LocalBoard() && LocalBoard()->board()->peer_stroke_count() == 1; }));
  const Pixels local_after = LocalBoardPixels();
  EXPECT_TRUE(DarkNear(local_after, 0.25, 0.7));
  EXPECT_TRUE(DarkNear(local_after, 0.4, 0.72));
  EXPECT_TRUE(DarkNear(local_after, 0.55, 0.74));
  // Its own stroke stays where it was drawn there.
  EXPECT_TRUE(DarkNear(remote_.Capture(kRemoteBoard, L"board"), 0.4, 0.72));

  // The student hangs up through the close prompt.
  ASSERT_TRUE(remote_.Click(kRemoteBoard, L"btn_close"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return remote_.HasWindow(kRemoteMsgBox); }));
  EXPECT_EQ(remote_.Text(kRemoteMsgBox, L"content"), L"退出后，你将不再接收白板演示的消息内容");
  ASSERT_TRUE(remote_.Click(kRemoteMsgBox, L"btn_yes"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !remote_.HasWindow(kRemoteBoard); }));
  EXPECT_TRUE(WaitLocal([&] { return StatusOnUi() == L"对方挂断"; }));
  EXPECT_TRUE(WaitLocal([] { return LocalBoard() == nullptr; })) << "closes 2 s after the hang-up";

  // The chat markers: the start marker that this client sent, and the end
  // marker that each side keeps in its own log.
  std::vector<vel::IMMessage> local_log;
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    local_log = LocalLog(student);
    return MarkerFlags(local_log, since_ms) == std::vector<int>{0, 1};
  })) << "markers here: " << MarkerFlags(local_log, since_ms).size();
  for (const vel::IMMessage& msg : local_log) {
    if (msg.type != 100 || msg.timetag < since_ms) continue;
    EXPECT_EQ(msg.sender_accid, me_);
    if (localcloud::testing::ParseText(msg.attach.c_str())["data"]["flag"].asInt() == 1) {
      EXPECT_EQ(msg.status, 6) << "the end marker is stored as sent";
    }
  }
  std::vector<vel::IMMessage> remote_log;
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    remote_log = RemoteLog(&remote_, me_);
    return MarkerFlags(remote_log, since_ms) == std::vector<int>{0, 1};
  })) << "markers there: " << MarkerFlags(remote_log, since_ms).size();
  bool received_start = false, own_end = false;
  for (const vel::IMMessage& msg : remote_log) {
    if (msg.type != 100 || msg.timetag < since_ms) continue;
    const int flag = localcloud::testing::ParseText(msg.attach.c_str())["data"]["flag"].asInt();
    if (flag == 0) received_start = msg.sender_accid == me_;
    if (flag == 1) own_end = msg.sender_accid == student;
  }
  EXPECT_TRUE(received_start) << "the start marker comes from the inviting client";
  EXPECT_TRUE(own_end) << "the end marker is the student's own";

  // The other way round: the student invites with its chat's whiteboard
  // button, this client refuses.
  ASSERT_TRUE(remote_.Click(session_test::kRemoteSession, L"btn_rts"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return remote_.Text(kRemoteBoard, L"chat_status") == L"正在邀请对方，请稍后" &&
           remote_.Visible(kRemoteBoard, L"btn_cancel");
  }));
  ASSERT_TRUE(WaitLocal([&] { return StatusOnUi() == L"邀请你加入白板"; }));
  app_test::RunOnUiThread([] {
    RtsForm* form = LocalBoard();
    ASSERT_NE(form, nullptr);
    form->SendNotify(form->FindControl(L"btn_reject"), ui::kEventClick);
  });
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return remote_.Text(kRemoteBoard, L"chat_status") == L"对方拒绝"; }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !remote_.HasWindow(kRemoteBoard); }));
  EXPECT_TRUE(WaitLocal([] { return LocalBoard() == nullptr; }));
}

}  // namespace
}  // namespace vel_comp
