// The classroom's board in a real classroom window (the product's skin) on
// the teacher's and on a student's client, fed with board text as the board
// channel delivers it: strokes kept on the sender's own layer beneath the
// own one, senders outside the room ignored, multi-packet syncs drawn only
// at their last packet, the teacher's clear obeyed, pen moves batched, and
// page commands with a refused document id ignored. No service: what the window
// sends goes nowhere, so what reaches the class is the service tests'.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "gui/chatroom/board_command.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/video/board_layer_control.h"
#include "ui/control/option.h"
#include "ui/core/global_resources.h"

namespace vel_chatroom {
namespace {

const int64_t kRoomId = 30803;
const char kTeacher[] = "hclass3_t";
const char kStudent[] = "hclass3_s1";
const char kOtherStudent[] = "hclass3_s2";
const char kSession[] = "board-session-1";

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

class ClassroomBoardTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    app_test::EnsureUiThread();
    app_test::RunOnUiThread([] {
      ui::GlobalResources::SetLanguagePath(app_test::ProgramFolder() + L"lang\\zh_CN\\");
    });
    app_test::UseProgramSkins(false);
    teacher_ = GetParam();
    app_test::RunOnUiThread([this] {
      LoginSession::GetInstance()->SetLoginInfo(teacher_ ? kTeacher : kStudent, "token",
                                                std::to_string(kRoomId));
      form_ = new ChatroomForm(kRoomId);
      ASSERT_NE(nullptr, form_->Create(nullptr, ChatroomForm::kClassName,
                                       WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                                       false));
      ChatRoomInfo info;
      info.id = kRoomId;
      info.creator_id = kTeacher;
      info.name = "hclass3";
      form_->ApplyRoomInfo(info, false);
      ChatRoomMemberInfo teacher, student;
      teacher.account_id = kTeacher;
      teacher.type = 1;
      teacher.state = 1;
      student.account_id = kStudent;
      student.state = 1;
      form_->AddMemberItems({teacher, student});
      form_->OnJoinBoard(200, kSession, 1, "");
      // Joined; the channel's connect notice (which has a student query the
      // board a second later) is left out.
      ::ShowWindow(form_->GetHWND(), SW_SHOWNORMAL);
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

// The teacher's volume bar moves on every client from the start: a student
// who entered a moment ago has no speaker list yet.
TEST_P(ClassroomBoardTest, TheTeachersBarMovesBeforeTheSpeakerListCame) {
  app_test::RunOnUiThread([this] {
    ASSERT_FALSE(form_->IsSpeaker(kTeacher));
    auto* members_page = dynamic_cast<ui::Option*>(form_->FindControl(L"option_online_members"));
    ASSERT_NE(nullptr, members_page);
    members_page->Selected(true, true);
    form_->OnVChatVolume(teacher_ ? 400 : 0, teacher_ ? std::map<std::string, int>()
                                                     : std::map<std::string, int>{{kTeacher, 400}});
    ui::Control* row = form_->FindMemberRow(kTeacher);
    ASSERT_NE(nullptr, row);
    ui::Control* bar = form_->FindSubControl(row, L"member_volume");
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_NE(std::wstring::npos, bar->GetBkImage().find(L"volume_"));
    // A student who does not speak shows none.
    form_->OnVChatVolume(0, {{kStudent, 400}});
    ui::Control* student_bar = form_->FindSubControl(form_->FindMemberRow(kStudent), L"member_volume");
    ASSERT_NE(nullptr, student_bar);
    EXPECT_FALSE(student_bar->IsVisible());
  });
}

INSTANTIATE_TEST_SUITE_P(Roles, ClassroomBoardTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Teacher" : "Student");
                         });

}  // namespace
}  // namespace vel_chatroom
