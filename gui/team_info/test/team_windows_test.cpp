// The team windows' parts that need no server, with the product's skins and
// language table: the announcement list that publishing builds, the texts of
// invitations and custom notifications, and the rows of the system-message
// list, which keeps each message id once.
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/broad/broad_form.h"
#include "gui/main/custom_msg_bubble.h"
#include "gui/main/team_event_form.h"
#include "gui/session/custom_msg_form.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "gui/team_info/team_notify_form.h"
#include "gui/team_info/team_ui_util.h"
#include "module/emoji/emoji_info.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/core/layout.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {
namespace {

// A failed parse is not reported here. Callers notice it from the shape of the result, as the
// isArray() check below does.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// Each row gives the stored field text, the size limit, and the count and first title expected
// after one more announcement. Text that is not a JSON array counts as no earlier announcements.
// For the limit of 100: with just the four fields checked below, the new entry takes 71 bytes in
// compact form, and each earlier one 15 plus a comma. With the brackets, three entries need 105
// bytes and two need 89, so only "one" is dropped. In the last row even the new entry alone
// exceeds 10 bytes, yet it stays.
TEST(TeamWindowsTest, PublishingKeepsEarlierAnnouncementsWithinTheFieldsSize) {
  struct Case {
    const char* earlier;
    size_t max_bytes;
    size_t expected_count;
    const char* first_title;
  } cases[] = {
      {"", 4096, 1, "new"},
      {"not json", 4096, 1, "new"},
      {"{\"title\":\"an object\"}", 4096, 1, "new"},
      {"[{\"title\":\"one\"},{\"title\":\"two\"}]", 4096, 3, "one"},
      // Too long for all: the oldest make room, the new one always stays.
      {"[{\"title\":\"one\"},{\"title\":\"two\"}]", 100, 2, "two"},
      {"[{\"title\":\"one\"}]", 10, 1, "new"},
  };
  for (const Case& c : cases) {
    const std::string text = AppendAnnouncement(c.earlier, "new", "content", "owner", 1700000000, c.max_bytes);
    const Json::Value list = Parse(text);
    // ASSERT leaves the test at once, because the index accesses below need an array.
    ASSERT_TRUE(list.isArray()) << c.earlier;
    EXPECT_EQ(c.expected_count, list.size()) << c.earlier;
    // The first title shows which end was cut: entries go from the front, and the new one stays at
    // the back.
    EXPECT_EQ(c.first_title, list[0]["title"].asString()) << c.earlier;
    const Json::Value& latest = list[list.size() - 1];
    EXPECT_EQ("new", latest["title"].asString());
    EXPECT_EQ("content", latest["content"].asString());
    EXPECT_EQ("owner", latest["creator"].asString());
    EXPECT_EQ(1700000000, latest["time"].asInt64());
    EXPECT_EQ(std::string::npos, text.find('\n'));  // compact
  }
}

TEST(TeamWindowsTest, InvitationTeamNameComesFromEitherAttachForm) {
  // The start value 9 matches neither expected mode, so the 0 checked after the second call proves
  // that a missing invite_mode is written as 0, not left untouched.
  uint32_t mode = 9;
  EXPECT_EQ("A", InvitationTeamName("{\"attach\":\"x\",\"team_info\":{\"name\":\"A\",\"invite_mode\":1}}", &mode));
  EXPECT_EQ(1u, mode);
  EXPECT_EQ("B", InvitationTeamName("{\"name\":\"B\"}", &mode));
  EXPECT_EQ(0u, mode);
  EXPECT_EQ("", InvitationTeamName("[1,2]", &mode));
  EXPECT_EQ("", InvitationTeamName("", &mode));
}

TEST(TeamWindowsTest, CustomNotificationAttachAndText) {
  // The quote inside the content must come out escaped, and the members are in alphabetical order,
  // which is how jsoncpp writes them.
  EXPECT_EQ("{\"content\":\"a\\\"b\",\"id\":\"2\"}", CustomNotificationAttach("a\"b"));
  app_test::EnsureProductToolkit();
  // An unsaved message gets the online line and a non-empty body gets the postscript line, each
  // above the content. An attach with an id other than "2", or one that is not JSON, comes back
  // unchanged; the fourth row shows that neither extra line is added then, although saved is 0 and
  // the body is set.
  struct Case {
    int saved;
    const char* body;
    const char* attach;
    const wchar_t* expected;
  } cases[] = {
      {1, "", "{\"id\":\"2\",\"content\":\"hi\"}", L"【内容】hi"},
      {0, "", "{\"id\":\"2\",\"content\":\"hi\"}", L"【在线通知】\r\n【内容】hi"},
      {0, "ps", "{\"id\":\"2\",\"content\":\"hi\"}", L"【在线通知】\r\n【附言】ps\r\n【内容】hi"},
      {0, "ps", "{\"id\":\"3\",\"content\":\"hi\"}", L"{\"id\":\"3\",\"content\":\"hi\"}"},
      {1, "", "plain", L"plain"},
  };
  for (const Case& c : cases) {
    vel::IMMessage msg;
    msg.msg_setting.server_history_saved = c.saved;
    msg.content = c.body;
    msg.attach = c.attach;
    std::wstring text;
    app_test::RunOnUiThread([&] { text = CustomNotificationText(msg); });
    EXPECT_EQ(c.expected, text) << c.attach;
  }
}

// Adds |custom| to the custom notification tab of |form|, shows that tab
// with its single row and returns the row's text; null when it is missing.
ui::RichEdit* ShowCustomNotification(TeamEventForm* form, const vel::SysMessage& custom) {
  app_test::RunOnUiThread([&] {
    form->AddCustomMsg(custom, true);
    if (auto* tabs = dynamic_cast<ui::TabBox*>(form->FindControl(L"tabs"))) tabs->SelectItem(1);
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  });
  // The flush sits between two immediate repaints, so the row is looked up, and its position later
  // read, only after the newly selected tab has been painted.
  app_test::FlushUiThread();
  ui::RichEdit* text = nullptr;
  app_test::RunOnUiThread([&] {
    ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"custom_list"));
    // Exactly one row is required, so the form must hold no custom notification before the call.
    // The returned control belongs to the form and must not be used after the form closes.
    if (list && list->GetCount() == 1) text = FindNamed<ui::RichEdit>(list->GetItemAt(0), L"text");
  });
  return text;
}

