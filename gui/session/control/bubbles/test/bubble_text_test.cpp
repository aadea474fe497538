// The row every bubble shares, the text bubble, the notice cell and the link
// rules, in a chat list of a real window with the product's skins: marks by
// status, both sides laid out and painted, copying, clicks that reach the
// owner, the right-click menu, and links that open only on the web or mail.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_text.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/control/bubbles/test/bubble_test_support.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "module/emoji/emoji_info.h"
#include "module/service/lang_text.h"
#include "module/service/photo_service.h"
#include "ui/control/label.h"
#include "ui/richedit/clipboard_text.h"

namespace {

using bubble_test::AddBubble;
using bubble_test::ChatHost;
using bubble_test::MakeMessage;
using vel_comp::FindSubControlByName;
using vel_comp::MsgBubbleItem;
using vel_comp::MsgBubbleText;

class BubbleTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    app_test::RunOnUiThread([] {
      ::OleInitialize(nullptr);
      vel_comp::emoji::LoadEmoji();
      LoginSession::GetInstance()->SetLoginInfo(bubble_test::kSelf, "", "");
    });
  }

 protected:
  void SetUp() override {
    host_ = bubble_test::OpenHost(560, 600);
    ASSERT_NE(host_, nullptr);
    ASSERT_NE(host_->list, nullptr);
  }
  void TearDown() override { bubble_test::CloseHost(host_); }

  std::wstring TextOf(MsgBubbleText* bubble) {
    auto* edit = dynamic_cast<ui::RichEdit*>(FindSubControlByName(bubble, L"text"));
    return edit ? vel_comp::GetRichEditText(edit) : L"<no rich edit>";
  }

  ChatHost* host_ = nullptr;
};

// Exactly one mark per status; 7 from InitInfo shows none (the owner moves
// the single read mark itself). The marks are made when one is first shown,
// before one's own bubble.
TEST_F(BubbleTest, MarksFollowTheStatus) {
  const struct {
    int status;
    const wchar_t* mark;  // empty: none
  } cases[] = {{3, L"status_send_failed"}, {4, L"status_sending"}, {5, L"status_resend"},
               {6, L""},                   {7, L"status_receipt"}, {9, L"status_resend"},
               {0, L""},                   {8, L""}};
  app_test::RunOnUiThread([&] {
    vel::IMMessage msg = MakeMessage(0, true, "marks", "hello");
    msg.status = 7;
    MsgBubbleItem* bubble = AddBubble<MsgBubbleText>(host_, msg, true);
    EXPECT_TRUE(bubble_test::VisibleOf(bubble, bubble_test::StatusMarkNames()).empty());
    EXPECT_EQ(FindSubControlByName(bubble, L"status_sending"), nullptr);
    for (const auto& c : cases) {
      bubble->SetMsgStatus(c.status);
      const auto visible = bubble_test::VisibleOf(bubble, bubble_test::StatusMarkNames());
      if (c.mark[0]) {
        EXPECT_EQ(visible, std::vector<std::wstring>{c.mark}) << c.status;
      } else {
        EXPECT_TRUE(visible.empty()) << c.status;
      }
    }
    // Sending from InitInfo, with the control named by the client id.
    msg.client_msg_id = "marks-sending";
    msg.status = 4;
    MsgBubbleItem* sending = AddBubble<MsgBubbleText>(host_, msg, true);
    EXPECT_EQ(bubble_test::VisibleOf(sending, bubble_test::StatusMarkNames()),
              std::vector<std::wstring>{L"status_sending"});
    EXPECT_EQ(sending->GetName(), L"marks-sending");
    host_->list->SetPos(host_->list->GetPos());
    ui::Control* mark = FindSubControlByName(sending, L"status_sending");
    ui::Control* box = FindSubControlByName(sending, L"BubbleBox");
    ASSERT_TRUE(mark && box);
    EXPECT_LE(mark->GetPos().right, box->GetPos().left);
    EXPECT_GT(mark->GetPos().right, mark->GetPos().left);
  });
}

