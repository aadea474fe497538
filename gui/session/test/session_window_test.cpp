// The chat windows of this process against the local service, with copies
// of the stand-in library as the other users: a message opens a session
// window titled with its sender, Return sends what was typed, the marks
// follow acknowledgements and receipts, history comes in pages of 20,
// recall, delete and resend change both the list and the message log, and
// three sessions share one window (Ctrl+Tab, Escape, the close prompt, the
// widths with an advanced team's member panel). The rule cases need no
// service.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/toast/toast.h"
#include "base/file/file_util.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/control/audio_capture_view.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/dragdrop/sdk_data_object.h"
#include "gui/session/emoji/emoji_form.h"
#include "gui/session/merge_item.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/team_item.h"
#include "gui/session/test/peer_recall_step.h"
#include "gui/session/test/session_test_support.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/test/talk_peer.h"
#include "localcloud/protocol/frame.h"
#include "module/service/lang_text.h"
#include "module/service/session_util.h"
#include "sdk/client.h"
#include "sdk/msglog.h"
#include "sdk/sysmsg.h"
#include "sdk/talk.h"
#include "sdk/team.h"
#include "module/audio/audio_manager.h"
#include "module/emoji/emoji_info.h"
#include "ui/box/list_box.h"
#include "ui/control/button.h"
#include "ui/control/label.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using session_test::Box;
using session_test::Form;
using session_test::LocalHistory;
using session_test::MarkOf;
using session_test::Rows;
using session_test::TextOf;
using session_test::TypeAndReturn;
using localcloud::testing::Service;
using localcloud::testing::Standin;

// ---- Rules that need no service -------------------------------------------

TEST(SessionRulesTest, OnlyWebAndMailLinksLeaveTheProgram) {
  const struct {
    const wchar_t* url;
    bool open;
  } cases[] = {
      {L"https://example.org", true},       {L"HTTP://example.org/a?b=1", true},
      {L"mailto:someone@example.org", true}, {L"file:///c:/windows/notepad.exe", false},
      {L"\\\\host\\share", false},           {L"calc.exe", false},
      {L"javascript:alert(1)", false},       {L"c:\\windows\\system32", false},
      {L"https://", false},                  {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.open, IsOpenableMessageLink(c.url)) << c.url;
}

TEST(SessionRulesTest, FileSizeLimitAndItsRefusalFollowTheSetting) {
  app_test::TempFolder folder;
  const std::wstring empty = folder.path() + L"empty.bin", exact = folder.path() + L"exact.bin",
                     over = folder.path() + L"over.bin";
  ASSERT_TRUE(app_test::WriteTextFile(empty, ""));
  ASSERT_TRUE(app_test::WriteTextFile(exact, std::string(1048576, 'x')));
  ASSERT_TRUE(app_test::WriteTextFile(over, std::string(1048577, 'x')));
  EXPECT_FALSE(CheckFileSize(empty, 1));
  EXPECT_TRUE(CheckFileSize(exact, 1));
  EXPECT_FALSE(CheckFileSize(over, 1));
  EXPECT_TRUE(CheckFileSize(over, 2));
  EXPECT_FALSE(CheckFileSize(folder.path() + L"missing.bin", 15));
  // The refusal names the limit in force, not a fixed 15.
  EXPECT_NE(std::wstring::npos, FileSizeRefusalText(20).find(L"20"));
  EXPECT_EQ(std::wstring::npos, FileSizeRefusalText(20).find(L"15"));
}

TEST(SessionRulesTest, TypingNoticesAtMostEveryFiveSecondsAndAfterTheClockWentBack) {
  EXPECT_TRUE(TypingNoticeDue(0, 1000));
  EXPECT_FALSE(TypingNoticeDue(1000, 1000));
  EXPECT_FALSE(TypingNoticeDue(1000, 1005));
  EXPECT_TRUE(TypingNoticeDue(1000, 1006));
  // The clock was set back an hour: typing is announced again at once.
  EXPECT_TRUE(TypingNoticeDue(1000, 1000 - 3600));
}

// ---- Against the local service ---------------------------------------------

using Peer = localcloud::testing::TalkPeer;

bool HistoryHas(const std::string& id, const std::string& client_id) {
  for (const vel::IMMessage& msg : LocalHistory(id, vel::kVELSessionTypeP2P)) {
    if (msg.client_msg_id == client_id) return true;
  }
  return false;
}

class SessionWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("sessbox");
    me_ = session_test::SignInForChat(lesson_.teacher, lesson_.id);
  }

  static void TearDownTestSuite() {
    if (!me_.empty()) session_test::SignOut(me_);
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty());
  }

  void TearDown() override { session_test::CloseSessionWindows(); }

  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
};

localcloud::testing::TestLesson SessionWindowTest::lesson_;
std::string SessionWindowTest::me_;

TEST_F(SessionWindowTest, IncomingMessageOpensWindowReturnSendsAndMarksFollowAckAndReceipt) {
  Peer peer("sessbox_p1");
  ASSERT_TRUE(peer.Start(lesson_.student, lesson_.id));
  const std::string peer_id = lesson_.student;

  peer.SendText(0, me_, "你好，老师");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(peer_id) != nullptr; }));
  RunOnUiThread([&] {
    SessionForm* form = Form();
    ASSERT_NE(form, nullptr);
    // Opened by a message: minimised, not activated.
    EXPECT_TRUE(::IsIconic(form->GetHWND()));
    ::ShowWindow(form->GetHWND(), SW_RESTORE);
  });
  // Titled with the sender's name once the name card is in.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return Box(peer_id) && Box(peer_id)->GetTitleName() == L"小林"; }));
  RunOnUiThread([&] {
    SessionBox* box = Box(peer_id);
    ASSERT_EQ(1u, box->bubbles_in_order().size());
    EXPECT_EQ("你好，老师", TextOf(box->bubbles_in_order().back()));
    auto* title = dynamic_cast<ui::Label*>(Form()->FindSubControl(box, L"label_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(L"小林", title->GetText());
  });

  // Typed text with an emoticon tag, sent with Return.
  const size_t mark = peer.inbox.Size();
  RunOnUiThread([&] { TypeAndReturn(Form(), L"收到[微笑] ok"); });
  const Json::Value received = peer.Received(mark);
  EXPECT_EQ("收到[微笑] ok", received["msg_body"].asString());
  std::string sent_id;
  RunOnUiThread([&] {
    SessionBox* box = Box(peer_id);
    ASSERT_EQ(2u, box->bubbles_in_order().size());
    sent_id = box->bubbles_in_order().back()->GetMessageRecord().client_msg_id;
    EXPECT_TRUE(box->input_edit()->GetText().empty());
  });
  EXPECT_EQ(sent_id, received["client_msg_id"].asString());
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return MarkOf(Box(peer_id)->FindBubble(sent_id)).empty(); }))
      << "the sent mark (no pending mark) after the acknowledgement";

  // The peer reads it: the read mark.
  ASSERT_EQ(200, peer.SendReceipt(received));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return MarkOf(Box(peer_id)->FindBubble(sent_id)) == "receipt"; }));
  RunOnUiThread([&] {
    EXPECT_EQ(sent_id, Box(peer_id)->receipt_msg_id());
    app_test::SaveScreenshot(Form(), L"session_p2p");
  });
}