TEST(TeamWindowsTest, SystemMessageListKeepsEachMessageIdOnce) {
  app_test::EnsureProductToolkit();
  // The log of an earlier run is deleted before logging starts, because the repeat lines are
  // counted at the end.
  const std::wstring log = app_test::ProgramFolder() + L"team_windows_test_log.txt";
  ::DeleteFileW(log.c_str());
  app_test::RunOnUiThread([&] {
    LogFile::GetInstance()->SetLogFile(log);
    LogFile::GetInstance()->SetLogLevel(LV_PRO);
  });
  TeamEventForm* form = nullptr;
  app_test::RunOnUiThread([&] { form = WindowsManager::ShowOrActivate<TeamEventForm>(TeamEventForm::kClassName); });
  ASSERT_NE(nullptr, form);
  auto message = [](int64_t id, int type) {
    vel::SysMessage msg;
    msg.id = id;
    msg.type = type;
    msg.sender_accid = "applicant";
    msg.receiver_accid = "team";
    msg.timetag = 1700000000000LL;
    return msg;
  };
  std::vector<std::wstring> names;
  app_test::RunOnUiThread([&] {
    // True puts a row at the front and false at the end. The list goes from 7, unchanged by the
    // repeat, to 4294967303, 7 and then to 4294967303, 7, 5. The large id is 2^32 + 7: a
    // comparison of the low 32 bits alone would take it for another 7 and drop it.
    form->AddEventItem(message(7, 0), true);
    form->AddEventItem(message(7, 0), true);                            // repeated
    form->AddEventItem(message(7 + (int64_t(1) << 32), 2), true);       // differs above 32 bits
    form->AddEventItem(message(5, 1), false);                           // last
    auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"event_list"));
    // Each row is named after its message id in decimal. If the list is missing, names stays empty
    // and the comparison below fails without a crash.
    for (int i = 0; list && i < list->GetCount(); ++i) names.push_back(list->GetItemAt(i)->GetName());
  });
  EXPECT_EQ((std::vector<std::wstring>{L"4294967303", L"7", L"5"}), names);
  // A custom notification's text fits its row: nothing cut off at the
  // right or the bottom inside the text's padding.
  vel::SysMessage custom = message(9, 100);
  // This makes the notification online only, which puts a line above the content; the height check
  // for two lines depends on it.
  custom.msg_setting.need_offline = 0;
  custom.attach = "{\"id\":\"2\",\"content\":\"to the team\"}";
  ui::RichEdit* custom_text = ShowCustomNotification(form, custom);
  ASSERT_NE(nullptr, custom_text);
  app_test::RunOnUiThread([&] {
    ui::RichEdit* text = custom_text;
    const RECT pos = text->GetPos();
    const RECT padding = text->GetLayout()->GetPadding();
    const RECT inside = {pos.left + padding.left, pos.top + padding.top, pos.right - padding.right,
                         pos.bottom - padding.bottom};
    const SIZE needed = text->GetNaturalSize(1000);
    EXPECT_LE(needed.cx, inside.right - inside.left);
    EXPECT_LE(needed.cy, inside.bottom - inside.top);
    EXPECT_GE(needed.cy, 30);  // two lines
  });
  app_test::SaveScreenshot(form, L"team_events");
  app_test::RunOnUiThread([&] { form->Close(1); });
  app_test::FlushUiThread();
  const std::string text = app_test::ReadTextFile(log);
  size_t count = 0;
  // The search starts at the repeat line for id 7 but continues with a repeat line for any id, so
  // a later message wrongly taken for a repeat also raises the count above 1.
  for (size_t at = text.find("repeat sysmsg, id=7"); at != std::string::npos; at = text.find("repeat sysmsg", at + 1))
    ++count;
  EXPECT_EQ(1u, count);
}

