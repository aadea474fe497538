// The classroom window with the product's own skins, as a teacher and as a
// student, in Chinese and in English: every control the classroom binds by
// name is there, the room information sets the title and the role's
// controls, and the layout is read back from the screen (a screenshot of
// each goes to the build folder); the emoticon button's picker fills the
// input. Each case runs in a program of its own, so each starts the toolkit
// with its own language.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/chatroom/board_tool_box.h"
#include "app/modal_wnd/msgbox.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "gui/chatroom/speek_mode_form.h"
#include "gui/session/emoji/emoji_form.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "module/emoji/emoji_info.h"
#include "ui/box/list_box.h"
#include "ui/control/check_box.h"
#include "ui/control/label.h"
#include "ui/control/option.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"

namespace vel_chatroom {
namespace {

const int64_t kRoomId = 30801;

// Every control the classroom finds by name.
const wchar_t* const kBoundControls[] = {
    L"name", L"list_tab", L"input_edit", L"btn_face", L"intercommunicate_list",
    L"online_members_list", L"empty_members_list", L"option_online_members",
    L"option_intercommunicate", L"video_screen_0", L"video_screen_1", L"video_screen_2",
    L"video_screen_3", L"video_screen_main", L"speek_request", L"speek_requestcancel",
    L"speek_stopspeek", L"new_request", L"video_show", L"screen_select", L"screen_select_center",
    L"master_title", L"member_title", L"mode_text", L"mode_text_tip", L"main_show",
    L"main_show_tab", L"my_board", L"board_bg", L"sign_mode", L"pen_mode", L"board_clear",
    L"board_back", L"file_page", L"file_info", L"file_close", L"pen_0", L"pen_1", L"pen_2",
    L"pen_3", L"pen_4", L"pen_5", L"board_box", L"toolbar", L"color_bar", L"board_tool_box",
    L"pen_color", L"page_left", L"page_right", L"file_page_label", L"doc_image", L"send",
    L"btn_jsb", L"dev_setting", L"end_vchat", L"mute_all", L"btn_video_y", L"btn_video_n",
    L"btn_audio_y", L"btn_audio_n", L"btn_board_y", L"btn_board_n", L"option_show_teacher",
    L"option_show_screen", L"option_show_board", L"close_btn", L"btn_large", L"maxbtn",
    L"restorebtn"};

void StartToolkit(bool english) {
  app_test::EnsureUiThread();
  app_test::RunOnUiThread([english] {
    ui::GlobalResources::SetLanguagePath(app_test::ProgramFolder() +
                                         (english ? L"lang\\en_US\\" : L"lang\\zh_CN\\"));
  });
  app_test::UseProgramSkins(english);
}

bool Near(DWORD rgb, DWORD expected) {
  for (int shift : {0, 8, 16}) {
    int a = (rgb >> shift) & 0xFF;
    int b = (expected >> shift) & 0xFF;
    if (a - b > 6 || b - a > 6)
      return false;
  }
  return true;
}

struct LayoutCase {
  bool english;
  bool teacher;
  const wchar_t* screenshot;
  const wchar_t* title;
  const char* name;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

class ChatroomWindowTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChatroomWindowTest, ShowsTheRoomAndTheRolesControls) {
  const LayoutCase& c = GetParam();
  StartToolkit(c.english);
  ChatroomForm* form = nullptr;
  app_test::RunOnUiThread([&] {
    LoginSession::GetInstance()->SetLoginInfo(c.teacher ? "hroom_t" : "hroom_s1", "token",
                                              std::to_string(kRoomId));
    form = new ChatroomForm(kRoomId);
    ASSERT_NE(nullptr, form->Create(nullptr, ChatroomForm::kClassName,
                                    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                                    false));
    ChatRoomInfo info;
    info.id = kRoomId;
    info.creator_id = "hroom_t";
    info.name = "hroom";
    form->ApplyRoomInfo(info, c.english);
    form->CenterWindow();
    ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
  });
  ASSERT_NE(nullptr, form);
  const HWND hwnd = form->GetHWND();
  app_test::WaitUntilSettled(form);  // the fade-in of the role's buttons