TEST_F(SessionWindowTest, HistoryComesInPagesOfTwentyUntilAllIsShown) {
  Peer peer("sessbox_p2");
  ASSERT_TRUE(peer.Start("sessbox_s2", lesson_.id));
  // 25 messages while no box is open; each one opens nothing once a
  // window exists, so the window is closed again right after the first.
  for (int i = 0; i < 25; ++i) peer.SendText(0, me_, "page " + std::to_string(i));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box("sessbox_s2") != nullptr; }));
  RunOnUiThread([] { Form()->CloseSessionBox("sessbox_s2"); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box("sessbox_s2") == nullptr && Form() == nullptr; }));

  RunOnUiThread([] { SessionManager::GetInstance()->OpenSessionBox(0, false, "sessbox_s2"); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [] { return Box("sessbox_s2") && Box("sessbox_s2")->bubbles_in_order().size() == 20; }));
  RunOnUiThread([] {
    SessionBox* box = Box("sessbox_s2");
    std::vector<std::wstring> rows = Rows(box);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(kCellLoadMore, rows.front());
    EXPECT_EQ("page 24", TextOf(box->bubbles_in_order().back()));
    auto* more = dynamic_cast<ui::Button*>(Form()->FindSubControl(box->msg_list(), kCellLoadMoreButton));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->IsEnabled());
    // The user asks for more: the rest arrives above, and the end is told.
    ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
    Form()->SendNotify(more, ui::kEventClick);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box("sessbox_s2")->bubbles_in_order().size() == 25; }));
  RunOnUiThread([] {
    SessionBox* box = Box("sessbox_s2");
    EXPECT_EQ("page 0", TextOf(box->bubbles_in_order().front()));
    auto* more = dynamic_cast<ui::Button*>(Form()->FindSubControl(box->msg_list(), kCellLoadMoreButton));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(L"已显示全部历史消息", more->GetText());
    EXPECT_FALSE(more->IsEnabled());
  });
}

TEST_F(SessionWindowTest, AcknowledgementCodesSetTheMarksAndAcceptedMessagesTakeTheServiceTime) {
  RunOnUiThread([] { SessionManager::GetInstance()->OpenSessionBox(0, false, "sessbox_s3"); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return Box("sessbox_s3") != nullptr; }));
  const struct {
    int code;
    const char* mark;
  } cases[] = {{200, ""}, {10404, "resend"}, {10200, "resend"}, {408, "resend"}};
  for (const auto& c : cases) {
    RunOnUiThread([&] {
      SessionBox* box = Box("sessbox_s3");
      vel::IMMessage msg;
      box->PackageMsg(msg);
      msg.content = "code " + std::to_string(c.code);
      box->AddSendingMsg(msg);
      MsgBubbleItem* bubble = box->FindBubble(msg.client_msg_id);
      EXPECT_EQ("sending", MarkOf(bubble));
      // The service's time for the message, a moment after the local one.
      const int64_t local_time = msg.timetag;
      ASSERT_GT(local_time, 1700000000000) << "the box stamps a real time";
      const int64_t server_time = local_time + 1234;
      box->OnSendMsgResult(msg.client_msg_id, c.code, server_time);
      EXPECT_EQ(c.mark, MarkOf(bubble)) << c.code;
      // Taken only from an accepted message; a refused one keeps its own.
      EXPECT_EQ(c.code == 200 ? server_time : local_time, bubble->GetMessageRecord().timetag) << c.code;
    });
  }
}

// Opens the chat with |peer_id| and sends |texts| from its box; |ids| gets
// their ids once the service has acknowledged them all.
void OpenChatAndSend(const std::string& peer_id, std::initializer_list<const char*> texts, std::vector<std::string>* ids) {
  RunOnUiThread([&] { SessionManager::GetInstance()->OpenSessionBox(0, false, peer_id); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(peer_id) != nullptr; }));
  RunOnUiThread([&] {
    for (const char* text : texts) {
      Box(peer_id)->SendText(text);
      ids->push_back(Box(peer_id)->bubbles_in_order().back()->GetMessageRecord().client_msg_id);
    }
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    return std::all_of(ids->begin(), ids->end(),
                       [&](const std::string& id) { return MarkOf(Box(peer_id)->FindBubble(id)).empty(); });
  }));
}

