// The classroom's board in a real classroom window (the product's skin) on
// the teacher's and on a student's client, fed with board text as the board
// channel delivers it: strokes kept on the sender's own layer beneath the
// own one, senders outside the room ignored, multi-packet syncs drawn only
// at their last packet, the teacher's clear obeyed, pen moves batched, and
// page commands with a refused document id ignored. No service: what the window
// sends goes nowhere, so what reaches the class is the service tests'. Then
// the classroom's commands that come before its room information, and (the
// teacher against the fixture's service) its joins that the link's loss
// failed, and a call that the link's return must not cut.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "gui/chatroom/board_command.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "gui/video/board_layer_control.h"
#include "localcloud/libs/test/standin_harness.h"
#include "module/video/test/media_test_support.h"
#include "module/video/video_callback.h"
#include "module/video/video_manager.h"
#include "sdk/vchat.h"
#include "ui/control/option.h"
#include "ui/core/global_resources.h"

namespace vel_chatroom {
namespace {

const int64_t kRoomId = 30803;
const char kTeacher[] = "hclass3_t";
const char kStudent[] = "hclass3_s1";
const char kOtherStudent[] = "hclass3_s2";
const char kSession[] = "board-session-1";
const int kSpeakerListCommand = 1;
const std::vector<std::string> kTeacherOnly{kTeacher};

// True when |layer| holds strokes, every point red and at height |y|.
bool RedStrokesAt(ui::BoardLayerControl* layer, float y) {
  const std::list<ui::MultiBoardOpInfo> ops = layer->GetAllDrawOps();
  if (ops.empty())
    return false;
  for (const ui::MultiBoardOpInfo& op : ops) {
    if ((op.color & 0x00FFFFFF) != 0xD1021C || op.y < y - 0.01f || op.y > y + 0.01f)
      return false;
  }
  return true;
}

// A horizontal red stroke at height |y| across the middle of the board.
std::string RedStroke(double y) {
  const int red = 0xD1021C;
  char text[160];
  std::snprintf(text, sizeof(text), "1:0.300,%.3f,%d;2:0.500,%.3f,%d;3:0.700,%.3f,%d;", y, red, y,
                red, y, red);
  return text;
}

// The product's skin and Chinese texts on the UI thread.
void UseClassroomSkin() {
  app_test::EnsureUiThread();
  app_test::RunOnUiThread([] {
    ui::GlobalResources::SetLanguagePath(app_test::ProgramFolder() + L"lang\\zh_CN\\");
  });
  app_test::UseProgramSkins(false);
}

// A classroom window of the room, shown, before its room information came.
ChatroomForm* OpenClassroom(int64_t room_id = kRoomId) {
  auto* form = new ChatroomForm(room_id);
  if (!form->Create(nullptr, ChatroomForm::kClassName, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                    false))
    return nullptr;
  ::ShowWindow(form->GetHWND(), SW_SHOWNORMAL);
  return form;
}

// The room information of the class arrives (which starts its meeting), and
// the teacher and a student are in its member list.
void JoinClass(ChatroomForm* form, int64_t room_id = kRoomId, const std::string& teacher_id = kTeacher,
               const std::string& student_id = kStudent) {
  ChatRoomInfo info;
  info.id = room_id;
  info.creator_id = teacher_id;
  info.name = "class " + std::to_string(room_id);
  form->ApplyRoomInfo(info, false);
  ChatRoomMemberInfo teacher, student;
  teacher.account_id = teacher_id;
  teacher.type = 1;
  teacher.state = 1;
  student.account_id = student_id;
  student.state = 1;
  form->AddMemberItems({teacher, student});
}

class ClassroomBoardTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    UseClassroomSkin();
    teacher_ = GetParam();
    app_test::RunOnUiThread([this] {
      LoginSession::GetInstance()->SetLoginInfo(teacher_ ? kTeacher : kStudent, "token",
                                                std::to_string(kRoomId));
      form_ = OpenClassroom();
      ASSERT_NE(nullptr, form_);
      JoinClass(form_);
      form_->OnJoinBoard(200, kSession, 1, "");
      // Joined; the channel's connect notice (which has a student query the
      // board a second later) is left out.
    });
    ASSERT_NE(nullptr, form_);
    app_test::FlushUiThread();
  }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (::IsWindow(form_->GetHWND()))
        ::DestroyWindow(form_->GetHWND());
    });
    app_test::FlushUiThread();
  }
  std::string Peer() const { return teacher_ ? kStudent : kTeacher; }
  ui::BoardLayerControl* Own() {
    return dynamic_cast<ui::BoardLayerControl*>(form_->FindControl(L"my_board"));
  }

  bool teacher_ = false;
  ChatroomForm* form_ = nullptr;
};

