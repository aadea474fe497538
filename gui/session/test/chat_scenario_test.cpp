// The whole chat between three client processes against one local service.
// This program is the lesson's teacher A (王老师) with its real windows; the
// students B (李雷) and C (韩梅梅) are driven clients in processes of their
// own. The three are contacts already. A's first message opens B's chat;
// text with an emoticon, a picture pasted from the clipboard, a file, a
// location, a kind the client cannot show, a sticker, a finger-guess, a
// screenshot with a drawn rectangle and a voice message go from A to B and
// show on both sides; B reads and A sees the mark; B turns the voice into
// text and plays it on its (silent) sound card; A recalls one; the history
// window holds the rest; A forwards one to C through the contact selection;
// B opens A's card from A's head image and sets an alias. A then makes a
// discussion group with B and C from the tool bar, mentions B with "@" and
// renames the group in its team window; C leaves it after confirming; every
// process ends. (A discussion group has no announcements: the editor is
// offered in the chats of advanced teams only.)
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "capture/capture_manager.h"
#include "capture/capture_window.h"
#include "capture/test/picture_files.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/broad/broad_form.h"
#include "gui/contact_select/contact_select_form.h"
#include "gui/session/at_list_form.h"
#include "gui/session/at_list_item.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/control/bubbles/bubble_unknown.h"
#include "gui/session/msg_record.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/session_test_support.h"
#include "gui/team_info/team_info_form.h"
#include "gui/team_info/test/team_clients_fixture.h"
#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "localcloud/libs/test/talk_peer.h"
#include "module/emoji/emoji_info.h"
#include "module/service/callback/team_callback.h"
#include "module/service/team_service.h"
#include "module/service/user_service.h"
#include "sdk/team.h"
#include "ui/box/scrollable_box.h"
#include "ui/control/label.h"
#include "ui/richedit/rich_edit.h"
#include "sdk/talk.h"
#include "ui/core/window.h"

namespace vel_comp {
namespace {

using app_test::ClickOnUiThread;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;
using session_test::Box;
using session_test::Form;

const char kLesson[] = "chatscen";
const char kB[] = "chatscen_b";
const char kC[] = "chatscen_c";
using session_test::kRemoteSession;
const RemoteWindow kRemoteMsgBox{L"MsgBox", L""};
const RemoteWindow kClassroom{L"ChatroomForm", L""};

using app_test::InChat;
using app_test::W;

using session_test::RemoteState;

// Its messages, oldest first (a copy: a range loop must not run over a
// member of a temporary).
Json::Value RemoteMessages(RemoteClient* client, const std::string& session) {
  return RemoteState(client, session)["messages"];
}

// The toolkit window of this process with that class, or null.
ui::Window* Window(const wchar_t* window_class) {
  for (HWND hwnd : app_test::FindUiThreadWindows(window_class)) {
    if (::IsWindowVisible(hwnd)) return app_test::ToolkitWindow(hwnd);
  }
  return nullptr;
}

// A left or right click where |control| shows in its window (rows of a list
// are placed in its scrolled content).
void ClickShown(ui::Window* window, ui::Control* control, bool right = false) {
  ASSERT_NE(control, nullptr);
  if (window->IsArrangePending()) ::SendMessageW(window->GetHWND(), WM_PAINT, 0, 0);
  const RECT rc = control->GetPos();
  POINT at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  for (ui::Control* parent = control->GetParent(); parent; parent = parent->GetParent()) {
    if (auto* scrolled = dynamic_cast<ui::ScrollableBox*>(parent)) {
      at.x -= scrolled->GetScrollPos().cx;
      at.y -= scrolled->GetScrollPos().cy;
    }
  }
  const HWND hwnd = window->GetHWND();
  const LPARAM point = MAKELPARAM(at.x, at.y);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
  ::SendMessageW(hwnd, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, point);
  if (::IsWindow(hwnd)) ::SendMessageW(hwnd, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, point);
}

// Presses a key in the session window, with Ctrl held when |ctrl|.
void PressKey(UINT key, bool ctrl = false) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  const BYTE before = keys[VK_CONTROL];
  if (ctrl) keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  const HWND hwnd = Form()->GetHWND();
  ::SendMessageW(hwnd, WM_KEYDOWN, key, 1);
  if (key == VK_RETURN) ::SendMessageW(hwnd, WM_CHAR, VK_RETURN, 1);
  ::SendMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
  keys[VK_CONTROL] = before;
  ::SetKeyboardState(keys);
}

// Types into the focused control of |window|, the session window by default.
void TypeChars(const std::wstring& text, ui::Window* window = nullptr) {
  const HWND hwnd = (window ? window : Form())->GetHWND();
  for (wchar_t c : text) ::SendMessageW(hwnd, WM_CHAR, c, 1);
}

// Puts a 64 x 48 picture on the clipboard as a device-independent bitmap,
// as a painting program's copy does.
bool CopyPictureToClipboard() {
  const int width = 64, height = 48;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + width * height * 4);
  auto* header = block ? static_cast<BITMAPINFOHEADER*>(::GlobalLock(block)) : nullptr;
  if (!header) return false;
  *header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB};
  auto* pixels = reinterpret_cast<DWORD*>(header + 1);
  for (int i = 0; i < width * height; ++i) pixels[i] = (i % width) < width / 2 ? 0x3080E0 : 0xF0A020;
  ::GlobalUnlock(block);
  if (!::OpenClipboard(nullptr)) return ::GlobalFree(block), false;
  ::EmptyClipboard();
  const bool put = ::SetClipboardData(CF_DIB, block) != nullptr;
  ::CloseClipboard();
  if (!put) ::GlobalFree(block);
  return put;
}