TEST_F(SessionWindowTest, RecallDeleteAndResendChangeListAndLog) {
  Peer peer("sessbox_p3");
  ASSERT_TRUE(peer.Start("sessbox_s1", lesson_.id));
  const std::string peer_id = "sessbox_s1";
  // Two own messages, acknowledged.
  std::vector<std::string> ids;
  ASSERT_NO_FATAL_FAILURE(OpenChatAndSend(peer_id, {"to delete", "to recall"}, &ids));
  const std::string keep_id = ids[0], recall_id = ids[1];

  // Recall from the bubble's menu: the bubble gives way to a notice, which
  // the log keeps.
  const size_t rows_before = Rows(Box(peer_id)).size();
  RunOnUiThread([&] { Form()->SendNotify(Box(peer_id)->FindBubble(recall_id), ui::kEventNotify, 6); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(peer_id)->FindBubble(recall_id) == nullptr; }));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Rows(Box(peer_id)).size() == rows_before; }));
  bool notice_in_log = false;
  for (const vel::IMMessage& msg : LocalHistory(peer_id, vel::kVELSessionTypeP2P)) {
    Json::Value attach;
    if (StringToJson(msg.attach, attach) && attach["comment"].asString() == "is_recall_notification")
      notice_in_log = msg.content == "我撤回了一条消息";
  }
  EXPECT_TRUE(notice_in_log);

  // The peer recalls one of theirs.
  ASSERT_NO_FATAL_FAILURE(session_test::PeerSendsAndRecalls(&peer, me_, peer_id, "oops"));

  // Delete: gone from the list and from the log.
  ASSERT_TRUE(HistoryHas(peer_id, keep_id));
  RunOnUiThread([&] { Form()->SendNotify(Box(peer_id)->FindBubble(keep_id), ui::kEventNotify, 2); });
  RunOnUiThread([&] { EXPECT_EQ(nullptr, Box(peer_id)->FindBubble(keep_id)); });
  // The log answers on its own time; asked from the test's thread.
  bool deleted = false;
  for (int i = 0; i < 300 && !deleted; ++i) {
    deleted = !HistoryHas(peer_id, keep_id);
    if (!deleted) ::Sleep(100);
  }
  EXPECT_TRUE(deleted);

  // Resend from the failed mark: the same id again at the bottom, sent.
  std::string failed_id;
  RunOnUiThread([&] {
    SessionBox* box = Box(peer_id);
    box->SendText("again");
    failed_id = box->bubbles_in_order().back()->GetMessageRecord().client_msg_id;
    box->OnSendMsgResult(failed_id, 10404, 0);
    EXPECT_EQ("resend", MarkOf(box->FindBubble(failed_id)));
    Form()->SendNotify(box->FindBubble(failed_id), ui::kEventNotify, 0);
    EXPECT_EQ(failed_id, box->bubbles_in_order().back()->GetMessageRecord().client_msg_id);
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return MarkOf(Box(peer_id)->FindBubble(failed_id)).empty(); }));
}

// The texts of the UI thread's windows of |class_name| (message boxes,
// toasts) now open, closing them.
std::vector<std::wstring> TakeWindowTexts(const wchar_t* class_name) {
  std::vector<std::wstring> texts;
  for (HWND hwnd : app_test::FindUiThreadWindows(class_name)) {
    if (ui::Window* window = app_test::ToolkitWindow(hwnd)) {
      ui::Control* content = window->FindControl(L"content");
      if (auto* label = dynamic_cast<ui::Label*>(content)) texts.push_back(label->GetText());
      if (auto* edit = dynamic_cast<ui::RichEdit*>(content)) texts.push_back(edit->GetText());
    }
    ::DestroyWindow(hwnd);
  }
  return texts;
}

std::vector<std::wstring> TakeToasts() { return TakeWindowTexts(Toast::kClassName); }
std::vector<std::wstring> TakeMessageBoxes() { return TakeWindowTexts(MsgBox::kClassName); }

// The service refuses to delete the log entry, then to recall: the message
// stays where it was, in the list and in the log, and the user is told.
TEST_F(SessionWindowTest, RefusedDeleteAndRecallKeepTheMessageAndSaySo) {
  const std::string peer_id = "sessbox_s2";
  std::vector<std::string> ids;
  ASSERT_NO_FATAL_FAILURE(OpenChatAndSend(peer_id, {"stays put", "below it"}, &ids));
  const std::string first_id = ids[0], second_id = ids[1];
  const std::vector<std::wstring> rows = Rows(Box(peer_id));
  RunOnUiThread([] { TakeToasts(); });

  struct Undo {
    ~Undo() {
      localcloud::testing::FailRequests(me_, "msglog.delete", 0);
      localcloud::testing::FailRequests(me_, "talk.recall", 0);
    }
  } undo;
  ASSERT_TRUE(localcloud::testing::FailRequests(me_, "msglog.delete", 500));
  RunOnUiThread([&] { Form()->SendNotify(Box(peer_id)->FindBubble(first_id), ui::kEventNotify, 2); });
  std::vector<std::wstring> toasts;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    toasts = TakeToasts();
    return !toasts.empty();
  }));
  EXPECT_EQ(toasts, std::vector<std::wstring>{LangText(L"STRID_SESSION_DELETE_FAILED")});
  EXPECT_EQ(Rows(Box(peer_id)), rows) << "back in its place";
  RunOnUiThread([&] {
    const auto& order = Box(peer_id)->bubbles_in_order();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ((*std::prev(order.end(), 2))->GetMessageRecord().client_msg_id, first_id);
    EXPECT_EQ(order.back()->GetMessageRecord().client_msg_id, second_id);
  });
  EXPECT_TRUE(HistoryHas(peer_id, first_id));

  ASSERT_TRUE(localcloud::testing::FailRequests(me_, "talk.recall", 500));
  RunOnUiThread([&] { Form()->SendNotify(Box(peer_id)->FindBubble(second_id), ui::kEventNotify, 6); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    toasts = TakeToasts();
    return !toasts.empty();
  }));
  EXPECT_EQ(toasts, std::vector<std::wstring>{LangText(L"STRID_SESSION_RECALL_FAILED")});
  EXPECT_EQ(Rows(Box(peer_id)), rows);
  RunOnUiThread([&] { EXPECT_NE(Box(peer_id)->FindBubble(second_id), nullptr); });
  EXPECT_TRUE(HistoryHas(peer_id, second_id));
}