TEST_P(ClassroomBoardTest, StrokesOfMembersAreDrawnOnTheirLayerAndStrangersAreIgnored) {
  ui::BoardLayerControl* layer = nullptr;
  app_test::RunOnUiThread([&] {
    ASSERT_TRUE(form_->board_joined());
    // Another session's data and a stranger's data draw nothing.
    form_->OnBoardData("other-session", 0, Peer(), RedStroke(0.5));
    form_->OnBoardData(kSession, 0, "stranger01", RedStroke(0.5));
    EXPECT_EQ(0u, form_->member_board_count());

    form_->OnBoardData(kSession, 0, Peer(), RedStroke(0.5));
    ASSERT_EQ(1u, form_->member_board_count());
    layer = form_->GetBoardLayer(Peer());
    ASSERT_NE(nullptr, layer);
    EXPECT_NE(layer, Own());
    EXPECT_FALSE(layer->GetAllDrawOps().empty());
    // The member layer lies beneath the own layer, in its box.
    auto* box = dynamic_cast<ui::Box*>(Own()->GetParent());
    ASSERT_NE(nullptr, box);
    EXPECT_GE(box->GetItemIndex(layer), 0);
    EXPECT_LT(box->GetItemIndex(layer), box->GetItemIndex(Own()));
  });
  app_test::RunOnUiThread([&] { EXPECT_TRUE(RedStrokesAt(layer, 0.5f)); });
}

TEST_P(ClassroomBoardTest, OwnPenMovesWaitForTheNextCommand) {
  app_test::RunOnUiThread([this] {
    ui::MultiBoardOpInfo move;
    move.type = ui::kBoardOpPenMove;
    move.x = 0.25f;
    move.y = 0.5f;
    move.color = 0;
    form_->OnBoardDrawOp(move);
    form_->OnBoardDrawOp(move);
    EXPECT_EQ("2:0.250,0.500,0;2:0.250,0.500,0;", form_->board_send_buffer());
    ui::MultiBoardOpInfo up = move;
    up.type = ui::kBoardOpPenUp;
    form_->OnBoardDrawOp(up);
    EXPECT_EQ("", form_->board_send_buffer());
    form_->OnBoardDrawOp(move);
    form_->FlushBoardData();
    EXPECT_EQ("", form_->board_send_buffer());
  });
}