// Both sides: emoticons become faces (read back as their tags), the bubble
// sits at its side with its own colour, the head image and the time show.
TEST_F(BubbleTest, TextShowsOnBothSides) {
  MsgBubbleText* left = nullptr;
  MsgBubbleText* right = nullptr;
  app_test::RunOnUiThread([&] {
    left = AddBubble<MsgBubbleText>(host_, MakeMessage(0, false, "left", "你好[微笑] world"), false, true);
    right = AddBubble<MsgBubbleText>(host_, MakeMessage(0, true, "right", "Hello [大笑]"), true);
    bubble_test::PaintNow(host_);
  });
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(TextOf(left), L"你好[微笑] world");
    EXPECT_EQ(TextOf(right), L"Hello [大笑]");
    // The message copy and the sender.
    EXPECT_EQ(left->GetSenderAccount(), bubble_test::kPeer);
    EXPECT_EQ(right->GetMessageRecord().content, "Hello [大笑]");
    auto* time = dynamic_cast<ui::Label*>(FindSubControlByName(left, L"msg_time"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->IsVisible());
    EXPECT_FALSE(time->GetText().empty());
    EXPECT_FALSE(FindSubControlByName(right, L"msg_time")->IsVisible());
    ui::Control* header = FindSubControlByName(left, L"msg_header_button");
    EXPECT_EQ(header->GetBkImage(), vel_comp::PhotoService::GetInstance()->GetUserPhoto(bubble_test::kPeer));

    RECT client;
    ::GetClientRect(host_->GetHWND(), &client);
    const RECT left_box = bubble_test::OnScreen(host_, FindSubControlByName(left, L"text")->GetParent());
    const RECT right_box = bubble_test::OnScreen(host_, FindSubControlByName(right, L"text")->GetParent());
    EXPECT_LT(left_box.left, client.right / 4);
    EXPECT_GT(right_box.right, client.right * 3 / 4);
    EXPECT_GT(left_box.bottom - left_box.top, 30);
    // Inside each bubble, above its text: the bubble's colour.
    EXPECT_EQ(bubble_test::PixelAt(host_, left_box.left + 24, left_box.top + 5), 0xFFFFFFu);
    EXPECT_EQ(bubble_test::PixelAt(host_, right_box.left + 14, right_box.top + 5), 0xCFE3FFu);
    // Their head images are laid out outside the bubbles, at the edges.
    const RECT left_head = bubble_test::OnScreen(host_, header);
    const RECT right_head = bubble_test::OnScreen(host_, FindSubControlByName(right, L"msg_header_button"));
    EXPECT_LT(left_head.right, left_box.left + 1);
    EXPECT_GT(right_head.left, right_box.right - 1);
    app_test::SaveScreenshot(host_, L"bubbles_text");
  });
}

// A long text wraps inside the list; an empty one is a small empty bubble.
TEST_F(BubbleTest, TextSizesToItsContent) {
  app_test::RunOnUiThread([&] {
    std::string long_text;
    for (int i = 0; i < 30; ++i) long_text += "long words in one message ";
    MsgBubbleText* wide = AddBubble<MsgBubbleText>(host_, MakeMessage(0, false, "wide", long_text), false);
    MsgBubbleText* empty = AddBubble<MsgBubbleText>(host_, MakeMessage(0, false, "empty", ""), false);
    bubble_test::PaintNow(host_);
    ui::Control* edit = FindSubControlByName(empty, L"text");
    EXPECT_EQ(edit->GetFixedWidth(), 10);
    EXPECT_EQ(edit->GetFixedHeight(), 20);
    const RECT text = FindSubControlByName(wide, L"text")->GetPos();
    EXPECT_LE(text.right - text.left, 560 - 200);
    EXPECT_GT(text.bottom - text.top, 60);  // several lines
  });
}

// Copy: the selection alone, else the whole text with nothing left selected.
TEST_F(BubbleTest, CopyTakesTheSelectionOrEverything) {
  app_test::RunOnUiThread([&] {
    MsgBubbleText* bubble = AddBubble<MsgBubbleText>(host_, MakeMessage(0, false, "copy", "copy me please"), false);
    auto* edit = dynamic_cast<ui::RichEdit*>(FindSubControlByName(bubble, L"text"));
    ASSERT_TRUE(ui::SetClipboardText(L"before"));
    bubble->OnMenuCopy();
    std::wstring copied;
    ASSERT_TRUE(ui::GetClipboardText(copied));
    EXPECT_EQ(copied, L"copy me please");
    const CHARRANGE none = edit->GetSel();
    EXPECT_EQ(none.cpMin, none.cpMax);
    edit->SetSel(5, 7);
    bubble->OnMenuCopy();
    ASSERT_TRUE(ui::GetClipboardText(copied));
    EXPECT_EQ(copied, L"me");
  });
}

