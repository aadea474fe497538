// The teacher's side of an interactive class against the fixture's
// service: the teacher's classroom runs in this test program; four
// students (two of them with the same nick) and an outsider are signed in
// on copies of the stand-in libraries. One class serves every step: the
// member list order, requests to speak (a forged one from the outsider),
// grants up to the limit, a student's withdrawal, the chat link of a shared
// nick, and the kick through the member menu, which acts on the account.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_flow.h"
#include "app/login/login_form.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "localcloud/libs/test/standin_harness.h"
#include "ui/control/label.h"

namespace vel_chatroom {
namespace {

using localcloud::testing::Service;
using classroom_test::kLongWaitRounds;
using classroom_test::Peer;
using classroom_test::Step;
using classroom_test::WaitUntil;

const int64_t kRoomId = 30953;
const char kLesson[] = "hclass2b";
const char kTeacher[] = "hclass2b_t";
const char* const kStudents[] = {"hclass2b_s1", "hclass2b_s2", "hclass2b_s3", "hclass2b_s4"};

std::string Command(int command, const std::vector<std::string>* uids = nullptr) {
  return classroom_test::Command(kRoomId, command, uids);
}

class ClassroomTeacherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(classroom_test::StartProgram(&relay_, &backend_));
  }

  void TearDown() override {
    classroom_test::StopProgram({MsgBox::kClassName, L"MenuWnd"}, &relay_);
    const std::wstring folder = GetUserAppDataDir(kTeacher);
    if (!folder.empty())
      app_test::RemoveFolder(folder);
  }

  ChatroomForm* Classroom() {
    return static_cast<ChatroomForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        ChatroomForm::kClassName, std::to_wstring(kRoomId)));
  }

  std::vector<std::string> MemberRows() {
    std::vector<std::string> rows;
    app_test::RunOnUiThread([&] {
      ChatroomForm* form = Classroom();
      auto* list = form ? dynamic_cast<ui::ListBox*>(form->FindControl(L"online_members_list"))
                        : nullptr;
      for (int i = 0; list && i < list->GetCount(); ++i)
        rows.push_back(list->GetItemAt(i)->GetUTF8DataID());
    });
    return rows;
  }

  // Whether the control |name| of |account|'s row is shown.
  bool RowShows(const std::string& account, const wchar_t* name) {
    bool shown = false;
    app_test::RunOnUiThread([&] { shown = RowShowsNow(account, name); });
    return shown;
  }

  // The same, on the UI thread.
  bool RowShowsNow(const std::string& account, const wchar_t* name) {
    ChatroomForm* form = Classroom();
    ui::ListContainerElement* row = form->FindMemberRow(account);
    ui::Control* control = row ? form->FindSubControl(row, name) : nullptr;
    return control && control->IsVisible();
  }

  bool LogHas(const std::string& line) {
    return WaitUntil([&] {
      return app_test::ReadTextFile(GetUserAppDataDir(kTeacher) + L"log.txt").find(line) !=
             std::string::npos;
    });
  }

  std::unique_ptr<app_test::RecordingHttpRelay> relay_;
  app_test::KeepAliveBackend backend_;
};