// A pointer step alone leaves the send buffer soon (no command after it
// carries it); that it reaches the class is the service test's.
TEST_P(ClassroomBoardTest, APointerStepAloneLeavesTheBufferSoonOnceTheBoardRuns) {
  ui::MultiBoardOpInfo move;
  move.type = ui::kBoardOpPointerAt;
  move.x = 0.25f;
  move.y = 0.5f;
  app_test::RunOnUiThread([&] {
    form_->OnBoardDrawOp(move);
    form_->StartMeetingBoard();
    form_->OnBoardDrawOp(move);
    EXPECT_NE("", form_->board_send_buffer());
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([this] { return form_->board_send_buffer().empty(); }));
}

TEST_P(ClassroomBoardTest, OnlyTheTeachersSyncAndClearAreObeyed) {
  ui::BoardLayerControl* layer = nullptr;
  std::list<std::string> packets;
  app_test::RunOnUiThread([&] {
    // A sync of the student's board in two packets, drawn at the last one.
    std::list<ui::MultiBoardOpInfo> ops;
    for (int i = 0; i < 1500; ++i) {
      ui::MultiBoardOpInfo op;
      op.type = i == 0 ? 1 : (i == 1499 ? 3 : 2);
      op.x = 0.2f + 0.6f * i / 1500;
      op.y = 0.8f;
      op.color = 0xD1021C;
      ops.push_back(op);
    }
    // The stroke is repeated so that the text passes one packet's size.
    std::list<ui::MultiBoardOpInfo> board = ops;
    board.insert(board.end(), ops.begin(), ops.end());
    ASSERT_EQ(2, BuildSyncPackets(kOtherStudent, board, packets));

    const std::string sync_sender = Peer();  // the teacher on a student's client
    form_->OnBoardData(kSession, 0, sync_sender, packets.front());
    if (teacher_) {
      // From a member a sync header is no sync: its strokes land on the
      // sender's own layer, never on the named account's.
      EXPECT_EQ(1u, form_->member_board_count());
      EXPECT_FALSE(form_->GetBoardLayer(kStudent)->GetAllDrawOps().empty());
      return;
    }
    layer = form_->GetBoardLayer(kOtherStudent);
    ASSERT_NE(nullptr, layer);
    EXPECT_TRUE(layer->GetAllDrawOps().empty());
    form_->OnBoardData(kSession, 0, sync_sender, packets.back());
    EXPECT_GT(layer->GetAllDrawOps().size(), 100u);
  });
  if (teacher_)
    return;
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(RedStrokesAt(layer, 0.8f));

    // The teacher's clear empties every board; a member's only its own.
    form_->OnBoardData(kSession, 0, kTeacher, RedStroke(0.3));
    EXPECT_EQ(2u, form_->member_board_count());
    form_->OnBoardData(kSession, 0, kTeacher, "6;");
    EXPECT_EQ(1u, form_->member_board_count());  // the teacher's layer, now empty
    EXPECT_TRUE(form_->GetBoardLayer(kTeacher)->GetAllDrawOps().empty());
  });
}

TEST_P(ClassroomBoardTest, PageCommandsWithARefusedDocumentIdAreIgnored) {
  app_test::RunOnUiThread([this] {
    for (const char* id : {"..\\..\\x", "a/b", "C:", "a b"}) {
      form_->OnBoardData(kSession, 0, kTeacher, std::string("14:") + id + ",1,3,0;");
      EXPECT_EQ("", form_->current_doc().id) << id;
      EXPECT_EQ(0, form_->current_page()) << id;
    }
    if (teacher_)
      return;
    form_->OnBoardData(kSession, 0, kTeacher, "14:0123456789abcdef0123456789abcdef,3,10,0;");
    EXPECT_EQ("0123456789abcdef0123456789abcdef", form_->current_doc().id);
    EXPECT_EQ(10, form_->current_doc().page_num);
    EXPECT_EQ(3, form_->current_page());
    form_->OnBoardData(kSession, 0, kTeacher, "14:,0,0,0;");
    EXPECT_EQ("", form_->current_doc().id);
    EXPECT_EQ(0, form_->current_page());
  });
}

