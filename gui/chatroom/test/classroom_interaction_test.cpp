// The interactive class against the local service of the test fixture: a
// student's classroom runs in this test program (real login window, lobby
// and classroom); the teacher, a second student and an outsider of another
// lesson are signed in on copies of the stand-in libraries and speak to the
// room and to the student as real clients would. One class serves every
// step, in order: the member list, the speaker list from the teacher and a
// forged one, chat both ways, a send while the link is down, commands from
// a non-member and from a student posing as the teacher, the teacher's grant
// and its end, a request to speak, the teacher's main-screen mode (also as
// the room's information arrives again after a link drop), and a member
// leaving.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_flow.h"
#include "app/login/login_form.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/speek_mode_form.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "localcloud/libs/test/standin_harness.h"
#include "sdk/chatroom.h"
#include "ui/control/label.h"

namespace vel_chatroom {
namespace {

using localcloud::testing::Service;
using classroom_test::kLongWaitRounds;
using classroom_test::Peer;
using classroom_test::Step;
using classroom_test::WaitUntil;

const int64_t kRoomId = 30951;
const char kLesson[] = "hclass2";
const char kTeacher[] = "hclass2_t";
const char kStudent[] = "hclass2_s1";
const char kOtherStudent[] = "hclass2_s2";
const char kOutsider[] = "hclass2_x";
const DWORD kHeadImageGreen = 0x20A040;

bool Near(DWORD a, DWORD b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 6)
      return false;
  }
  return true;
}

std::string Command(int command, const std::vector<std::string>* uids = nullptr) {
  return classroom_test::Command(kRoomId, command, uids);
}

class ClassroomInteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(classroom_test::StartProgram(&relay_, &backend_));
  }

  void TearDown() override {
    classroom_test::StopProgram({MsgBox::kClassName, vel_comp::Toast::kClassName}, &relay_);
    const std::wstring folder = GetUserAppDataDir(kStudent);
    if (!folder.empty())
      app_test::RemoveFolder(folder);
  }

  ChatroomForm* Classroom() {
    return static_cast<ChatroomForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        ChatroomForm::kClassName, std::to_wstring(kRoomId)));
  }

  // The chat's text, read on the UI thread.
  std::wstring ChatText() {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      if (ChatroomForm* form = Classroom()) {
        if (auto* chat = dynamic_cast<ui::RichEdit*>(form->FindControl(L"intercommunicate_list")))
          text = chat->GetText();
      }
    });
    return text;
  }

  bool ChatShows(const std::wstring& part) {
    return WaitUntil([&] { return ChatText().find(part) != std::wstring::npos; });
  }

  // The accounts of the member rows, top to bottom.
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

  int MainPage() {
    int page = -1;
    app_test::RunOnUiThread([&] {
      if (auto* tab = dynamic_cast<ui::TabBox*>(Classroom()->FindControl(L"main_show_tab")))
        page = tab->GetCurSel();
    });
    return page;
  }

  std::wstring ModeText() {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      if (auto* label = dynamic_cast<ui::Label*>(Classroom()->FindControl(L"mode_text")))
        text = label->GetText();
    });
    return text;
  }

  std::vector<std::string> Speakers() {
    std::vector<std::string> speakers;
    app_test::RunOnUiThread([&] { speakers = Classroom()->speakers(); });
    return speakers;
  }

  bool LogHas(const std::string& line) {
    return WaitUntil([&] {
      const std::string log =
          app_test::ReadTextFile(GetUserAppDataDir(kStudent) + L"log.txt");
      return log.find(line) != std::string::npos;
    });
  }

  // Texts of the message boxes over the classroom.
  std::vector<std::wstring> ClassroomBoxes() {
    std::vector<std::wstring> texts;
    app_test::RunOnUiThread([&] {
      for (HWND hwnd : app_test::FindUiThreadWindows(MsgBox::kClassName)) {
        if (!Classroom() || ::GetWindow(hwnd, GW_OWNER) != Classroom()->GetHWND())
          continue;
        auto* box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (auto* content = dynamic_cast<ui::Label*>(box->FindControl(L"content")))
          texts.push_back(content->GetText());
      }
    });
    return texts;
  }

  std::unique_ptr<app_test::RecordingHttpRelay> relay_;
  app_test::KeepAliveBackend backend_;
};