// Clicks on the head image, the resend and the reload buttons reach the
// owner with their codes; a click on the text raises nothing.
TEST_F(BubbleTest, ClicksReachTheOwner) {
  MsgBubbleText* bubble = nullptr;
  app_test::RunOnUiThread([&] {
    vel::IMMessage msg = MakeMessage(0, true, "clicks", "text to click");
    msg.status = 5;
    bubble = AddBubble<MsgBubbleText>(host_, msg, true);
    FindSubControlByName(bubble, L"status_reload")->SetVisible(true);
  });
  const struct {
    const wchar_t* control;
    int code;  // -1: no notice
  } cases[] = {{L"msg_header_button", 4}, {L"status_resend", 0}, {L"status_reload", 1}, {L"text", -1}};
  for (const auto& c : cases) {
    host_->notices.clear();
    bubble_test::ClickOn(host_, FindSubControlByName(bubble, c.control));
    app_test::FlushUiThread();
    if (c.code < 0) {
      EXPECT_TRUE(host_->notices.empty()) << c.control;
    } else {
      ASSERT_EQ(host_->notices.size(), 1u) << c.control;
      EXPECT_EQ(host_->notices[0].code, c.code);
      EXPECT_EQ(host_->notices[0].bubble, L"clicks");
    }
  }
  // Delete from the menu is notice 2.
  host_->notices.clear();
  app_test::RunOnUiThread([&] { bubble->RequestDelete(); });
  ASSERT_EQ(host_->notices.size(), 1u);
  EXPECT_EQ(host_->notices[0].code, 2);
}

// The right-click menu: copy on text, recall only on own messages to
// others, transform never on text, nothing at all with the menu switched off.
TEST_F(BubbleTest, RightClickMenuFitsTheMessage) {
  const struct {
    bool own;
    const char* receiver;
    bool menu_enabled;
    bool menu_shown;
    bool recall;
  } cases[] = {{true, bubble_test::kPeer, true, true, true},
               {false, bubble_test::kSelf, true, true, false},
               {true, bubble_test::kSelf, true, true, false},  // sent to oneself
               {true, bubble_test::kPeer, false, false, false}};
  int index = 0;
  for (const auto& c : cases) {
    app_test::RunOnUiThread([&] {
      vel::IMMessage msg = MakeMessage(0, c.own, "menu" + std::to_string(index++), "menu text");
      msg.receiver_accid = c.receiver;
      MsgBubbleText* bubble = AddBubble<MsgBubbleText>(host_, msg, c.own);
      bubble->menu_enabled_ = c.menu_enabled;
      bubble_test::PaintNow(host_);
      const RECT rc = bubble_test::OnScreen(host_, FindSubControlByName(bubble, L"text"));
      const LPARAM point = MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2);
      ::SendMessageW(host_->GetHWND(), WM_MOUSEMOVE, 0, point);
      ::SendMessageW(host_->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, point);
      ::SendMessageW(host_->GetHWND(), WM_RBUTTONUP, 0, point);
      const std::vector<HWND> menus = app_test::FindUiThreadWindows(L"MenuWnd");
      ASSERT_EQ(menus.size(), c.menu_shown ? 1u : 0u);
      if (menus.empty()) return;
      ui::Window* menu = app_test::ToolkitWindow(menus[0]);
      auto visible = [menu](const wchar_t* name) {
        ui::Control* item = menu->FindControl(name);
        return item && item->IsVisible();
      };
      EXPECT_TRUE(visible(L"copy"));
      EXPECT_TRUE(visible(L"delete"));
      EXPECT_TRUE(visible(L"retweet"));
      EXPECT_FALSE(visible(L"transform"));
      EXPECT_EQ(visible(L"recall"), c.recall);
      ::DestroyWindow(menus[0]);
    });
    app_test::FlushUiThread();
  }
}