// The right-click menu of a bubble: picks |item|.
void PickFromBubbleMenu(SessionBox* box, MsgBubbleItem* bubble, const wchar_t* content, const wchar_t* item) {
  ASSERT_NE(bubble, nullptr);
  RunOnUiThread([&] {
    // The bubble in view, a little below the list's top.
    const RECT list = box->msg_list()->GetPos();
    box->msg_list()->SetScrollPosY(bubble->GetPos().top - list.top - 20);
    ClickShown(Form(), Form()->FindSubControl(bubble, content), true);
    ASSERT_TRUE(app_test::ClickShownMenuItem(item)) << item;
  });
}

void VEL_CALL OnFriendAdded(int, const char*, const void*) {}

std::vector<int> TypesOf(SessionBox* box) {
  std::vector<int> types;
  for (MsgBubbleItem* bubble : box->bubbles_in_order()) types.push_back(bubble->GetMessageRecord().type);
  return types;
}

std::string LastId(SessionBox* box) {
  return box->bubbles_in_order().empty() ? std::string()
                                         : box->bubbles_in_order().back()->GetMessageRecord().client_msg_id;
}

class ChatScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    capture_test::StartGdiplus();
    a_ = session_test::SignInForChat("chatscen_t", kLesson);
    ASSERT_FALSE(a_.empty());
    RunOnUiThread([this] {
      ui_thread_ = ::GetCurrentThreadId();
      UserService::GetInstance();  // hears of friends from its creation on
      // As the program's start-up does.
      emoji::LoadEmoji();
      vel::Team::RegTeamEventCb(&OnTeamEventCallback);
    });
    // B and C became A's contacts on their phones before the lesson.
    for (const char* account : {kB, kC}) {
      localcloud::testing::TalkPeer phone(std::string(account) + "_phone");
      ASSERT_TRUE(phone.Start(account, kLesson));
      phone.Vel<decltype(&vel_friend_request)>("vel_friend_request")(a_.c_str(), 1, "", "", OnFriendAdded,
                                                                       nullptr);
      ASSERT_TRUE(WaitOnUiThreadUntil([&] { return UserService::GetInstance()->IsFriend(account); }));
    }
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(clients_[i].LaunchLesson(&copies_[i], i == 0 ? kB : kC, "velmora01", kLesson, false));
    }
    for (RemoteClient& client : clients_) {
      ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.HasWindow(kClassroom); }));
    }
  }

  void TearDown() override {
    session_test::CloseSessionWindows();
    if (!a_.empty()) session_test::SignOut(a_);
    for (int i = 0; i < 2; ++i) {
      if (!clients_[i].Running()) continue;
      clients_[i].Close(kClassroom);
      if (!clients_[i].WaitForExit(15000)) ::TerminateProcess(clients_[i].process(), 1);
      clients_[i].WaitForExit(5000);
    }
  }

  RemoteClient* b() { return &clients_[0]; }
  RemoteClient* c() { return &clients_[1]; }

  // A clicks a control of its chat with |session|.
  void AClicks(const std::string& session, const wchar_t* control) {
    RunOnUiThread([&] {
      ::RedrawWindow(Form()->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      ClickOnUiThread(Form(), Form()->FindSubControl(Box(session), control));
    });
  }

  // Waits until A's newest bubble in |session| is not |before| and has left
  // (its upload done: the user sends the next one after it, so B gets them
  // in that order); its id.
  std::string NewBubbleAfter(const std::string& session, const std::string& before) {
    std::string id;
    WaitOnUiThreadUntil([&] {
      id = Box(session) ? LastId(Box(session)) : std::string();
      return !id.empty() && id != before;
    });
    if (id == before) return std::string();
    WaitOnUiThreadUntil([&] { return session_test::MarkOf(Box(session)->FindBubble(id)) != "sending"; }, 3000);
    return id;
  }

  std::string a_;
  DWORD ui_thread_ = 0;
  app_test::ClientCopy copies_[2];
  RemoteClient clients_[2];
  app_test::TempFolder folder_;
};