TEST_P(ClassroomBoardTest, ABoardThatConnectsAgainKeepsItsStrokes) {
  app_test::RunOnUiThread([this] {
    // The teacher's board starts empty for the class at its first connect.
    ui::BoardLayerControl* own = Own();
    own->ApplyDrawOps(ParseBoardCommands(RedStroke(0.4)));
    form_->OnBoardData(kSession, 0, Peer(), RedStroke(0.6));
    form_->OnBoardConnect(kSession, 0, 200, "{}");
    EXPECT_EQ(teacher_, own->GetAllDrawOps().empty());
    EXPECT_EQ(teacher_ ? 0u : 1u, form_->member_board_count());
    // Connected again (a relink, a restarted service): what the class drew stays.
    own->ApplyDrawOps(ParseBoardCommands(RedStroke(0.4)));
    form_->OnBoardData(kSession, 0, Peer(), RedStroke(0.6));
    form_->OnJoinBoard(200, kSession, 1, "");
    form_->OnBoardConnect(kSession, 0, 200, "{}");
    EXPECT_TRUE(RedStrokesAt(own, 0.4f));
    ASSERT_EQ(1u, form_->member_board_count());
    EXPECT_TRUE(RedStrokesAt(form_->GetBoardLayer(Peer()), 0.6f));
  });
}

TEST_P(ClassroomBoardTest, JoinsThatTheLinksLossFailedGoAgainWithoutAQuestion) {
  // The link's loss fails the joins on their way, or made while it is
  // gone, before it is told: with the link still up they go again a moment
  // later (should the loss be told meanwhile, its return joins instead);
  // a join the service refuses asks.
  const struct {
    int code;
    size_t questions;
    bool again;
  } cases[] = {{500, 2, false}, {415, 0, true}, {1001, 0, true}};
  for (const auto& c : cases) {
    app_test::RunOnUiThread([&] {
      ASSERT_TRUE(LoginSession::GetInstance()->IsLinked());
      form_->OnJoinBoard(c.code, "", 0, "");
      form_->OnJoinVChatRoom(c.code, 0);
      EXPECT_EQ(c.again, form_->board_link_rejoin_pending()) << c.code;
      EXPECT_EQ(c.again, form_->vchat_link_rejoin_pending()) << c.code;
    });
    app_test::FlushUiThread();
    app_test::RunOnUiThread([&] {
      const std::vector<HWND> boxes = app_test::FindUiThreadWindows(L"MsgBox");
      EXPECT_EQ(c.questions, boxes.size()) << c.code;
      for (HWND box : boxes) ::DestroyWindow(box);
    });
  }
}

// A member's volume bar shows while it speaks, on every client; a member
// who does not speak shows none.
TEST_P(ClassroomBoardTest, SpeakersBarsMoveAndOthersShowNone) {
  app_test::RunOnUiThread([this] {
    // On a student's client the teacher speaks by the list it sends.
    if (!teacher_)
      form_->OnRoomCommand(kTeacher, classroom_test::Command(kRoomId, kSpeakerListCommand, &kTeacherOnly));
    ASSERT_TRUE(form_->IsSpeaker(kTeacher));
    auto* members_page = dynamic_cast<ui::Option*>(form_->FindControl(L"option_online_members"));
    ASSERT_NE(nullptr, members_page);
    members_page->Selected(true, true);
    form_->OnVChatVolume(teacher_ ? 400 : 0, teacher_ ? std::map<std::string, int>()
                                                     : std::map<std::string, int>{{kTeacher, 400}});
    ui::Control* bar = form_->FindSubControl(form_->FindMemberRow(kTeacher), L"member_volume");
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_NE(std::wstring::npos, bar->GetBkImage().find(L"volume_"));
    form_->OnVChatVolume(0, {{kStudent, 400}});
    ui::Control* student_bar = form_->FindSubControl(form_->FindMemberRow(kStudent), L"member_volume");
    ASSERT_NE(nullptr, student_bar);
    EXPECT_FALSE(student_bar->IsVisible());
  });
}