// Notice cells: an empty tip has its own words; a recall notice keeps its
// text; lines fit the window's width less 100 and follow a resize.
TEST_F(BubbleTest, NoticeCellsShowAndFit) {
  app_test::RunOnUiThread([&] {
    vel::IMMessage tip = MakeMessage(10, false, "tip", "");
    vel_comp::MsgBubbleNotice* empty_tip = bubble_test::AddNotice(host_, tip, false);
    vel::IMMessage recall = MakeMessage(0, false, "recalled", "对方撤回了一条消息");
    vel_comp::MsgBubbleNotice* recalled = bubble_test::AddNotice(host_, recall, true);
    auto* tip_label = dynamic_cast<ui::Label*>(FindSubControlByName(empty_tip, L"notice"));
    auto* recall_label = dynamic_cast<ui::Label*>(FindSubControlByName(recalled, L"notice"));
    EXPECT_EQ(tip_label->GetText(), vel_comp::LangText(L"STRID_SESSION_EMPTY_TIP"));
    EXPECT_FALSE(tip_label->GetText().empty());
    recalled->RefreshNotice();
    EXPECT_EQ(recall_label->GetText(), L"对方撤回了一条消息");
    EXPECT_EQ(empty_tip->GetName(), L"tip");
    // The window's width without its shadow, less 100.
    auto fitted = [this] {
      RECT rc;
      ::GetWindowRect(host_->GetHWND(), &rc);
      const RECT shadow = host_->IsShadowAttached() ? host_->GetShadowMargin() : RECT{0, 0, 0, 0};
      return (rc.right - rc.left) - shadow.left - shadow.right - 100;
    };
    bubble_test::PaintNow(host_);
    const int before = fitted();
    EXPECT_EQ(recall_label->GetMaxWidth(), before);
    ::SetWindowPos(host_->GetHWND(), nullptr, 0, 0, 760, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    bubble_test::PaintNow(host_);
    EXPECT_GT(fitted(), before);
    EXPECT_EQ(recall_label->GetMaxWidth(), fitted());
    EXPECT_EQ(tip_label->GetMaxWidth(), fitted());
  });
}

// Which links open: web and mail addresses only.
TEST(MessageLinkTest, OnlyWebAndMailAddressesOpen) {
  const struct {
    const wchar_t* url;
    bool opens;
  } cases[] = {
      {L"https://example.org", true},
      {L"http://example.org/a?b=c", true},
      {L"HTTPS://Example.org/path", true},
      {L"mailto:someone@example.org", true},
      {L"MailTo:someone@example.org?subject=hi", true},
      {L"file:///c:/windows/notepad.exe", false},
      {L"FILE:///c:/windows/notepad.exe", false},
      {L"\\\\host\\share", false},
      {L"\\\\host\\share\\run.exe", false},
      {L"c:\\windows\\system32\\calc.exe", false},
      {L"calc.exe", false},
      {L"javascript:alert(1)", false},
      {L"https://", false},
      {L"https:///path", false},
      {L"https://example.org\" --evil", false},
      {L"mailto:", false},
      {L"mailto:no-at-sign", false},
      {L"ftp://example.org/file", false},
      {L"www.example.org", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vel_comp::IsOpenableMessageLink(c.url), c.opens) << c.url;
  }
  EXPECT_FALSE(vel_comp::HandleMessageLinkClick(L""));
}

// A clicked link goes to the shell on the misc thread; one that must not
// open is swallowed (handled) and never reaches the shell.
TEST_F(BubbleTest, ClickedLinksOpenOnTheMiscThreadOnlyWhenSafe) {
  const DWORD misc_thread = bubble_test::EnsureMiscThread();
  struct Opened {
    std::mutex mutex;
    std::vector<std::wstring> urls;
    std::vector<DWORD> threads;
  };
  auto opened = std::make_shared<Opened>();
  vel_comp::SetMessageLinkShellForTesting([opened](const std::wstring& url) {
    std::lock_guard<std::mutex> guard(opened->mutex);
    opened->urls.push_back(url);
    opened->threads.push_back(::GetCurrentThreadId());
  });
  const wchar_t* links[] = {L"file:///c:/windows/notepad.exe", L"\\\\host\\share", L"calc.exe",
                            L"javascript:alert(1)", L"https://example.org"};
  for (const wchar_t* link : links) {
    app_test::RunOnUiThread([&] { EXPECT_TRUE(vel_comp::HandleMessageLinkClick(link)); });
  }
  // A real click on an address in a received text.
  MsgBubbleText* bubble = nullptr;
  app_test::RunOnUiThread([&] {
    bubble = AddBubble<MsgBubbleText>(host_, MakeMessage(0, false, "link", "see http://example.com/page now"), false);
    bubble_test::PaintNow(host_);
    auto* edit = dynamic_cast<ui::RichEdit*>(FindSubControlByName(bubble, L"text"));
    const POINT at = edit->PosFromChar(8);
    const SIZE scroll = host_->list->GetScrollPos();
    const LPARAM point = MAKELPARAM(at.x + 3, at.y + 6 - scroll.cy);
    ::SendMessageW(host_->GetHWND(), WM_MOUSEMOVE, 0, point);
    ::SendMessageW(host_->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageW(host_->GetHWND(), WM_LBUTTONUP, 0, point);
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    std::lock_guard<std::mutex> guard(opened->mutex);
    return opened->urls.size() >= 2;
  }));
  vel_comp::SetMessageLinkShellForTesting(nullptr);
  std::lock_guard<std::mutex> guard(opened->mutex);
  EXPECT_EQ(opened->urls, (std::vector<std::wstring>{L"https://example.org", L"http://example.com/page"}));
  for (DWORD thread : opened->threads) EXPECT_EQ(thread, misc_thread);
  EXPECT_EQ(host_->links.size(), 1u);
}

}  // namespace