  RECT board = {}, picture = {}, title = {}, members_tab = {};
  app_test::RunOnUiThread([&] {
    for (const wchar_t* name : kBoundControls)
      EXPECT_NE(nullptr, form->FindControl(name)) << name;
    EXPECT_NE(nullptr, dynamic_cast<BoardToolBox*>(form->FindControl(L"board_tool_box")));
    EXPECT_NE(nullptr, dynamic_cast<BoardImage*>(form->FindControl(L"doc_image")));
    EXPECT_EQ(std::wstring(c.title),
              dynamic_cast<ui::Label*>(form->FindControl(L"name"))->GetText());
    wchar_t caption[64] = {};
    ::GetWindowTextW(hwnd, caption, 64);
    EXPECT_EQ(std::wstring(c.title), caption);
    EXPECT_EQ(c.teacher, form->is_creator());
    EXPECT_EQ(c.teacher, form->FindControl(L"end_vchat")->IsVisible());
    EXPECT_EQ(c.teacher, form->FindControl(L"mute_all")->IsVisible());
    EXPECT_EQ(!c.teacher, form->FindControl(L"speek_request")->IsVisible());
    EXPECT_FALSE(form->FindControl(L"speek_requestcancel")->IsVisible());
    EXPECT_FALSE(form->FindControl(L"speek_stopspeek")->IsVisible());
    board = form->FindControl(L"board_tool_box")->GetPos();
    picture = form->FindControl(L"video_screen_0")->GetPos();
    title = form->FindControl(L"name")->GetPos();
    members_tab = form->FindControl(L"option_online_members")->GetPos();
  });

  // The board is the large centre; the pictures and lists sit to its right.
  EXPECT_GT(board.right - board.left, 600);
  EXPECT_GT(picture.left, board.right);
  EXPECT_GT(members_tab.top, picture.bottom);

  // Top bar, the white board in the middle of its box, a picture's ground.
  auto shows_layout = [&](const app_test::Pixels& shown) {
    return Near(shown.At(title.right + 40, (title.top + title.bottom) / 2), 0x1F2A44) &&
           Near(shown.At((board.left + board.right) / 2, (board.top + board.bottom) / 2), 0xFFFFFF) &&
           Near(shown.At(picture.left + 6, picture.top + 6), 0x2A3550);
  };
  app_test::Pixels pixels = app_test::CaptureClientWhen(hwnd, shows_layout);
  ASSERT_GT(pixels.width, 0);
  app_test::SavePng(pixels, app_test::ProgramFolder() + c.screenshot);
  EXPECT_TRUE(Near(pixels.At(title.right + 40, (title.top + title.bottom) / 2), 0x1F2A44));
  EXPECT_TRUE(Near(pixels.At((board.left + board.right) / 2, (board.top + board.bottom) / 2),
                   0xFFFFFF));
  EXPECT_TRUE(Near(pixels.At(picture.left + 6, picture.top + 6), 0x2A3550));
  // Some text was drawn in the members tab: dark or blue pixels on white.
  int inked = 0;
  for (int x = members_tab.left; x < members_tab.right; ++x) {
    for (int y = members_tab.top; y < members_tab.bottom; ++y) {
      if ((pixels.At(x, y) & 0xFF) < 0xC0)
        ++inked;
    }
  }
  EXPECT_GT(inked, 20);

  // The three rock-paper-scissors throws show their pictures in the chat:
  // the pale disc behind each hand covers a good part of the chat.
  RECT chat = {};
  app_test::RunOnUiThread([&] {
    for (int value = 1; value <= 3; ++value)
      form->ShowJsb(value, L"hroom", false);
    chat = form->FindControl(L"intercommunicate_list")->GetPos();
  });
  auto disc_pixels = [&chat](const app_test::Pixels& shown) {
    int disc = 0;
    for (int x = chat.left; x < chat.right; ++x) {
      for (int y = chat.top; y < chat.bottom; ++y) {
        if (Near(shown.At(x, y), 0xE8F0FC))
          ++disc;
      }
    }
    return disc;
  };
  app_test::WaitUntilSettled(form);
  pixels = app_test::CaptureClientWhen(hwnd, [&](const app_test::Pixels& shown) { return disc_pixels(shown) > 3000; });
  std::wstring chat_shot = c.screenshot;
  chat_shot.insert(chat_shot.size() - 4, L"_jsb");
  app_test::SavePng(pixels, app_test::ProgramFolder() + chat_shot);
  EXPECT_GT(disc_pixels(pixels), 3000);