TEST_F(ChatScenarioTest, EveryChatFeatureBetweenThreeClients) {
  // ---- A's first message opens B's chat: text with an emoticon from the picker.
  RunOnUiThread([&] {
    SessionManager::GetInstance()->OpenSessionBox(0, false, kB);  // no user path to a first chat
    ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
    Box(kB)->input_edit()->SetFocus();
    TypeChars(L"李雷你好");
  });
  AClicks(kB, L"btn_face");
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return Window(L"EmojiForm") != nullptr; }));
  RunOnUiThread([] {
    ui::Window* picker = Window(L"EmojiForm");
    auto* faces = dynamic_cast<ui::Box*>(picker->FindControl(L"tile_emoj"));
    ASSERT_NE(faces, nullptr);
    ASSERT_GT(faces->GetCount(), 0);
    ASSERT_EQ(L"微笑", faces->GetItemAt(0)->GetToolTipText());
    ClickOnUiThread(picker, faces->GetItemAt(0));
  });
  // The face arrives in the input after the picker's click returned.
  ASSERT_TRUE(WaitOnUiThreadUntil([] {
    return Window(L"EmojiForm") == nullptr && GetRichEditText(Box(kB)->input_edit()) == L"李雷你好[微笑]";
  }));
  RunOnUiThread([] { PressKey(VK_RETURN); });
  std::vector<std::string> ids;
  ids.push_back(NewBubbleAfter(kB, ""));
  ASSERT_FALSE(ids.back().empty());
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return b()->HasWindow(kRemoteSession); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const Json::Value messages = RemoteMessages(b(), a_);
    return !messages.empty() && messages[messages.size() - 1]["body"].asString() == "李雷你好[微笑]";
  })) << RemoteState(b(), a_).toStyledString();

  // ---- A picture another program copied, pasted with Ctrl+V, then Return.
  ASSERT_TRUE(CopyPictureToClipboard());
  RunOnUiThread([] {
    Box(kB)->input_edit()->SetFocus();
    PressKey('V', true);
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return !Box(kB)->input_edit()->GetText().empty(); }));
  RunOnUiThread([] { PressKey(VK_RETURN); });
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  EXPECT_FALSE(ids.back().empty()) << ids.size();

  // ---- A file through the tool bar's open dialog, then Return.
  const std::wstring file = folder_.path() + L"homework.pdf";
  ASSERT_TRUE(app_test::WriteTextFile(file, std::string(200000, 'h')));
  AClicks(kB, L"btn_file");
  ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread_, file, nullptr));
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return !Box(kB)->input_edit()->GetText().empty(); }));
  RunOnUiThread([] { PressKey(VK_RETURN); });
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  EXPECT_FALSE(ids.back().empty()) << ids.size();

  // ---- A location (the client offers no way to pick one; sent as the box sends).
  RunOnUiThread([] {
    vel::IMMessage msg;
    Box(kB)->PackageMsg(msg);
    msg.type = 4;
    msg.content = "图书馆";
    msg.attach = R"({"title":"图书馆 Library","lat":30.27,"lng":120.15})";
    Box(kB)->AddSendingMsg(msg);
    vel::Talk::SendMsg(msg.ToJsonString(true));
  });
  ids.push_back(NewBubbleAfter(kB, ids.back()));

  // ---- A message of a kind this client cannot show (from a newer client;
  // sent as the box sends): both sides show the fallback.
  RunOnUiThread([] {
    vel::IMMessage msg;
    Box(kB)->PackageMsg(msg);
    msg.type = 100;
    msg.content = "投票";
    msg.attach = R"({"type":77,"data":{"question":"周五考试？"}})";
    Box(kB)->AddSendingMsg(msg);
    vel::Talk::SendMsg(msg.ToJsonString(true));
  });
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  const std::wstring unknown_row = W(ids.back());

  // ---- A sticker from the picker's second tab.
  AClicks(kB, L"btn_face");
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return Window(L"EmojiForm") != nullptr; }));
  RunOnUiThread([] {
    ui::Window* picker = Window(L"EmojiForm");
    ClickOnUiThread(picker, picker->FindControl(L"sticker_op_kumo"));
  });
  RunOnUiThread([] {
    ui::Window* picker = Window(L"EmojiForm");
    auto* page = dynamic_cast<ui::Box*>(picker->FindControl(L"sticker_kumo"));
    ASSERT_TRUE(page && page->GetCount() > 0);
    picker->SetArrange(true);
    ClickOnUiThread(picker, page->GetItemAt(2));
  });
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  EXPECT_FALSE(ids.back().empty()) << ids.size();

  // ---- A finger-guess.
  AClicks(kB, L"btn_jsb");
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  EXPECT_FALSE(ids.back().empty()) << ids.size();

  // ---- A screenshot with a rectangle drawn on it.
  AClicks(kB, L"btn_clip");
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return CaptureManager::GetInstance()->IsCapturing(); }));
  RunOnUiThread([] {
    CaptureWindow* capture = CaptureManager::GetInstance()->GetCaptureWindow();
    ASSERT_NE(capture, nullptr);
    ::RedrawWindow(capture->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    session_test::DragIn(capture->GetHWND(), POINT{100, 100}, POINT{340, 280});
    ::RedrawWindow(capture->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ClickOnUiThread(capture, capture->FindControl(L"rectangle_option"));
    session_test::DragIn(capture->GetHWND(), POINT{130, 130}, POINT{220, 200});
    ::RedrawWindow(capture->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ClickOnUiThread(capture, capture->FindControl(L"send_btn"));
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return !CaptureManager::GetInstance()->IsCapturing(); }));
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  EXPECT_FALSE(ids.back().empty()) << ids.size();

  // ---- A voice message. No microphone speaks under Wine: the recording
  // panel hands over a voice that espeak-ng spoke.
  const std::wstring voice = app_test::ProgramFolder() + L"test_voice_hello_world.wav";
  RunOnUiThread([&] {
    Box(kB)->OnAudioCaptureComplete(200, kB, vbase::UTF16ToUTF8(voice), "wav",
                                     static_cast<long>(app_test::ReadTextFile(voice).size()), 1200);
  });
  ids.push_back(NewBubbleAfter(kB, ids.back()));
  EXPECT_FALSE(ids.back().empty()) << ids.size();

  // Both sides show the nine, of their kinds, in order; the unknown kind as
  // its fallback tip.
  const std::vector<int> kinds = {0, 1, 6, 4, 100, 100, 100, 1, 2};
  RunOnUiThread([&] { EXPECT_EQ(kinds, TypesOf(Box(kB))); });
  std::vector<int> remote_kinds;
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    remote_kinds.clear();
    for (const Json::Value& m : RemoteMessages(b(), a_)) remote_kinds.push_back(m["type"].asInt());
    // The newest ones: an earlier run against the same service left history.
    return remote_kinds.size() >= kinds.size() &&
           std::equal(kinds.begin(), kinds.end(), remote_kinds.end() - kinds.size());
  }, 60000)) << RemoteState(b(), a_).toStyledString();
  RunOnUiThread([&] {
    EXPECT_NE(nullptr, dynamic_cast<MsgBubbleUnknown*>(Box(kB)->FindBubble(ids[4])));
    app_test::SaveScreenshot(Form(), L"chat_scenario_a_sent");
  });
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return b()->Visible(kRemoteSession, unknown_row + L"/unknown_tip"); }));

  // ---- B looks at the chat: A's newest message is marked read.
  ASSERT_TRUE(session_test::BringRemoteChatForward(b(), a_));
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return session_test::MarkOf(Box(kB)->FindBubble(ids.back())) == "receipt"; }));

  // ---- B turns A's voice into text from the bubble's menu: the service heard the words.
  std::wstring voice_row;
  for (const Json::Value& m : RemoteMessages(b(), a_)) {
    if (m["type"].asInt() == 2) voice_row = W(m["id"].asString());
  }
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return b()->Visible(kRemoteSession, voice_row + L"/msg_audio"); }));
  ASSERT_TRUE(b()->ChooseFromMenu([&] { return b()->RightClick(kRemoteSession, voice_row + L"/msg_audio"); },
                                   L"transform"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return b()->HasWindow(kRemoteMsgBox); }, 60000));
  const std::wstring words = b()->Text(kRemoteMsgBox, L"content");
  EXPECT_NE(words.find(L"hello"), std::wstring::npos) << vbase::UTF16ToUTF8(words);
  EXPECT_NE(words.find(L"world"), std::wstring::npos) << vbase::UTF16ToUTF8(words);
  b()->Click(kRemoteMsgBox, L"btn_yes");

  // ---- B plays the voice: the play icon shows and the seconds count while
  // it plays; the unplayed mark goes once it plays, and the voice's length
  // comes back when it ends.
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !b()->HasWindow(kRemoteMsgBox); }));
  EXPECT_TRUE(b()->Visible(kRemoteSession, voice_row + L"/play_status"));
  const std::wstring length = b()->Text(kRemoteSession, voice_row + L"/tip_time");
  ASSERT_TRUE(b()->Click(kRemoteSession, voice_row + L"/msg_audio"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return b()->Visible(kRemoteSession, voice_row + L"/play_icon"); }))
      << "no playback started (the test runs with the silent sound output of tools/wine/session.sh)"
      << (b()->HasWindow(kRemoteMsgBox) ? ": " + vbase::UTF16ToUTF8(b()->Text(kRemoteMsgBox, L"content")) : std::string());
  EXPECT_FALSE(b()->Visible(kRemoteSession, voice_row + L"/play_status"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return b()->Text(kRemoteSession, voice_row + L"/tip_time") == L"1\""; }))
      << "the seconds do not count: " << vbase::UTF16ToUTF8(b()->Text(kRemoteSession, voice_row + L"/tip_time"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !b()->Visible(kRemoteSession, voice_row + L"/play_icon"); }));
  EXPECT_EQ(b()->Text(kRemoteSession, voice_row + L"/tip_time"), length);
  EXPECT_FALSE(b()->HasWindow(kRemoteMsgBox));

  // ---- A recalls the finger-guess from its menu: gone on both sides, a notice instead.
  const size_t finger_guess = 6;
  PickFromBubbleMenu(Box(kB), Box(kB)->FindBubble(ids[finger_guess]), L"finger", L"recall");
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return Box(kB)->FindBubble(ids[finger_guess]) == nullptr; }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    for (const Json::Value& m : RemoteMessages(b(), a_)) {
      if (m["body"].asString() == "这是一个猜拳") return false;
    }
    return true;
  }));

  // ---- The history window shows the server's copy of the chat.
  AClicks(kB, L"btn_msg_record");
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return Window(MsgRecordForm::kClassName) != nullptr; }));
  std::vector<std::string> history;
  EXPECT_TRUE(WaitOnUiThreadUntil([&] {
    history.clear();
    auto* form = dynamic_cast<MsgRecordForm*>(Window(MsgRecordForm::kClassName));
    for (int i = 0; form && i < form->msg_list()->GetCount(); ++i) {
      if (auto* bubble = dynamic_cast<MsgBubbleItem*>(form->msg_list()->GetItemAt(i)))
        history.push_back(bubble->GetMessageRecord().client_msg_id);
    }
    return history.size() >= ids.size() - 1;
  }));
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i == finger_guess) continue;  // recalled
    EXPECT_NE(history.end(), std::find(history.begin(), history.end(), ids[i])) << i;
  }
  RunOnUiThread([] {
    app_test::SaveScreenshot(Window(MsgRecordForm::kClassName), L"chat_scenario_history");
    ::DestroyWindow(Window(MsgRecordForm::kClassName)->GetHWND());
  });

  // ---- A forwards the location to C through the contact selection.
  auto pick_c_and_confirm = [&] {
    ASSERT_TRUE(WaitOnUiThreadUntil([] { return Window(ContactSelectForm::kClassName) != nullptr; }));
    ui::Window* select = Window(ContactSelectForm::kClassName);
    // C's row in the tree of contacts.
    auto* contacts = dynamic_cast<ContactSelectForm*>(select);
    ui::Control* row = nullptr;
    ASSERT_TRUE(WaitOnUiThreadUntil([&] {
      for (size_t group = 0; group < ContactSelectForm::kGroupCount && !row; ++group) {
        ui::Box* list = contacts->group_list(group);
        for (int i = 0; list && i < list->GetCount(); ++i) {
          if (list->GetItemAt(i)->GetUTF8DataID() == kC) row = list->GetItemAt(i);
        }
      }
      return row != nullptr;
    }));
    RunOnUiThread([&] { ClickShown(select, row); });
    RunOnUiThread([&] { ClickOnUiThread(select, select->FindControl(L"confirm")); });
    ASSERT_TRUE(WaitOnUiThreadUntil([] { return Window(ContactSelectForm::kClassName) == nullptr; }));
  };
  PickFromBubbleMenu(Box(kB), Box(kB)->FindBubble(ids[3]), L"location_title", L"retweet");
  pick_c_and_confirm();
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const Json::Value messages = RemoteMessages(c(), a_);
    return !messages.empty() && messages[messages.size() - 1]["type"].asInt() == 4;
  })) << RemoteState(c(), a_).toStyledString();

  // ---- B opens A's card from A's head image in their chat and sets an alias.
  const RemoteWindow profile{L"ProfileForm", L""};
  ASSERT_TRUE(session_test::BringRemoteChatForward(b(), a_));
  const Json::Value b_list = RemoteMessages(b(), a_);
  ASSERT_FALSE(b_list.empty());
  ASSERT_TRUE(b()->Click(kRemoteSession, W(b_list[b_list.size() - 1]["id"].asString()) + L"/msg_header_button"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return b()->HasWindow(profile); }));
  // B's client knows A as a friend from the list its sign-in brought (the
  // friendship was made on B's phone), so the card offers the alias.
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return b()->Visible(profile, L"alias_edit"); }));
  ASSERT_TRUE(b()->Type(profile, L"alias_edit", L"王老师(数学)"));
  ASSERT_TRUE(b()->Key(profile, L"alias_edit", VK_RETURN));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return RemoteState(b(), a_)["title"].asString() == "王老师(数学)"; },
                                      10000))
      << RemoteState(b(), a_).toStyledString();
  b()->Close(profile);

  // ---- A makes a discussion group with B and C from the chat's tool bar:
  // the group's chat takes the place of B's, and B and C have the group.
  AClicks(kB, L"btn_invite");
  pick_c_and_confirm();
  std::string tid;
  ASSERT_TRUE(WaitOnUiThreadUntil([&] {
    SessionBox* box = Form() ? Form()->active_box() : nullptr;
    tid = box && box->IsTeam() ? box->GetSessionId() : std::string();
    return !tid.empty() && !Box(kB);
  }, 3000));
  // Named after the invited, the peer and the inviter.
  RunOnUiThread([&] {
    auto* title = dynamic_cast<ui::Label*>(Form()->FindSubControl(Box(tid), L"label_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(L"韩梅梅;李雷;王老师", title->GetText());
  });
  for (RemoteClient* client : {b(), c()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return app_test::TeamOf(client, tid)["cached"].asBool(); }));
  }

  // ---- A types "@", picks B from the list and sends: the message opens the
  // group's chat on B and C, and B's shows the "@me" bar.
  auto at_list = [&] {
    return dynamic_cast<AtlistForm*>(WindowsManager::GetInstance()->GetWindow(AtlistForm::kClassName, W(tid)));
  };
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return at_list() && at_list()->list()->GetCount() == 2; }, 3000));
  RunOnUiThread([&] {
    Box(tid)->input_edit()->SetFocus();
    TypeChars(L"@");
  });
  ui::Control* b_row = nullptr;
  ASSERT_TRUE(WaitOnUiThreadUntil([&] {
    for (int i = 0; at_list()->IsShown() && i < at_list()->list()->GetCount(); ++i) {
      auto* row = dynamic_cast<AtListItem*>(at_list()->list()->GetItemAt(i));
      if (row && row->GetAccountID() == kB) b_row = row;
    }
    return b_row != nullptr;
  }));
  RunOnUiThread([&] { ClickShown(at_list(), b_row); });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Box(tid)->input_edit()->GetText() == L"@李雷 "; }))
      << vbase::UTF16ToUTF8(Box(tid)->input_edit()->GetText());
  RunOnUiThread([] {
    TypeChars(L"请看第三题");
    PressKey(VK_RETURN);
  });
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return b()->Visible(kRemoteSession, InChat(tid, L"btn_at_me")); }));
  EXPECT_EQ(L"@李雷 请看第三题", b()->Text(kRemoteSession, InChat(tid, L"btn_at_me/msg_body")));

  // ---- A renames the group in the team window opened from the chat's head;
  // the members' chats take the new name.
  AClicks(tid, L"btn_header");
  ASSERT_TRUE(WaitOnUiThreadUntil([] { return Window(TeamInfoForm::kClassName) != nullptr; }));
  ASSERT_TRUE(WaitOnUiThreadUntil([] {
    ui::Control* panel = Window(TeamInfoForm::kClassName)->FindControl(L"team_name_panel");
    return panel && panel->IsEnabled();
  }, 3000));
  std::wstring team_name;
  RunOnUiThread([&] {
    ui::Window* info = Window(TeamInfoForm::kClassName);
    auto* name = dynamic_cast<ui::RichEdit*>(info->FindControl(L"team_name"));
    name->SetFocus();
    name->SetSel(-1, -1);
    TypeChars(L"·数学", info);
    team_name = name->GetText();
    ClickOnUiThread(info, info->FindControl(L"confirm"));
  });
  EXPECT_TRUE(WaitOnUiThreadUntil([] { return Window(TeamInfoForm::kClassName) == nullptr; }, 3000));
  for (RemoteClient* client : {b(), c()}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return client->Text(kRemoteSession, InChat(tid, L"label_title")) == team_name; }))
        << vbase::UTF16ToUTF8(team_name);
  }

  // ---- C leaves the group from its team window after the question; the
  // member tiles of A's team window lose C.
  AClicks(tid, L"btn_header");
  auto a_tiles_hold_c = [&] {
    ui::Window* info = Window(TeamInfoForm::kClassName);
    auto* tiles = info ? dynamic_cast<ui::Box*>(info->FindControl(L"user_list")) : nullptr;
    return tiles && info->FindSubControl(tiles, W(kC)) != nullptr;
  };
  ASSERT_TRUE(WaitOnUiThreadUntil(a_tiles_hold_c, 3000));
  ASSERT_TRUE(session_test::BringRemoteChatForward(c(), tid));
  ASSERT_TRUE(app_test::OpenTeamWindowFromChat(c(), tid));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return c()->Visible(app_test::InfoWindow(tid), L"quit"); }));
  c()->Click(app_test::InfoWindow(tid), L"quit");
  app_test::Confirm(c(), L"确定要退出该讨论组吗？");
  EXPECT_TRUE(WaitOnUiThreadUntil([&] { return !a_tiles_hold_c(); }, 4000));
  RunOnUiThread([] {
    if (ui::Window* info = Window(TeamInfoForm::kClassName)) ::DestroyWindow(info->GetHWND());
  });

  // ---- Every process ends cleanly.
  for (RemoteClient* client : {b(), c()}) {
    ASSERT_TRUE(client->Close(kClassroom));
    ASSERT_TRUE(client->WaitForExit(30000));
    DWORD code = 1;
    ::GetExitCodeProcess(client->process(), &code);
    EXPECT_EQ(0u, code);
  }
}

}  // namespace
}  // namespace vel_comp