// The text a copy put on the clipboard in |format|, empty for none.
std::string ClipboardBytes(UINT format) {
  std::string bytes;
  if (!::OpenClipboard(nullptr)) return bytes;
  if (HANDLE data = ::GetClipboardData(format)) {
    if (const void* locked = ::GlobalLock(data)) {
      // The bytes are copied while the clipboard is open, since the handle stays the clipboard's
      // own. GlobalSize gives the size of the block, which can exceed the text and includes its
      // terminator, so callers search the result and do not compare it whole.
      bytes.assign(static_cast<const char*>(locked), ::GlobalSize(data));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return bytes;
}

// A face in a custom notification goes with its text when the user copies
// it with Ctrl+C: the client's own format holds it, ready to paste into a
// chat's input.
TEST(TeamWindowsTest, ACopyOfACustomNotificationKeepsItsFaces) {
  app_test::EnsureProductToolkit();
  TeamEventForm* form = nullptr;
  app_test::RunOnUiThread([&] {
    // The faces are loaded before the notification is added, so that "[微笑]" can become a face in
    // the row.
    emoji::LoadEmoji();  // as the program's start-up does
    form = WindowsManager::ShowOrActivate<TeamEventForm>(TeamEventForm::kClassName);
  });
  ASSERT_NE(nullptr, form);
  vel::SysMessage custom;
  custom.id = 11;
  custom.type = 100;
  custom.sender_accid = "applicant";
  custom.receiver_accid = "me";
  custom.timetag = 1700000000000LL;
  custom.attach = "{\"id\":\"2\",\"content\":\"well done [微笑]\"}";
  ui::RichEdit* text = ShowCustomNotification(form, custom);
  ASSERT_NE(nullptr, text);
  app_test::RunOnUiThread([&] {
    // Emptying the clipboard first keeps text from an earlier copy from satisfying the checks
    // below.
    if (::OpenClipboard(nullptr)) {
      ::EmptyClipboard();
      ::CloseClipboard();
    }
    // A click into the text, the whole text selected, then Ctrl+C.
    const RECT pos = text->GetPos();
    const LPARAM point = MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
    const HWND hwnd = form->GetHWND();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
    text->SetFocus();
    text->SetSel(0, -1);
    // Sent key messages do not change the keyboard state, so Ctrl is marked as down by hand: 0x80
    // is the bit for a held key. The state belongs to the calling thread, so this must run on the
    // UI thread that handles the WM_KEYDOWN.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    const BYTE before = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageW(hwnd, WM_KEYDOWN, 'C', 1);
    ::SendMessageW(hwnd, WM_KEYUP, 'C', 0xC0000001);
    // The previous state is put back so that later input on this thread does not see Ctrl as held.
    keys[VK_CONTROL] = before;
    ::SetKeyboardState(keys);
  });
  // Registering a name that already exists returns the same format id, so this reads the format
  // the copy used.
  const std::string own = ClipboardBytes(::RegisterClipboardFormatW(kRichEditClipboardFormat));
  EXPECT_NE(std::string::npos, own.find("[微笑]")) << own;
  const std::string plain = ClipboardBytes(CF_UNICODETEXT);
  // The clipboard bytes are UTF-16, so the length is halved. The plain text is checked only for
  // its words, the face only in the client's own format.
  const std::wstring plain_text(reinterpret_cast<const wchar_t*>(plain.data()), plain.size() / sizeof(wchar_t));
  EXPECT_NE(std::wstring::npos, plain_text.find(L"well done")) << vbase::UTF16ToUTF8(plain_text);
  app_test::RunOnUiThread([&] { form->Close(1); });
  app_test::FlushUiThread();
}

}  // namespace
}  // namespace vel_comp