// The teacher answers a newcomer's entry with the speaker list at once, so
// on a busy client the list can come before the room information that says
// who the teacher is: it counts once that has come (the teacher's bar then
// moves while it speaks), and a stranger's list never does. A flood of
// early commands is kept only in part.
TEST(ClassroomEarlyCommandTest, ASpeakerListBeforeTheRoomInformationCountsOnceItCame) {
  UseClassroomSkin();
  ChatroomForm* form = nullptr;
  app_test::RunOnUiThread([&] {
    LoginSession::GetInstance()->SetLoginInfo(kStudent, "token", std::to_string(kRoomId));
    form = OpenClassroom();
    ASSERT_NE(nullptr, form);
    const std::vector<std::string> stranger_only{"stranger01"};
    form->OnRoomCommand("stranger01", classroom_test::Command(kRoomId, kSpeakerListCommand, &stranger_only));
    form->OnRoomCommand(kTeacher, classroom_test::Command(kRoomId, kSpeakerListCommand, &kTeacherOnly));
    EXPECT_FALSE(form->IsSpeaker(kTeacher));
    EXPECT_EQ(2u, form->early_command_count());
    JoinClass(form);
    EXPECT_EQ(0u, form->early_command_count());
    EXPECT_TRUE(form->speakers_received());
    EXPECT_TRUE(form->IsSpeaker(kTeacher));
    EXPECT_FALSE(form->IsSpeaker("stranger01"));
    auto* members_page = dynamic_cast<ui::Option*>(form->FindControl(L"option_online_members"));
    ASSERT_NE(nullptr, members_page);
    members_page->Selected(true, true);
    form->OnVChatVolume(0, {{kTeacher, 400}});
    ui::Control* bar = form->FindSubControl(form->FindMemberRow(kTeacher), L"member_volume");
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->IsVisible());
    ::DestroyWindow(form->GetHWND());
  });
  app_test::RunOnUiThread([&] {
    form = OpenClassroom();
    ASSERT_NE(nullptr, form);
    for (int i = 0; i < 100; ++i)
      form->OnRoomCommand(kTeacher, classroom_test::Command(kRoomId, kSpeakerListCommand, &kTeacherOnly));
    EXPECT_LE(form->early_command_count(), 8u);
    ::DestroyWindow(form->GetHWND());
  });
  app_test::FlushUiThread();
}

INSTANTIATE_TEST_SUITE_P(Roles, ClassroomBoardTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Teacher" : "Student");
                         });


// The class's joins against the fixture's service, this program being the
// teacher of lesson "hrejoin" and its student a copy of the stand-in
// libraries that makes the audio/video room as a student's lobby does.
class ClassroomLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    UseClassroomSkin();
    lesson_ = localcloud::testing::LessonOf("hrejoin");
    me_ = media_test::InitBindingAndSignIn(lesson_);
    ASSERT_FALSE(me_.empty());
    vel::VChat::Init("");
    vel::VChat::SetCbFunc(&vel_comp::OnVChatEventCallback);
    app_test::RunOnUiThread([this] {
      LoginSession::GetInstance()->SetLoginInfo(me_, "token", std::to_string(lesson_.room_id));
      LoginSession::GetInstance()->SetLinked(true);
    });
    student_.reset(new classroom_test::Peer("hrejoin_phone", lesson_.room_id));
    ASSERT_TRUE(student_->Start(lesson_.student, lesson_.id, false));
    const int made = student_->CreateVChatRoom();
    ASSERT_TRUE(made == 200 || made == 417) << made;
  }
  void TearDown() override {
    for (const char* op : kJoinOps)
      localcloud::testing::FailRequests(me_, op, 0);
    localcloud::testing::CutLink(me_, false);
    media_test::CloseWindows(vel_comp::VideoChatWindow::kClassName);
    app_test::RunOnUiThread([this] {
      if (form_ && ::IsWindow(form_->GetHWND()))
        ::DestroyWindow(form_->GetHWND());
      for (HWND box : app_test::FindUiThreadWindows(L"MsgBox"))
        ::DestroyWindow(box);
    });
    app_test::FlushUiThread();
    student_.reset();
    if (!me_.empty())
      media_test::SignOutAndCleanup();
  }

  // The teacher's classroom gets its room information, which joins the
  // audio/video room and the board.
  void OpenClass() {
    app_test::RunOnUiThread([this] {
      form_ = OpenClassroom(lesson_.room_id);
      ASSERT_NE(nullptr, form_);
      JoinClass(form_, lesson_.room_id, me_, lesson_.student);
    });
  }
  bool InRoom() {
    return app_test::WaitOnUiThreadUntil([this] {
      return form_->vchat_connected() && vel_comp::VideoManager::GetInstance()->InRoomSession();
    });
  }

  static constexpr const char* kJoinOps[] = {"vchat.join_room", "rts.join_conf"};
  localcloud::testing::TestLesson lesson_;
  std::string me_;
  std::unique_ptr<classroom_test::Peer> student_;
  ChatroomForm* form_ = nullptr;
};