  // The member page with two speaking students: the volume bars beside them
  // and, for the teacher, the stop buttons' icons over their red ground.
  RECT stop = {}, volume = {};
  app_test::RunOnUiThread([&] {
    std::list<ChatRoomMemberInfo> members;
    for (const char* account : {"hroom_t", "hroom_s1", "hroom_s2"}) {
      ChatRoomMemberInfo member;
      member.room_id = kRoomId;
      member.account_id = account;
      member.nick = account;
      member.state = 1;
      members.push_back(member);
    }
    form->AddMemberItems(members);
    form->SetSpeakers({"hroom_t", "hroom_s1", "hroom_s2"});
    form->OnVChatVolume(300, {{"hroom_s1", 2000}, {"hroom_s2", 120}});
    dynamic_cast<ui::Option*>(form->FindControl(L"option_online_members"))->Selected(true, true);
  });
  app_test::WaitUntilSettled(form);
  app_test::RunOnUiThread([&] {
    auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"online_members_list"));
    ASSERT_NE(nullptr, list);
    for (int i = 0; i < list->GetCount(); ++i) {
      ui::Control* row = list->GetItemAt(i);
      if (row->GetUTF8DataID() != "hroom_s1")
        continue;
      ui::Control* stop_button = form->FindSubControl(row, L"btn_av_y");
      ui::Control* bar = form->FindSubControl(row, L"member_volume");
      EXPECT_EQ(c.teacher, stop_button->IsVisible());
      EXPECT_TRUE(bar->IsVisible());
      stop = stop_button->GetPos();
      volume = bar->GetPos();
    }
  });
  auto count_in = [](const app_test::Pixels& shown, const RECT& area, DWORD colour) {
    int found = 0;
    for (int x = area.left; x < area.right; ++x) {
      for (int y = area.top; y < area.bottom; ++y) {
        if (Near(shown.At(x, y), colour))
          ++found;
      }
    }
    return found;
  };
  pixels = app_test::CaptureClientWhen(hwnd, [&](const app_test::Pixels& shown) {
    return count_in(shown, volume, 0x2B7BE0) + count_in(shown, volume, 0x5F9BE8) > 10;
  });
  std::wstring member_shot = c.screenshot;
  member_shot.insert(member_shot.size() - 4, L"_members");
  app_test::SavePng(pixels, app_test::ProgramFolder() + member_shot);
  auto count = [&](const RECT& area, DWORD colour) { return count_in(pixels, area, colour); };
  EXPECT_GT(count(volume, 0x2B7BE0) + count(volume, 0x5F9BE8), 10);
  if (c.teacher) {
    // Inside the round button, away from the white corners around it.
    const RECT inner = {stop.left + 6, stop.top + 6, stop.right - 6, stop.bottom - 6};
    EXPECT_GT(count(inner, 0xE5412C), 20);
    EXPECT_GT(count(inner, 0xFFFFFF), 8);
  }

  app_test::RunOnUiThread([hwnd] { ::DestroyWindow(hwnd); });
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChatroomWindowTest,
    ::testing::Values(
        LayoutCase{false, true, L"classroom_teacher_zh.png", L"房间号：30801", "TeacherChinese"},
        LayoutCase{false, false, L"classroom_student_zh.png", L"房间号：30801", "StudentChinese"},
        LayoutCase{true, true, L"classroom_teacher_en.png", L"Room: 30801", "TeacherEnglish"},
        LayoutCase{true, false, L"classroom_student_en.png", L"Room: 30801", "StudentEnglish"}),
    CaseName);

// The speaking-mode dialog hands its three choices to the classroom after
// its click, and closes.
TEST(SpeekModeFormTest, PostsTheChoiceAndCloses) {
  StartToolkit(false);
  SpeekModeForm* form = nullptr;
  std::vector<std::vector<bool>> chosen;
  app_test::RunOnUiThread([&] {
    form = SpeekModeForm::ShowSingle();
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(form, SpeekModeForm::ShowSingle());  // one dialog
    form->SetSelectedCallback([&chosen](bool audio, bool video, bool board) {
      chosen.push_back({audio, video, board});
    });
    dynamic_cast<ui::CheckBox*>(form->FindControl(L"video_mode"))->Selected(false, false);
  });
  const HWND hwnd = form->GetHWND();
  app_test::WaitUntilSettled(form);
  app_test::SavePng(app_test::CaptureClient(hwnd), app_test::ProgramFolder() + L"speekmode_zh.png");
  app_test::ClickControl(form, L"btn_ok");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([hwnd] { return !::IsWindow(hwnd); }));
  app_test::FlushUiThread();
  ASSERT_EQ(1u, chosen.size());
  EXPECT_EQ((std::vector<bool>{true, false, true}), chosen[0]);
}

}  // namespace
}  // namespace vel_chatroom