TEST_F(SessionWindowTest, ThreeSessionsShareOneWindow) {
  // An advanced team of the teacher and the three students.
  std::string tid;
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetName("周三阅读组");
    info.SetType(vel::kVELTeamTypeAdvanced);
    vel::Team::CreateTeamAsync(info, {"sessbox_s1", "sessbox_s2", "sessbox_s3"}, "",
                               [&tid](const vel::TeamEvent& event) {
                                 if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
                               });
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !tid.empty(); }));

  RunOnUiThread([&] {
    SessionManager* manager = SessionManager::GetInstance();
    manager->OpenSessionBox(0, false, "sessbox_s1");
    manager->OpenSessionBox(0, false, "sessbox_s2");
    SessionForm* form = Form();
    ASSERT_NE(form, nullptr);
    ::ShowWindow(form->GetHWND(), SW_RESTORE);
    EXPECT_EQ(2, form->GetBoxCount());
    EXPECT_TRUE(form->merge_list()->IsVisible());
    RECT rc = {};
    ::GetWindowRect(form->GetHWND(), &rc);
    const RECT shadow = form->GetShadowMargin();
    EXPECT_EQ(180 + 550 + shadow.left + shadow.right, rc.right - rc.left);
    manager->OpenSessionBox(1, false, tid);
  });
  // The advanced team widens the window and lists its members, owner first.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    SessionForm* form = Form();
    RECT rc = {};
    ::GetWindowRect(form->GetHWND(), &rc);
    const RECT shadow = form->GetShadowMargin();
    return rc.right - rc.left == 180 + 740 + shadow.left + shadow.right;
  }));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        auto* members = dynamic_cast<ui::ListBox*>(Form()->FindSubControl(Box(tid), L"member_list"));
        // Invited students are not members until they accept; the owner is.
        return members && members->GetCount() >= 1;
      }));
  RunOnUiThread([&] {
    auto* members = dynamic_cast<ui::ListBox*>(Form()->FindSubControl(Box(tid), L"member_list"));
    auto* first = dynamic_cast<TeamItem*>(members->GetItemAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(me_, first->GetAccountId());
    EXPECT_EQ(L"周三阅读组", Box(tid)->GetTitleName());
    app_test::SaveScreenshot(Form(), L"session_team");

    // Ctrl+Tab cycles through the entries, from the last back to the first.
    SessionForm* form = Form();
    EXPECT_EQ(Box(tid), form->active_box());
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(Box("sessbox_s1"), form->active_box());
    ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(Box("sessbox_s2"), form->active_box());
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);

    // Escape closes the active session.
    ::SendMessageW(form->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(nullptr, Box("sessbox_s2"));
    EXPECT_EQ(2, form->GetBoxCount());

    // The close button asks first; "取消" keeps both.
    ::SendMessageW(form->GetHWND(), WM_CLOSE, 0, 0);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [] { return !app_test::FindUiThreadWindows(MsgBox::kClassName).empty(); }));
  RunOnUiThread([] {
    ui::Window* box = app_test::ToolkitWindow(app_test::FindUiThreadWindows(MsgBox::kClassName).front());
    ui::Control* content = box->FindControl(L"content");
    ASSERT_NE(content, nullptr);
    auto* label = dynamic_cast<ui::Label*>(content);
    ASSERT_NE(label, nullptr);
    // The table's text: "当前窗口包含多个会话，确定要关闭窗口吗？" in Chinese.
    EXPECT_EQ(ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_SESSION_CLOSE_ALL"), label->GetText());
  });
}

// Opens the chat with |peer_id| in a window in front, as the user who
// works in it has it.
void OpenInFront(const std::string& peer_id) {
  RunOnUiThread([&] {
    ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, peer_id));
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNORMAL);
    ::SetForegroundWindow(Form()->GetHWND());
    ::UpdateWindow(Form()->GetHWND());
  });
}

// A click on a named control of the active box, as the mouse gives it.
void ClickInBox(const std::string& session_id, const wchar_t* name) {
  RunOnUiThread([&] {
    ui::Control* control = Form()->FindSubControl(Box(session_id), name);
    ASSERT_NE(nullptr, control) << name;
    app_test::ClickOnUiThread(Form(), control);
  });
}

EmojiForm* OpenPicker() {
  EmojiForm* picker = nullptr;
  app_test::WaitOnUiThreadUntil([&] {
    for (HWND hwnd : app_test::FindUiThreadWindows(EmojiForm::kClassName))
      picker = dynamic_cast<EmojiForm*>(app_test::ToolkitWindow(hwnd));
    return picker != nullptr && !picker->closing();
  });
  if (!picker) return nullptr;
  // A user clicks what has been painted, once the fade-in is over.
  app_test::WaitUntilSettled(picker);
  return picker;
}

// A 24-bit bitmap file of |width| x |height| with a colour ramp.
std::string BitmapFile(int width, int height) {
  const int row = (width * 3 + 3) / 4 * 4;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(row * height);
  std::string data(reinterpret_cast<const char*>(&file), sizeof(file));
  data.append(reinterpret_cast<const char*>(&info), sizeof(info));
  std::string pixels(static_cast<size_t>(row) * height, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      char* pixel = &pixels[static_cast<size_t>(y) * row + x * 3];
      pixel[0] = static_cast<char>(x * 255 / width);
      pixel[1] = static_cast<char>(y * 255 / height);
      pixel[2] = static_cast<char>(128);
    }
  }
  return data + pixels;
}

// What another program's drag ended with: the drop's effect and the last
// effect the window showed under the mouse; -1 when the drag did not run.
struct DragOutcome {
  long effect = -1;
  long feedback = -1;
};