// The service answers the joins of the room and of the board with the
// link's loss code while the link stays up (as a loss too short to be told
// leaves them): each goes again by itself a moment later, without a
// question, and the service takes it once it no longer refuses.
TEST_F(ClassroomLinkTest, JoinsFailedByTheLinksLossWhileItStayedUpGoAgainAndAreTaken) {
  for (const char* op : kJoinOps)
    ASSERT_TRUE(localcloud::testing::FailRequests(me_, op, vel::kVELResConnectionError));
  OpenClass();
  // Both answers came, and a join of each is to come.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([this] { return form_->vchat_link_rejoin_pending(); }));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([this] { return form_->board_link_rejoin_pending(); }));
  for (const char* op : kJoinOps)
    ASSERT_TRUE(localcloud::testing::FailRequests(me_, op, 0));
  EXPECT_TRUE(InRoom()) << "the room's join went again";
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([this] { return form_->board_joined(); })) << "the board's join went again";
  app_test::RunOnUiThread([] { EXPECT_TRUE(app_test::FindUiThreadWindows(L"MsgBox").empty()) << "asked"; });
}

// The link drops while the class is in its room and comes back (the SDK
// signs in again by itself); a call that starts before the relogin reaches
// the classroom is not cut by the classroom's rejoin: the peer answers it
// and it connects. The class joins its room again after the call.
TEST_F(ClassroomLinkTest, ACallStartedAsTheLinkCameBackOutlivesTheClassroomsRejoin) {
  OpenClass();
  ASSERT_TRUE(InRoom());
  student_->ListenForCalls();
  ASSERT_TRUE(localcloud::testing::CutLink(me_, true));
  vel_comp::VideoManager* manager = vel_comp::VideoManager::GetInstance();
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !manager->InRoomSession(); })) << "the drop ends the room";
  // The user opens a call meanwhile: the class joins after it.
  media_test::CallLog log;
  media_test::TestVideoChatWindow* window = nullptr;
  app_test::RunOnUiThread([&] {
    window = new media_test::TestVideoChatWindow(&log);
    ASSERT_TRUE(window->Open());
  });
  ASSERT_TRUE(localcloud::testing::CutLink(me_, false));
  // The call starts as soon as the SDK has signed in again.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    if (!manager->StartChat(2, lesson_.student, lesson_.student))
      return false;
    window->in_call = true;
    return true;
  }));
  // The relogin reaches the classroom only now.
  app_test::RunOnUiThread([] { LoginSession::GetInstance()->SetLinked(true); });
  ASSERT_TRUE(student_->AnswerCall(true));
  EXPECT_TRUE(log.WaitFor("OnConnectResult 1")) << "the call was cut";
  EXPECT_FALSE(log.Contains("EnterEndCallPage 3"));
  app_test::RunOnUiThread([&] { manager->EndChat(lesson_.student); });
  media_test::CloseWindows(vel_comp::VideoChatWindow::kClassName);
  EXPECT_TRUE(InRoom()) << "the class joined again after the call";
}

}  // namespace
}  // namespace vel_chatroom