namespace vel_chatroom {
namespace {

// A classroom built from the skin, not entered: the cases below drive its
// operations directly.
class ChatroomFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartToolkit(false);
    app_test::RunOnUiThread([this] {
      LoginSession::GetInstance()->SetLoginInfo("hroom_s1", "token", std::to_string(kRoomId));
      form_ = new ChatroomForm(kRoomId);
      ASSERT_NE(nullptr, form_->Create(nullptr, ChatroomForm::kClassName,
                                       WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                                       0, false));
      hwnd_ = form_->GetHWND();
    });
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (::IsWindow(hwnd_))
        ::DestroyWindow(hwnd_);
    });
  }
  ChatroomForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(ChatroomFormTest, ABrokenLinkKeepsTheChatAndTheTypedText) {
  app_test::RunOnUiThread([this] {
    auto* chat = dynamic_cast<ui::RichEdit*>(form_->FindControl(L"intercommunicate_list"));
    auto* input = dynamic_cast<ui::RichEdit*>(form_->FindControl(L"input_edit"));
    chat->SetText(L"老师：大家好");
    input->SetText(L"老师好");
    form_->OnLinkConditionChanged(2);
    EXPECT_EQ(L"老师：大家好", chat->GetText());
    EXPECT_EQ(L"老师好", input->GetText());
  });
}

// The emoticon button opens the picker with faces only above it; the face
// clicked there goes into the input. A muted member gets no picker.
TEST_F(ChatroomFormTest, TheEmoticonButtonPutsThePickedFaceIntoTheInput) {
  std::vector<vel_comp::emoji::Emoticon> emoticons;
  ChatRoomMemberInfo me;
  me.room_id = kRoomId;
  me.account_id = "hroom_s1";
  me.nick = "hroom_s1";
  me.state = 1;
  app_test::RunOnUiThread([&] {
    vel_comp::emoji::LoadEmoji();
    vel_comp::emoji::GetEmoticon(emoticons);
    form_->AddMemberItems({me});
    form_->CenterWindow();
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  });
  ASSERT_GT(emoticons.size(), 3u);
  app_test::WaitUntilSettled(form_);

  auto picker = [] {
    return dynamic_cast<vel_comp::EmojiForm*>(
        vel_comp::WindowsManager::GetInstance()->GetWindow(L"EmojiForm", L"EmojiForm"));
  };
  app_test::ClickControl(form_, L"btn_face");
  HWND picker_hwnd = nullptr;
  vel_comp::EmojiForm* shown_picker = nullptr;
  app_test::RunOnUiThread([&] {
    vel_comp::EmojiForm* form = picker();
    ASSERT_NE(nullptr, form);
    shown_picker = form;
    picker_hwnd = form->GetHWND();
    EXPECT_FALSE(form->FindControl(L"sticker_vector_container")->IsVisible());
    // Above the button, on the screen.
    RECT shown = {};
    ::GetWindowRect(picker_hwnd, &shown);
    RECT button = form_->FindControl(L"btn_face")->GetPos();
    POINT top = {button.left, button.top};
    ::ClientToScreen(hwnd_, &top);
    EXPECT_LT(shown.top, top.y);
  });
  ASSERT_NE(nullptr, picker_hwnd);
  app_test::WaitUntilSettled(shown_picker);
  app_test::RunOnUiThread([&] {
    vel_comp::EmojiForm* form = picker();
    auto* faces = dynamic_cast<ui::Box*>(form->FindControl(L"tile_emoj"));
    ASSERT_NE(nullptr, faces);
    app_test::ClickOnUiThread(form, faces->GetItemAt(3));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([picker_hwnd] { return !::IsWindow(picker_hwnd); }));
  app_test::FlushUiThread();
  app_test::RunOnUiThread([&] {
    auto* input = dynamic_cast<ui::RichEdit*>(form_->FindControl(L"input_edit"));
    EXPECT_EQ(emoticons[3].tag, vel_comp::GetRichEditText(input));
    EXPECT_FALSE(dynamic_cast<ui::Option*>(form_->FindControl(L"btn_face"))->IsSelected());
  });

  me.is_muted = true;
  app_test::RunOnUiThread([&] { form_->AddMemberItems({me}); });
  app_test::ClickControl(form_, L"btn_face");
  app_test::FlushUiThread();
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(nullptr, picker());
    EXPECT_FALSE(dynamic_cast<ui::Option*>(form_->FindControl(L"btn_face"))->IsSelected());
  });
}