// Another program drags |items| (files, or one text) from the screen's
// corner to the screen point |to| and releases the button there.
DragOutcome DragFromAnotherProgram(POINT to, const wchar_t* kind, const std::vector<std::wstring>& items) {
  std::wstring command = L"\"" + app_test::ProgramFolder() + L"session_drag_source.exe\" " + std::to_wstring(to.x) +
                         L" " + std::to_wstring(to.y) + L" " + kind;
  for (const std::wstring& item : items) command += L" \"" + item + L"\"";
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  DragOutcome outcome;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return outcome;
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process = {};
  const bool started =
      ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(write);
  std::string output;
  if (started) {
    // The pipe ends when the program does.
    char buffer[256];
    DWORD got = 0;
    while (::ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(read);
  sscanf(output.c_str(), "effect %ld feedback %ld", &outcome.effect, &outcome.feedback);
  return outcome;
}

std::vector<RichEditContentItem> InputItemsOf(SessionBox* box) {
  std::vector<RichEditContentItem> items;
  ITextServices* services = box->input_edit()->GetTextServices();
  GetRichEditContentItems(services, items);
  services->Release();
  return items;
}

// Explorer's and an editor's drags, from a program of their own, onto the
// chat window: over the message list nothing is taken; over the input
// folders are refused one by one, pictures of any size and files go into it
// (the files too large with one tip and a trace line each), text goes in as
// text, Unicode or an older program's ANSI; the send button sends them all.
TEST_F(SessionWindowTest, DropsFromAnotherProgramGoIntoTheInputAndAreSent) {
  Peer peer("sessbox_drop");
  ASSERT_TRUE(peer.Start(lesson_.student, lesson_.id));
  const std::string peer_id = lesson_.student;
  app_test::TempFolder folder;
  const std::wstring dir_a = folder.path() + L"文件夹一", dir_b = folder.path() + L"folder two";
  ::CreateDirectoryW(dir_a.c_str(), nullptr);
  ::CreateDirectoryW(dir_b.c_str(), nullptr);
  const std::wstring picture = folder.path() + L"图片.png";
  ASSERT_TRUE(::CopyFileW((app_test::ProgramFolder() + L"res\\icons\\file_zip.png").c_str(), picture.c_str(), FALSE));
  const std::wstring notes = folder.path() + L"笔记.txt";
  ASSERT_TRUE(app_test::WriteTextFile(notes, std::string(1024, 'n')));
  const std::wstring big_doc = folder.path() + L"big.doc";
  const std::wstring big_picture = folder.path() + L"big.bmp";
  ASSERT_TRUE(app_test::WriteTextFile(big_doc, std::string(20 * 1048576, 'd')));
  ASSERT_TRUE(app_test::WriteTextFile(big_picture, BitmapFile(2600, 2700)));  // 21 MB

  OpenInFront(peer_id);
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Box(peer_id) && Box(peer_id)->input_edit(); }));
  POINT inside = {}, over_list = {};
  RunOnUiThread([&] {
    const RECT input = Box(peer_id)->input_edit()->GetPos();
    inside = POINT{(input.left + input.right) / 2, (input.top + input.bottom) / 2};
    ::ClientToScreen(Form()->GetHWND(), &inside);
    const RECT list = Box(peer_id)->msg_list()->GetPos();
    over_list = POINT{(list.left + list.right) / 2, (list.top + list.bottom) / 2};
    ::ClientToScreen(Form()->GetHWND(), &over_list);
  });

  // Over the message list the window takes nothing.
  DragOutcome outcome = DragFromAnotherProgram(over_list, L"files", {notes});
  EXPECT_EQ(DROPEFFECT_NONE, outcome.effect);
  EXPECT_EQ(DROPEFFECT_NONE, outcome.feedback);
  RunOnUiThread([&] { EXPECT_TRUE(InputItemsOf(Box(peer_id)).empty()); });

  // Over the input: copied, never moved.
  testing::internal::CaptureStdout();
  outcome = DragFromAnotherProgram(inside, L"files",
                                   {dir_a, picture, big_doc, notes, dir_b, big_picture, folder.path() + L"missing.txt"});
  EXPECT_EQ(DROPEFFECT_COPY, outcome.effect);
  EXPECT_EQ(DROPEFFECT_COPY, outcome.feedback);
  // Reading a 21 MB picture takes a while on a busy machine.
  const bool all_in =
      app_test::WaitOnUiThreadUntil([&] { return InputItemsOf(Box(peer_id)).size() == 3; }, 12000);
  const std::string trace = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(all_in) << [&] {
    std::string held;
    RunOnUiThread([&] {
      for (const RichEditContentItem& item : InputItemsOf(Box(peer_id)))
        held += std::to_string(item.type) + " " + vbase::UTF16ToUTF8(item.text) + "\n";
    });
    return held;
  }();
  RunOnUiThread([&] {
    const std::vector<RichEditContentItem> items = InputItemsOf(Box(peer_id));
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(RE_OLE_TYPE_IMAGE, items[0].type);
    EXPECT_EQ(picture, items[0].text);
    EXPECT_EQ(RE_OLE_TYPE_FILE, items[1].type);
    EXPECT_EQ(notes, items[1].text);
    EXPECT_EQ(RE_OLE_TYPE_IMAGE, items[2].type) << "a picture takes no size test";
    EXPECT_EQ(big_picture, items[2].text);
    ::UpdateWindow(Form()->GetHWND());
    app_test::SaveScreenshot(Form(), L"session_toolbar_dropped");
  });
  // One tip per folder, one for the oversized file, whose path is traced.
  std::vector<std::wstring> tips;
  RunOnUiThread([&] { tips = TakeMessageBoxes(); });
  EXPECT_EQ(3u, tips.size());
  EXPECT_EQ(1, std::count(tips.begin(), tips.end(), FileSizeRefusalText(15)));
  EXPECT_NE(std::string::npos, trace.find("Send File " + vbase::UTF16ToUTF8(big_doc) + "\n")) << trace;
  EXPECT_EQ(std::string::npos, trace.find("Send File " + vbase::UTF16ToUTF8(big_picture))) << trace;
  EXPECT_TRUE(::GetFileAttributesW(notes.c_str()) != INVALID_FILE_ATTRIBUTES) << "the source keeps its file";

  // An editor's text, after the files, and an older program's ANSI text.
  outcome = DragFromAnotherProgram(inside, L"text", {L"拖进来的字 dragged words"});
  EXPECT_EQ(DROPEFFECT_COPY, outcome.effect);
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return InputItemsOf(Box(peer_id)).size() == 4; }));
  outcome = DragFromAnotherProgram(inside, L"ansi", {L" old words, café"});
  EXPECT_EQ(DROPEFFECT_COPY, outcome.effect);
  EXPECT_EQ(DROPEFFECT_COPY, outcome.feedback);
  const std::wstring typed = L"拖进来的字 dragged words old words, café";
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    const std::vector<RichEditContentItem> items = InputItemsOf(Box(peer_id));
    return items.size() == 4 && items[3].text == typed;
  })) << "the ANSI text joins the input's text";

  // Send: the pictures, the file and the text go to the peer (the text,
  // which uploads nothing, may arrive first).
  const size_t mark = peer.inbox.Size();
  ClickInBox(peer_id, L"btn_send");
  std::multimap<int, Json::Value> by_type;
  for (size_t i = 0; i < 4; ++i) {
    const Json::Value received = peer.Received(mark + i);
    by_type.emplace(received["msg_type"].asInt(), received);
  }
  ASSERT_EQ(1u, by_type.count(0)) << "a text";
  ASSERT_EQ(2u, by_type.count(1)) << "two pictures, the large one shrunk";
  ASSERT_EQ(1u, by_type.count(6)) << "a file";
  Json::Value attach;
  ASSERT_TRUE(StringToJson(by_type.find(6)->second["msg_attach"].asString(), attach));
  EXPECT_EQ("笔记.txt", attach["name"].asString());
  EXPECT_EQ(vbase::UTF16ToUTF8(typed), by_type.find(0)->second["msg_body"].asString());
}