TEST_F(ClassroomTeacherTest, TheTeacherGrantsStopsAndKicks) {
  Step(1);
  // 1. The teacher signs in here; four students enter on their own; the
  //    outsider is signed in for another lesson.
  std::vector<std::unique_ptr<Peer>> students;
  for (const char* account : kStudents) {
    students.emplace_back(new Peer(account, kRoomId));
    ASSERT_TRUE(students.back()->Start(account, kLesson, true)) << account;
  }
  Peer outsider("hclass2_x", kRoomId);
  ASSERT_TRUE(outsider.Start("hclass2_x", "hclass2x", false));
  // A student's lobby creates the audio/video room before the teacher comes.
  EXPECT_EQ(200, students[0]->CreateVChatRoom());
  LoginForm* login = app_test::OpenLoginForm();
  ASSERT_NE(nullptr, login);
  app_test::TypeInto(login, L"username", L"hclass2b_t");
  app_test::TypeInto(login, L"password", L"velmora01");
  app_test::TypeInto(login, L"roomid", L"hclass2b");
  app_test::ClickControl(login, L"btn_login");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [this] { return Classroom() && Classroom()->entered() && Classroom()->is_creator(); },
      kLongWaitRounds));
  ChatroomForm* form = nullptr;
  app_test::RunOnUiThread([&] { form = Classroom(); });
  // The teacher speaks from the start.
  app_test::RunOnUiThread([&] { EXPECT_TRUE(form->is_speaker()); });
  // It joins the class's audio/video room.
  EXPECT_TRUE(LogHas("connect vchat res :200"));
  // Its own devices and the board switch show their state on its picture:
  // camera and microphone on, the board on.
  auto device_buttons = [&form] {
    std::wstring shown;
    app_test::RunOnUiThread([&] {
      ui::Control* picture = form->FindControl(L"video_screen_0");
      for (const wchar_t* name : {L"av_tool", L"btn_video_y", L"btn_video_n", L"btn_audio_y",
                                  L"btn_audio_n"}) {
        ui::Control* button = form->FindSubControl(picture, name);
        if (button && button->IsVisible())
          shown += std::wstring(name) + L" ";
      }
      for (const wchar_t* name : {L"btn_board_y", L"btn_board_n"}) {
        if (form->FindControl(name)->IsVisible())
          shown += std::wstring(name) + L" ";
      }
    });
    return shown;
  };
  EXPECT_EQ(L"av_tool btn_video_y btn_audio_y btn_board_y ", device_buttons());
  auto click_on_picture = [&form](const wchar_t* name) {
    app_test::RunOnUiThread([&] {
      // A button shown a moment ago is laid out by the next paint.
      ::InvalidateRect(form->GetHWND(), nullptr, FALSE);
      ::UpdateWindow(form->GetHWND());
      EXPECT_TRUE(app_test::ClickOnUiThread(
          form, form->FindSubControl(form->FindControl(L"video_screen_0"), name)))
          << name;
    });
  };
  // A click switches each off, a second click on again.
  click_on_picture(L"btn_video_y");
  click_on_picture(L"btn_audio_y");
  app_test::ClickControl(form, L"btn_board_y");
  EXPECT_EQ(L"av_tool btn_video_n btn_audio_n btn_board_n ", device_buttons());
  app_test::RunOnUiThread([&] { EXPECT_FALSE(form->FindControl(L"toolbar")->IsVisible()); });
  click_on_picture(L"btn_video_n");
  click_on_picture(L"btn_audio_n");
  app_test::ClickControl(form, L"btn_board_n");
  EXPECT_EQ(L"av_tool btn_video_y btn_audio_y btn_board_y ", device_buttons());
  EXPECT_TRUE(app_test::FindUiThreadWindows(MsgBox::kClassName).empty());

  ASSERT_TRUE(WaitUntil([&] { return MemberRows().size() == 5; }));
  EXPECT_EQ(kTeacher, MemberRows()[0]);

  Step(2);
  // 2. Requests to speak: the outsider's is ignored, the students' show on
  //    their rows with the marker on the member tab.
  outsider.SendNotification(kTeacher, Command(10));
  EXPECT_TRUE(LogHas("command 10 from hclass2_x ignored"));
  for (auto& student : students)
    student->SendNotification(kTeacher, Command(10));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return form->speak_requests().size() == 4; },
                                            kLongWaitRounds));
  app_test::RunOnUiThread([&] { EXPECT_TRUE(form->FindControl(L"new_request")->IsVisible()); });
  // The member page: the marker goes, the rows offer the grant.
  app_test::ClickControl(form, L"option_online_members");
  app_test::RunOnUiThread([&] { EXPECT_FALSE(form->FindControl(L"new_request")->IsVisible()); });
  for (const char* account : kStudents)
    EXPECT_TRUE(WaitUntil([&] { return RowShows(account, L"btn_av_n"); })) << account;
  ::Sleep(500);
  app_test::FlushUiThread();
  app_test::SavePng(app_test::CaptureClient(form->GetHWND()),
                    app_test::ProgramFolder() + L"class_members_zh.png");

  Step(3);
  // 3. Three grants: each student is told, and the room gets the list.
  for (int i = 0; i < 3; ++i)
    app_test::RunOnUiThread([&] { form->GrantSpeak(kStudents[i]); });
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(students[i]->WaitForNotification(Command(11)).isNull()) << kStudents[i];
  const std::vector<std::string> four = {kTeacher, kStudents[0], kStudents[1], kStudents[2]};
  const std::string list_of_four = Command(1, &four);
  EXPECT_FALSE(students[3]->inbox().WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "msg" && r["msg"]["msg_attach"].asString() == list_of_four;
  }).isNull());
  EXPECT_TRUE(RowShows(kStudents[0], L"btn_av_y"));
  EXPECT_FALSE(RowShows(kStudents[0], L"btn_av_n"));
  ::Sleep(500);
  app_test::FlushUiThread();
  app_test::SavePng(app_test::CaptureClient(form->GetHWND()),
                    app_test::ProgramFolder() + L"class_speakers_zh.png");
  // A fourth student would be a fifth speaker: refused with the tip.
  app_test::RunOnUiThread([&] {
    form->GrantSpeak(kStudents[3]);
    EXPECT_EQ(four, form->speakers());
    EXPECT_TRUE(form->FindControl(L"member_full_tip")->IsVisible());
  });

  Step(4);
  // 4. A speaking student ends its turn: the teacher sends the new list.
  students[1]->SendNotification(kTeacher, Command(13));
  const std::vector<std::string> three = {kTeacher, kStudents[0], kStudents[2]};
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return form->speakers() == three; },
                                            kLongWaitRounds));
  const std::string list_of_three = Command(1, &three);
  EXPECT_FALSE(students[3]->inbox().WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "msg" && r["msg"]["msg_attach"].asString() == list_of_three;
  }).isNull());

  // Volume bars: the level of a volume, and a silent speaker's bar fading.
  app_test::RunOnUiThread([&] {
    const struct {
      int volume;
      int level;
    } levels[] = {{0, 0}, {39, 0}, {40, 1}, {79, 1}, {80, 2}, {159, 2}, {160, 3},
                  {639, 4}, {640, 5}, {2559, 6}, {5119, 7}, {5120, 8}, {1000000, 8}};
    // Each case under an account of its own, stored as given.
    for (const auto& level : levels) {
      const std::string account = "volume_" + std::to_string(level.volume);
      form->OnVChatVolume(0, {{account, level.volume}});
      EXPECT_EQ(level.level, form->GetVolumeLevel(account)) << level.volume;
    }
  });
  // Silent from now: 200 -> 50 -> 12; the bar goes at the second notice.
  // Each notice is read in the same turn of the UI thread: the room's own
  // notices come on their own clock and would age the bar between them.
  app_test::RunOnUiThread([&] {
    form->OnVChatVolume(0, {{kStudents[0], 200}});
    EXPECT_TRUE(RowShowsNow(kStudents[0], L"member_volume"));
    form->OnVChatVolume(0, {});
    EXPECT_EQ(50, form->member_volumes().at(kStudents[0]));
    EXPECT_TRUE(RowShowsNow(kStudents[0], L"member_volume"));
    form->OnVChatVolume(0, {});
    EXPECT_FALSE(RowShowsNow(kStudents[0], L"member_volume"));
  });

  Step(5);
  // 5. Students 3 and 4 share a nick: a click on it in the chat opens no
  //    menu, since it does not tell who is meant.
  students[2]->SendRoom(0, "我是同名3");
  students[3]->SendRoom(0, "我是同名4");
  EXPECT_TRUE(WaitUntil([&] {
    bool shown = false;
    app_test::RunOnUiThread([&] {
      auto* chat = dynamic_cast<ui::RichEdit*>(form->FindControl(L"intercommunicate_list"));
      shown = chat->GetText().find(L"我是同名4") != std::wstring::npos;
    });
    return shown;
  }));
  app_test::RunOnUiThread([&] {
    form->OnChatLinkClicked(L"hclass2b同名");
    EXPECT_TRUE(form->menu_account().empty());
    form->OnChatLinkClicked(L"hclass2b同学1");
    EXPECT_EQ(kStudents[0], form->menu_account());
  });
  app_test::FlushUiThread();
  app_test::RunOnUiThread([] {
    for (HWND menu : app_test::FindUiThreadWindows(L"MenuWnd"))
      ::DestroyWindow(menu);
  });

  Step(6);
  // 6. The teacher opens the menu on the row of student 4 and kicks: that
  //    account leaves, and its namesake stays.
  EXPECT_TRUE(app_test::PickFromMenu(
      [&] { app_test::RunOnUiThread([&] { form->OpenMemberMenu(kStudents[3]); }); }, L"kick",
      [](ui::Window* menu) {
        // The student asked to speak and waits: the menu offers a refusal too.
        EXPECT_TRUE(menu->FindControl(L"reject_speek")->IsVisible());
      }));
  EXPECT_FALSE(students[3]->inbox().WaitForKind("exit").isNull());
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<std::string> rows = MemberRows();
    return std::find(rows.begin(), rows.end(), kStudents[3]) == rows.end();
  }));
  std::vector<std::string> rows = MemberRows();
  EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), kStudents[2]));
  app_test::RunOnUiThread([&] { EXPECT_TRUE(form->speak_requests().empty()); });

  Step(7);
  // 7. Screen sharing: the teacher's choice reaches the students as the
  //    room's extension; the teacher's own page stays when its update comes
  //    back; the board option publishes the board again.
  struct {
    const wchar_t* option;
    bool video;
  } modes[] = {{L"option_show_screen", true}, {L"option_show_board", false}};
  for (const auto& mode : modes) {
    const std::string expected = mode.video ? "{\"fullScreenType\":1}" : "{\"fullScreenType\":0}";
    const size_t mark = students[0]->inbox().Size();
    // The options sit on the board's toolbar, shown with the board link that
    // this class has not: the click goes to the window's handler directly.
    app_test::RunOnUiThread([&] {
      ui::EventArgs click;
      click.type = ui::kEventClick;
      click.sender = form->FindControl(mode.option);
      form->OnClicked(&click);
    });
    // The room's notification carries the new extension.
    const Json::Value notice = students[0]->inbox().WaitFor(
        [&](const Json::Value& r) {
          Json::FastWriter writer;
          const std::string text = writer.write(r);
          // The extension sits in the record as text, escaped once or twice.
          const size_t key = text.find("fullScreenType");
          const size_t digit = key == std::string::npos ? key : text.find_first_of("01", key);
          return r["kind"].asString() == "msg" && digit != std::string::npos &&
                 text[digit] == (mode.video ? '1' : '0');
        },
        10000, mark);
    EXPECT_FALSE(notice.isNull()) << expected;
    app_test::FlushUiThread();
    app_test::RunOnUiThread([&] {
      bool video = !mode.video;
      EXPECT_TRUE(ChatroomForm::ParseMainScreenMode(form->room_info().ext, &video));
      EXPECT_EQ(mode.video, video);
      auto* tab = dynamic_cast<ui::TabBox*>(form->FindControl(L"main_show_tab"));
      EXPECT_EQ(mode.video ? 1 : 0, tab->GetCurSel());
    });
  }
}

}  // namespace
}  // namespace vel_chatroom