TEST_F(ChatroomFormTest, ALongClassChatGrowsPastTheDefaultTextLimit) {
  app_test::RunOnUiThread([this] {
    auto* chat = dynamic_cast<ui::RichEdit*>(form_->FindControl(L"intercommunicate_list"));
    const std::wstring line(1000, L'字');
    for (int i = 0; i < 50; ++i)
      form_->ShowText(line, L"hroom同学" + std::to_wstring(i), false);
    // Fifty lines of a thousand characters, each under its sender: far past 32,767.
    const std::wstring text = chat->GetText();
    EXPECT_GT(text.size(), 50000u);
    EXPECT_NE(std::wstring::npos, text.find(L"hroom同学49\r" + line));
  });
}

TEST_F(ChatroomFormTest, AnEntryAskedAgainTooOftenGivesUp) {
  // Each 10001 asks for a fresh entry after a pause, a few times; the next
  // one is the entry failure, which closes the window.
  app_test::RunOnUiThread([this] {
    for (int i = 0; i < ChatroomForm::kMaxEnterRetries; ++i) {
      form_->RetryEnter();
      EXPECT_FALSE(form_->closing()) << i;
    }
    form_->RetryEnter();
    EXPECT_TRUE(form_->closing());
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([this] { return !::IsWindow(hwnd_); }));
}

TEST_F(ChatroomFormTest, DroppedFilesFindNoTarget) {
  app_test::RunOnUiThread([this] {
    // Not registered for OLE drops nor for shell file drops.
    EXPECT_EQ(0, ::GetWindowLongW(hwnd_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    DWORD effect = DROPEFFECT_COPY;
    POINTL pt = {10, 10};
    EXPECT_TRUE(FAILED(form_->DragEnter(nullptr, 0, pt, &effect)));
    EXPECT_TRUE(FAILED(form_->DragOver(0, pt, &effect)));
    EXPECT_TRUE(FAILED(form_->Drop(nullptr, 0, pt, &effect)));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(0u, form_->AddRef());
    EXPECT_EQ(0u, form_->Release());
  });
}

}  // namespace
}  // namespace vel_chatroom

namespace vel_chatroom {
namespace {

// The lobby of a student while the audio/video room is being made (this
// program has no SDK, so it stays at that point): the user, the lesson's
// room, no creation controls, no classroom yet.
class LobbyWindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(LobbyWindowTest, ShowsTheUserAndTheRoomWhileTheRoomIsMade) {
  const bool english = GetParam();
  StartToolkit(english);
  HWND hwnd = nullptr;
  RECT room_box = {};
  app_test::RunOnUiThread([&] {
    LoginSession* session = LoginSession::GetInstance();
    session->SetLoginInfo("hroom_s1", "token", "30801");
    session->SetRole("STUDENT");
    MeetingFrontpage* lobby = vel_comp::WindowsManager::ShowOrActivate<MeetingFrontpage>(
        MeetingFrontpage::kClassName);
    ASSERT_NE(nullptr, lobby);
    hwnd = lobby->GetHWND();
    EXPECT_EQ(L"30801", dynamic_cast<ui::RichEdit*>(lobby->FindControl(L"edit_room_id"))->GetText());
    EXPECT_EQ(L"hroom_s1", dynamic_cast<ui::Label*>(lobby->FindControl(L"name"))->GetText());
    EXPECT_FALSE(lobby->FindControl(L"create_room")->IsVisible());
  });
  ASSERT_NE(nullptr, hwnd);
  ::Sleep(500);
  app_test::FlushUiThread();
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(vel_comp::WindowsManager::GetAllChatroomForms().empty());
    auto* lobby = vel_comp::WindowsManager::GetInstance()->GetWindow(MeetingFrontpage::kClassName,
                                                                     MeetingFrontpage::kClassName);
    room_box = lobby->FindControl(L"edit_room_id")->GetPos();
  });
  // The room number is written in dark ink inside its light box.
  auto inked = [&room_box](const app_test::Pixels& shown) {
    int count = 0;
    for (int x = room_box.left; x < room_box.right; ++x) {
      for (int y = room_box.top; y < room_box.bottom; ++y) {
        if ((shown.At(x, y) & 0xFF) < 0x80)
          ++count;
      }
    }
    return count;
  };
  app_test::Pixels pixels =
      app_test::CaptureClientWhen(hwnd, [&](const app_test::Pixels& shown) { return inked(shown) > 30; });
  ASSERT_GT(pixels.width, 0);
  app_test::SavePng(pixels, app_test::ProgramFolder() + (english ? L"lobby_en.png" : L"lobby_zh.png"));
  EXPECT_GT(inked(pixels), 30);
  app_test::RunOnUiThread([hwnd] { ::DestroyWindow(hwnd); });
}

INSTANTIATE_TEST_SUITE_P(Languages, LobbyWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace vel_chatroom