// Ctrl+V in the box's input: the client's own content comes back with its
// pictures and files (Wine's rich edit never offers it to the input's OLE
// callback), copied files come as dropped ones, anything else as text.
TEST_F(SessionWindowTest, CtrlVPastesOwnContentAndFilesThemselvesAndTheRestAsText) {
  const std::string peer_id = lesson_.student;
  app_test::TempFolder folder;
  const std::wstring picture = folder.path() + L"图片.png";
  ASSERT_TRUE(::CopyFileW((app_test::ProgramFolder() + L"res\\icons\\file_zip.png").c_str(), picture.c_str(), FALSE));
  const std::wstring notes = folder.path() + L"笔记.txt";
  ASSERT_TRUE(app_test::WriteTextFile(notes, "notes"));
  const UINT own_format = ::RegisterClipboardFormatW(kRichEditClipboardFormat);
  const std::string own_xml = vbase::UTF16ToUTF8(
      L"<RichEditFormat><EditElement type=\"0\">看</EditElement><EditElement type=\"2\" filepath=\"" + picture +
      L"\"/><EditElement type=\"4\" filepath=\"" + notes + L"\"/></RichEditFormat>");
  const struct {
    const char* what;
    UINT format;
    HGLOBAL (*make)(const std::string& xml, const std::wstring& picture);
    std::vector<int> kinds;  // -1 for a text run
  } cases[] = {
      {"own content", own_format,
       [](const std::string& xml, const std::wstring&) {
         HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, xml.size() + 1);
         memcpy(::GlobalLock(block), xml.c_str(), xml.size() + 1);
         ::GlobalUnlock(block);
         return block;
       },
       {-1, RE_OLE_TYPE_IMAGE, RE_OLE_TYPE_FILE}},
      {"own format naming a folder, a missing file and a device", own_format,
       [](const std::string&, const std::wstring&) {
         const char xml[] =
             "<RichEditFormat><EditElement type=\"4\" filepath=\"C:\\windows\"/>"
             "<EditElement type=\"2\" filepath=\"C:\\no\\such.png\"/>"
             "<EditElement type=\"4\" filepath=\"C:\\nul\"/></RichEditFormat>";
         HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(xml));
         memcpy(::GlobalLock(block), xml, sizeof(xml));
         ::GlobalUnlock(block);
         return block;
       },
       {}},
      {"copied files", CF_HDROP,
       [](const std::string&, const std::wstring& picture) { return MakeFileDropList({picture}); },
       {RE_OLE_TYPE_IMAGE}},
      {"text", CF_UNICODETEXT,
       [](const std::string&, const std::wstring&) {
         HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(L"plain"));
         memcpy(::GlobalLock(block), L"plain", sizeof(L"plain"));
         ::GlobalUnlock(block);
         return block;
       },
       {-1}},
  };
  RunOnUiThread([&] {
    ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, peer_id));
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
  });
  for (const auto& c : cases) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::SetClipboardData(c.format, c.make(own_xml, picture));
    ::CloseClipboard();
    std::vector<int> kinds;
    RunOnUiThread([&] {
      ui::RichEdit* input = Box(peer_id)->input_edit();
      input->SetText(L"");
      input->SetFocus();
      BYTE keys[256] = {};
      ::GetKeyboardState(keys);
      keys[VK_CONTROL] = 0x80;
      ::SetKeyboardState(keys);
      ::SendMessageW(Form()->GetHWND(), WM_KEYDOWN, 'V', 1);
      keys[VK_CONTROL] = 0;
      ::SetKeyboardState(keys);
      std::vector<RichEditContentItem> items;
      ITextServices* services = input->GetTextServices();
      GetRichEditContentItems(services, items);
      services->Release();
      for (const RichEditContentItem& item : items) kinds.push_back(item.type == RE_OLE_TYPE_TEXT ? -1 : item.type);
    });
    EXPECT_EQ(c.kinds, kinds) << c.what;
  }
}

// A key pressed in the session window, with Ctrl held when |ctrl|.
void PressKey(UINT key, bool ctrl) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  ::SetKeyboardState(keys);
  ::SendMessageW(Form()->GetHWND(), WM_KEYDOWN, key, 1);
  ::SendMessageW(Form()->GetHWND(), WM_KEYUP, key, 0xC0000001);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
}

std::vector<RichEditContentItem> InputItems(const std::string& session_id) {
  std::vector<RichEditContentItem> items;
  ITextServices* services = Box(session_id)->input_edit()->GetTextServices();
  GetRichEditContentItems(services, items);
  services->Release();
  return items;
}