TEST_F(ClassroomInteractionTest, AStudentsClassWithTheTeacherAndOthers) {
  Step(1);
  // 1. The teacher and a second student are in the room; the outsider is
  //    signed in for another lesson. The student signs in here.
  Peer teacher("hclass2_t", kRoomId);
  Peer other("hclass2_s2", kRoomId);
  Peer outsider("hclass2_x", kRoomId);
  ASSERT_TRUE(teacher.Start(kTeacher, kLesson, true));
  // The second student's card has a head image of its own: a green square.
  ASSERT_TRUE(other.Start(kOtherStudent, kLesson, false));
  app_test::Pixels green;
  green.width = green.height = 48;
  green.rgb.assign(48 * 48, kHeadImageGreen);
  const std::wstring head_image = app_test::ProgramFolder() + L"hclass2_s2_head.png";
  ASSERT_TRUE(app_test::SavePng(green, head_image));
  ASSERT_TRUE(other.SetHeadImage(vbase::UTF16ToUTF8(head_image)));
  ::DeleteFileW(head_image.c_str());
  ASSERT_TRUE(other.Enter());
  ASSERT_TRUE(outsider.Start(kOutsider, "hclass2x", false));

  LoginForm* login = app_test::OpenLoginForm();
  ASSERT_NE(nullptr, login);
  app_test::TypeInto(login, L"username", L"hclass2_s1");
  app_test::TypeInto(login, L"password", L"velmora01");
  app_test::TypeInto(login, L"roomid", L"hclass2");
  app_test::ClickControl(login, L"btn_login");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [this] { return Classroom() && Classroom()->entered(); }, kLongWaitRounds));
  ChatroomForm* form = nullptr;
  app_test::RunOnUiThread([&] { form = Classroom(); });
  EXPECT_EQ(kTeacher, form->creator_id());
  EXPECT_FALSE(form->is_creator());
  // The creator's row comes first, whatever the order of arrival.
  ASSERT_TRUE(WaitUntil([&] { return MemberRows().size() == 3; }));
  EXPECT_EQ(kTeacher, MemberRows()[0]);
  // The second student's row shows the default head image until its
  // card's picture has been fetched, then that picture (read back from the
  // members page).
  app_test::ClickControl(form, L"option_online_members");
  auto other_header = [form]() -> ui::Control* {
    ui::Control* list = form->FindControl(L"online_members_list");
    ui::Control* row = list ? form->FindSubControl(list, L"hclass2_s2") : nullptr;
    return row ? form->FindSubControl(row, L"header_image") : nullptr;
  };
  EXPECT_TRUE(WaitUntil([&] {
    std::wstring image;
    app_test::RunOnUiThread([&] {
      if (ui::Control* header = other_header())
        image = header->GetBkImage();
    });
    return image.find(L"demo_res") != std::wstring::npos;
  })) << [&] {
    std::wstring image;
    app_test::RunOnUiThread([&] {
      if (ui::Control* header = other_header())
        image = header->GetBkImage();
    });
    return other_header() ? vbase::UTF16ToUTF8(image) : std::string("no row");
  }();
  EXPECT_TRUE(WaitUntil([&] {
    app_test::Pixels shown;
    RECT rc = {};
    app_test::RunOnUiThread([&] {
      ui::Control* header = other_header();
      if (!header || !header->IsVisible())
        return;
      ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      rc = header->GetPos();
      shown = app_test::CaptureClient(form->GetHWND());
    });
    return !::IsRectEmpty(&rc) && shown.width > rc.right && shown.height > rc.bottom &&
           Near(shown.At((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2), kHeadImageGreen);
  })) << "the green head image in the member row";
  app_test::ClickControl(form, L"option_intercommunicate");

  Step(2);
  // 2. A student posing as the teacher sends a speaker list naming
  //    everybody: ignored. The teacher's own list is taken.
  const std::vector<std::string> forged = {kTeacher, kStudent, kOtherStudent};
  other.SendRoom(100, Command(1, &forged));
  EXPECT_TRUE(LogHas("command 1 from hclass2_s2 ignored"));
  const std::vector<std::string> teacher_only = {kTeacher};
  teacher.SendRoom(100, Command(1, &teacher_only));
  EXPECT_TRUE(WaitUntil([&] {
    bool received = false;
    app_test::RunOnUiThread([&] { received = form->speakers_received(); });
    return received;
  }));
  EXPECT_EQ(teacher_only, Speakers());

  Step(3);
  // 3. Chat both ways: the teacher's text under the teacher's nick, and the
  //    student's typed text reaching the teacher.
  teacher.SendRoom(0, "同学们好 hello");
  EXPECT_TRUE(ChatShows(L"hclass2老师\r同学们好 hello"));
  app_test::TypeInto(form, L"input_edit", L"  老师好  ");
  app_test::ClickControl(form, L"send");
  const Json::Value received = teacher.inbox().WaitFor([](const Json::Value& r) {
    return r["kind"].asString() == "msg" && r["msg"]["msg_type"].asInt() == 0 &&
           r["msg"]["from_id"].asString() == kStudent;
  });
  EXPECT_EQ("老师好", received["msg"]["msg_attach"].asString());
  EXPECT_TRUE(ChatShows(L"老师好"));
  // The send's acknowledgement arrived as a success.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return form->pending_sends().empty(); },
                                            kLongWaitRounds));
  EXPECT_EQ(std::wstring::npos, ChatText().find(L"发送失败"));

  Step(4);
  // 4. With the link down a send keeps the chat and the typed text and
  //    says why.
  const std::wstring chat_before = ChatText();
  app_test::RunOnUiThread([] { LoginSession::GetInstance()->SetLinked(false); });
  app_test::TypeInto(form, L"input_edit", L"等一下");
  app_test::ClickControl(form, L"send");
  app_test::RunOnUiThread([&] {
    auto* input = dynamic_cast<ui::RichEdit*>(form->FindControl(L"input_edit"));
    EXPECT_EQ(L"等一下", input->GetText());
    EXPECT_FALSE(app_test::FindUiThreadWindows(vel_comp::Toast::kClassName).empty());
    input->SetText(L"");
    LoginSession::GetInstance()->SetLinked(true);
  });
  EXPECT_EQ(chat_before, ChatText());

  Step(5);
  // 5. A grant from an account outside the room and one from a student are
  //    ignored; the teacher's makes the student a speaker.
  outsider.SendNotification(kStudent, Command(11));
  EXPECT_TRUE(LogHas("command 11 from hclass2_x ignored"));
  other.SendNotification(kStudent, Command(11));
  EXPECT_TRUE(LogHas("command 11 from hclass2_s2 ignored"));
  outsider.SendNotification(kStudent, Command(13));
  EXPECT_TRUE(LogHas("command 13 from hclass2_x ignored"));
  app_test::RunOnUiThread([&] { EXPECT_FALSE(form->is_speaker()); });
  teacher.SendNotification(kStudent, Command(11));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return form->is_speaker(); }, kLongWaitRounds));
  app_test::RunOnUiThread([&] {
    EXPECT_NE(nullptr, vel_comp::WindowsManager::GetInstance()->GetWindow(
                           SpeekModeForm::kClassName, SpeekModeForm::kClassName));
    EXPECT_TRUE(form->FindControl(L"speek_stopspeek")->IsVisible());
  });

  Step(6);
  // 6. The teacher's next list leaves the student out: the student is told.
  teacher.SendRoom(100, Command(1, &teacher_only));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !form->is_speaker(); }, kLongWaitRounds));
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<std::wstring> boxes = ClassroomBoxes();
    return std::find(boxes.begin(), boxes.end(), L"你已被老师取消发言") != boxes.end();
  }));

  Step(7);
  // 7. The student asks to speak: the teacher gets the command by
  //    notification, exactly as written.
  app_test::RunOnUiThread([&] {
    for (HWND box : app_test::FindUiThreadWindows(MsgBox::kClassName))
      ::DestroyWindow(box);
    form->RequestSpeak();
  });
  const Json::Value request =
      teacher.WaitForNotification("{\"data\":{\"command\":10,\"room_id\":\"30951\"},\"type\":10}");
  ASSERT_FALSE(request.isNull());
  EXPECT_EQ(kStudent, request["message"]["content"]["from_account"].asString());

  Step(8);
  // 8. The teacher shares the screen: the student's main area switches to
  //    the video page; an extension that is not JSON or whose mode is not a
  //    number changes nothing; back to the board restores the board text.
  teacher.UpdateRoomExt("{\"fullScreenType\":1}");
  EXPECT_TRUE(WaitUntil([&] { return MainPage() == 1; }));
  EXPECT_EQ(L"屏幕共享模式", ModeText());
  app_test::RunOnUiThread([&] { EXPECT_FALSE(form->FindControl(L"mode_text_tip")->IsVisible()); });
  teacher.UpdateRoomExt("fullScreenType=0");
  teacher.UpdateRoomExt("{\"fullScreenType\":\"0\"}");
  teacher.SendRoom(0, "mode check");
  EXPECT_TRUE(ChatShows(L"mode check"));
  EXPECT_EQ(1, MainPage());
  teacher.UpdateRoomExt("{\"fullScreenType\":0}");
  EXPECT_TRUE(WaitUntil([&] { return MainPage() == 0; }));
  EXPECT_EQ(L"白板模式", ModeText());
  // The student's link is cut at the service while the teacher shares
  // again: the notice never reaches it. Once the link is back the room's
  // information arrives again and the student follows the stored mode.
  ASSERT_TRUE(localcloud::testing::CutLink(kStudent, true));
  teacher.UpdateRoomExt("{\"fullScreenType\":1}");
  ::Sleep(1000);
  EXPECT_EQ(0, MainPage());
  ASSERT_TRUE(localcloud::testing::CutLink(kStudent, false));
  EXPECT_TRUE(WaitUntil([&] { return MainPage() == 1; }));
  EXPECT_EQ(L"屏幕共享模式", ModeText());
  teacher.UpdateRoomExt("{\"fullScreenType\":0}");
  EXPECT_TRUE(WaitUntil([&] { return MainPage() == 0; }));

  Step(9);
  // 9. The second student leaves: the notice and the row.
  other.Exit();
  EXPECT_TRUE(ChatShows(L"hclass2同学2退出房间"));
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<std::string> rows = MemberRows();
    return std::find(rows.begin(), rows.end(), kOtherStudent) == rows.end();
  }));
  // A student gets no member menu.
  app_test::RunOnUiThread([&] {
    form->OpenMemberMenu(kTeacher);
    EXPECT_TRUE(form->menu_account().empty());
  });
}

}  // namespace
}  // namespace vel_chatroom