// Ctrl+C in one chat's input and Ctrl+V in another's bring the text, the
// emoticons, the pictures and the files across; Ctrl+X empties the first.
TEST_F(SessionWindowTest, CopyAndCutBetweenTwoChatInputsKeepEveryElement) {
  const std::string first = lesson_.student;
  const std::string second = "sessbox_copy_to";
  app_test::TempFolder folder;
  const std::wstring picture = folder.path() + L"图片.png";
  ASSERT_TRUE(::CopyFileW((app_test::ProgramFolder() + L"res\\icons\\file_zip.png").c_str(), picture.c_str(), FALSE));
  const std::wstring notes = folder.path() + L"笔记.txt";
  ASSERT_TRUE(app_test::WriteTextFile(notes, "notes"));
  RunOnUiThread([&] {
    ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, second));
    ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, first));
    ::ShowWindow(Form()->GetHWND(), SW_SHOWNOACTIVATE);
  });
  // Text typed, a face, then a picture and a file copied in the file manager.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::SetClipboardData(CF_HDROP, MakeFileDropList({picture, notes}));
  ::CloseClipboard();
  RunOnUiThread([&] {
    Form()->SetActiveSessionBox(vbase::UTF8ToUTF16(first));
    ui::RichEdit* input = Box(first)->input_edit();
    input->SetText(L"");
    input->SetFocus();
    for (wchar_t c : std::wstring(L"看这里")) ::SendMessageW(Form()->GetHWND(), WM_CHAR, c, 1);
    std::wstring face;
    ASSERT_TRUE(emoji::GetEmojiFileByTag(L"[微笑]", face));
    InsertFaceToEdit(input, face, L"[微笑]");
    PressKey('V', true);
  });
  std::vector<RichEditContentItem> copied;
  RunOnUiThread([&] { copied = InputItems(first); });
  ASSERT_EQ(3u, copied.size());
  EXPECT_EQ(L"看这里[微笑]", copied[0].text);
  EXPECT_EQ(RE_OLE_TYPE_IMAGE, copied[1].type);
  EXPECT_EQ(RE_OLE_TYPE_FILE, copied[2].type);

  auto same = [&](const std::vector<RichEditContentItem>& items) {
    if (items.size() != copied.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
      const RichEditContentItem& want = copied[i];
      if (items[i].type != want.type || items[i].text != want.text) return false;
    }
    return true;
  };
  // Ctrl+A, Ctrl+C here; Ctrl+V in the other chat.
  auto paste_into_second = [&] {
    RunOnUiThread([&] {
      Form()->SetActiveSessionBox(vbase::UTF8ToUTF16(second));
      Box(second)->input_edit()->SetFocus();
      PressKey('V', true);
    });
  };
  RunOnUiThread([&] {
    Box(first)->input_edit()->SetFocus();
    PressKey('A', true);
    PressKey('C', true);
  });
  paste_into_second();
  RunOnUiThread([&] {
    EXPECT_TRUE(same(InputItems(second)));
    EXPECT_TRUE(same(InputItems(first))) << "a copy leaves the input as it was";
  });
  // Ctrl+X empties the first; the second, emptied with Ctrl+A and Delete,
  // gets it all again (a file already in an input is not added twice).
  RunOnUiThread([&] {
    Form()->SetActiveSessionBox(vbase::UTF8ToUTF16(first));
    Box(first)->input_edit()->SetFocus();
    PressKey('A', true);
    PressKey('X', true);
    EXPECT_TRUE(InputItems(first).empty());
    Form()->SetActiveSessionBox(vbase::UTF8ToUTF16(second));
    Box(second)->input_edit()->SetFocus();
    PressKey('A', true);
    PressKey(VK_DELETE, false);
    EXPECT_TRUE(InputItems(second).empty());
  });
  paste_into_second();
  RunOnUiThread([&] { EXPECT_TRUE(same(InputItems(second))); });
}

TEST_F(SessionWindowTest, ToolBarButtonsSendOrOpenTheirFeatures) {
  Peer peer("sessbox_tools");
  ASSERT_TRUE(peer.Start(lesson_.student, lesson_.id));
  const std::string peer_id = lesson_.student;
  OpenInFront(peer_id);

  // Finger-guessing: a custom message with a value of 1 to 3.
  size_t mark = peer.inbox.Size();
  ClickInBox(peer_id, L"btn_jsb");
  Json::Value received = peer.Received(mark);
  EXPECT_EQ(100, received["msg_type"].asInt());
  EXPECT_EQ("这是一个猜拳", received["msg_body"].asString());
  Json::Value attach;
  ASSERT_TRUE(StringToJson(received["msg_attach"].asString(), attach)) << received.toStyledString();
  EXPECT_EQ(1, attach["type"].asInt());
  EXPECT_GE(attach["data"]["value"].asInt(), 1);
  EXPECT_LE(attach["data"]["value"].asInt(), 3);
  EXPECT_EQ(std::string::npos, received["msg_attach"].asString().find_first_of(" \n")) << "compact JSON";

  // The face button opens the picker; a face goes into the input and the
  // button comes back up.
  ClickInBox(peer_id, L"btn_face");
  EmojiForm* picker = OpenPicker();
  ASSERT_NE(nullptr, picker);
  RunOnUiThread([&] { ASSERT_FALSE(picker->closing()); });
  RunOnUiThread([&] {
    auto* tile = dynamic_cast<ui::Box*>(picker->FindControl(L"tile_emoj"));
    ASSERT_NE(nullptr, tile);
    ASSERT_GT(tile->GetCount(), 0u);
    app_test::ClickOnUiThread(picker, tile->GetItemAt(0));
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    std::vector<RichEditContentItem> items;
    ITextServices* services = Box(peer_id)->input_edit()->GetTextServices();
    GetRichEditContentItems(services, items);
    services->Release();
    return items.size() == 1 && items[0].type == RE_OLE_TYPE_TEXT && items[0].text.size() > 2 &&
           items[0].text.front() == L'[';
  }));
  // The picker's end (after its fade-out) puts the button back up.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    auto* face = dynamic_cast<ui::CheckBox*>(Form()->FindSubControl(Box(peer_id), L"btn_face"));
    return face && !face->IsSelected();
  }));
  RunOnUiThread([&] { Box(peer_id)->input_edit()->SetText(L""); });

  // A sticker is sent at once.
  mark = peer.inbox.Size();
  ClickInBox(peer_id, L"btn_face");
  picker = OpenPicker();
  ASSERT_NE(nullptr, picker);
  app_test::ClickControl(picker, L"sticker_op_mochi");
  RunOnUiThread([&] {
    auto* page = dynamic_cast<ui::Box*>(picker->FindControl(L"sticker_mochi"));
    ASSERT_NE(nullptr, page);
    ASSERT_GT(page->GetCount(), 2u);
    app_test::ClickOnUiThread(picker, page->GetItemAt(2));
  });
  received = peer.Received(mark);
  EXPECT_EQ(100, received["msg_type"].asInt());
  EXPECT_EQ("贴图", received["msg_body"].asString());
  ASSERT_TRUE(StringToJson(received["msg_attach"].asString(), attach));
  EXPECT_EQ(3, attach["type"].asInt());
  EXPECT_EQ("mochi", attach["data"]["catalog"].asString());
  EXPECT_EQ("mochi003", attach["data"]["chartlet"].asString());
  RunOnUiThread([&] {
    const vel::IMMessage& shown = Box(peer_id)->bubbles_in_order().back()->GetMessageRecord();
    EXPECT_EQ(100, shown.type);
    EXPECT_EQ(received["client_msg_id"].asString(), shown.client_msg_id);
  });

  // The picture button's dialog puts the chosen picture into the input.
  app_test::TempFolder folder;
  const std::wstring picture = folder.path() + L"黑板.png";
  ASSERT_TRUE(::CopyFileW((app_test::ProgramFolder() + L"res\\stickers\\kumo\\kumo001.png").c_str(),
                          picture.c_str(), FALSE));
  DWORD ui_thread = 0;
  RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  ClickInBox(peer_id, L"btn_image");
  ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread, picture, nullptr));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    std::vector<RichEditContentItem> items;
    ITextServices* services = Box(peer_id)->input_edit()->GetTextServices();
    GetRichEditContentItems(services, items);
    services->Release();
    return items.size() == 1 && items[0].type == RE_OLE_TYPE_IMAGE && items[0].text == picture;
  }));
  RunOnUiThread([&] { Box(peer_id)->input_edit()->SetText(L""); });

  // Burn after reading: the picture chosen in its dialog goes at once,
  // uploaded, as a picture to be burnt after reading.
  mark = peer.inbox.Size();
  ClickInBox(peer_id, L"btn_snapchat");
  ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread, picture, nullptr));
  received = peer.Received(mark);
  EXPECT_EQ(100, received["msg_type"].asInt());
  ASSERT_TRUE(StringToJson(received["msg_attach"].asString(), attach)) << received.toStyledString();
  EXPECT_EQ(2, attach["type"].asInt());
  EXPECT_FALSE(attach["data"]["url"].asString().empty());
  EXPECT_EQ(32u, attach["data"]["md5"].asString().size());

  // The voice button lays the recording panel over the list.
  ClickInBox(peer_id, L"btn_capture_audio");
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    ui::Control* start = Form()->FindSubControl(Box(peer_id), L"btn_start_capture");
    for (ui::Control* c = start; c; c = c->GetParent()) {
      if (dynamic_cast<AudioCaptureView*>(c)) return c->IsVisible() && start->IsVisible();
    }
    return false;
  }));
}

// Width and height from a PNG file's header.
SIZE PngSize(const std::string& png) {
  auto big_endian = [&](size_t at) {
    return static_cast<LONG>((static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                             (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]));
  };
  return png.size() < 24 ? SIZE{0, 0} : SIZE{big_endian(16), big_endian(20)};
}

// Pictures chosen with the picture button and sent with the send button
// travel as the send prepares them: a large one shrunk, its proportions
// kept, to the pixel count of 1280 x 1280; a bitmap as JPEG, a PNG as PNG.
TEST_F(SessionWindowTest, PicturesAreSentShrunkAndBitmapsAsJpeg) {
  Peer peer("sessbox_pictures");
  ASSERT_TRUE(peer.Start(lesson_.student, lesson_.id));
  const std::string peer_id = lesson_.student;
  OpenInFront(peer_id);
  app_test::TempFolder folder;
  const std::wstring wide = folder.path() + L"wide board.bmp";
  ASSERT_TRUE(app_test::WriteTextFile(wide, BitmapFile(2600, 1300)));
  const std::wstring small = folder.path() + L"sticker.png";
  ASSERT_TRUE(::CopyFileW((app_test::ProgramFolder() + L"res\\stickers\\kumo\\kumo001.png").c_str(), small.c_str(), FALSE));
  const SIZE small_size = PngSize(app_test::ReadTextFile(small));
  ASSERT_GT(small_size.cx, 0);
  const struct {
    std::wstring path;
    std::string signature;
    LONG width, height;
  } kCases[] = {
      {wide, "\xFF\xD8\xFF", 1810, 905},
      {small, "\x89PNG", small_size.cx, small_size.cy},
  };
  DWORD ui_thread = 0;
  RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  for (const auto& c : kCases) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(c.path));
    ClickInBox(peer_id, L"btn_image");
    ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread, c.path, nullptr));
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
      std::vector<RichEditContentItem> items;
      ITextServices* services = Box(peer_id)->input_edit()->GetTextServices();
      GetRichEditContentItems(services, items);
      services->Release();
      return items.size() == 1 && items[0].type == RE_OLE_TYPE_IMAGE;
    }));
    const size_t mark = peer.inbox.Size();
    ClickInBox(peer_id, L"btn_send");
    const Json::Value received = peer.Received(mark);
    EXPECT_EQ(1, received["msg_type"].asInt());
    Json::Value attach;
    ASSERT_TRUE(StringToJson(received["msg_attach"].asString(), attach)) << received.toStyledString();
    EXPECT_EQ(c.width, attach["w"].asInt());
    EXPECT_EQ(c.height, attach["h"].asInt());
    std::string stored;
    RunOnUiThread([&] {
      stored = app_test::ReadTextFile(vbase::UTF8ToUTF16(Box(peer_id)->bubbles_in_order().back()->GetMessageRecord().local_res_path));
    });
    EXPECT_EQ(c.signature, stored.substr(0, c.signature.size()));
    EXPECT_EQ(static_cast<int64_t>(stored.size()), attach["size"].asInt64());
  }
}

TEST_F(SessionWindowTest, VoicePlaybackFailuresOfTheBoxsSessionAreShown) {
  const std::string peer_id = lesson_.student;
  RunOnUiThread([&] { ASSERT_NE(nullptr, SessionManager::GetInstance()->OpenSessionBox(0, false, peer_id)); });
  std::vector<std::wstring> tips;
  RunOnUiThread([&] {
    TakeMessageBoxes();
    AudioManager* audio = AudioManager::GetInstance();
    audio->InvokePlayAudioCallback(200, peer_id, "not-shown");  // started: nothing to show
    audio->InvokePlayAudioCallback(500, "another-session", "x");
    audio->InvokeStopAudioCallback(peer_id, "not-shown");
    audio->InvokePlayAudioCallback(10403, peer_id, "not-shown");
    tips = TakeMessageBoxes();
  });
  ASSERT_EQ(1u, tips.size());
  EXPECT_NE(std::wstring::npos, tips[0].find(L"10403")) << tips[0];
}

}  // namespace
}  // namespace vel_comp
