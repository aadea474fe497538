// The classroom's shared board and documents across a class against the
// fixture's service. The teacher's classroom runs in this test program; the
// students are client programs of their own (driven clients), operated
// through their windows and read back from their windows' pixels. One
// class serves every step, in order: the teacher's stroke reaches every
// student's layer for the teacher, with the pen moves batched into one
// message; a granted student's stroke reaches the teacher; the teacher's
// clear empties every board and is answered by every student; a latecomer
// receives the whole board in split sync packets and shows it like the
// others; a PowerPoint deck is uploaded, transcoded, used and paged on
// every client, then deleted.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_form.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/board_command.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/doc_form.h"
#include "gui/chatroom/doc_item.h"
#include "gui/chatroom/test/doc_upload_driver.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "gui/video/board_layer_control.h"
#include "module/doc/doc_manager.h"
#include "module/rts/rts_manager.h"
#include "module/video/test/media_test_support.h"
#include "sdk/doc_trans.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/control/label.h"
#include "ui/control/progress.h"

namespace vel_chatroom {
namespace {

using app_test::ClickOnUiThread;
using app_test::Pixels;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using classroom_test::kLongWaitRounds;  // 40 s: programs start slowly under Wine
using classroom_test::Step;
using classroom_test::WaitUntil;

const int64_t kRoomId = 30961;
const char kLesson[] = "hboard2";
const char kTeacher[] = "hboard2_t";
const char* const kStudents[] = {"hboard2_s1", "hboard2_s2", "hboard2_s3"};
const RemoteWindow kClassroom{L"ChatroomForm", L"30961"};
const RemoteWindow kSpeakMode{L"SpeekModeForm", L""};
const uint32_t kTeacherPen = 0x000000;  // pen colour 0
const uint32_t kStudentPen = 0x228BF8;  // pen colour 4

typedef std::vector<std::pair<double, double>> Points;

// A straight stroke across the board at height |y|.
Points Line(double y, int points) {
  Points line;
  for (int i = 0; i < points; ++i)
    line.emplace_back(0.2 + 0.6 * i / (points - 1), y);
  return line;
}

// A zigzag between two heights: every point differs from the one before,
// so every point is an operation of its own.
Points Zigzag(double top, double bottom, int points) {
  Points zigzag;
  for (int i = 0; i < points; ++i)
    zigzag.emplace_back(0.1 + 0.8 * i / (points - 1), i % 2 ? bottom : top);
  return zigzag;
}

bool Near(uint32_t pixel, uint32_t color, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = (pixel >> shift) & 0xFF;
    const int b = (color >> shift) & 0xFF;
    if (std::abs(a - b) > tolerance)
      return false;
  }
  return true;
}

// Pixels near |color| inside the band of heights |top|..|bottom| (fractions).
int CountInBand(const Pixels& pixels, uint32_t color, double top, double bottom) {
  int count = 0;
  const int y0 = static_cast<int>(top * pixels.height);
  const int y1 = std::min(pixels.height, static_cast<int>(std::ceil(bottom * pixels.height)));
  for (int y = std::max(0, y0); y < y1; ++y) {
    for (int x = 0; x < pixels.width; ++x)
      count += Near(pixels.At(x, y), color, 60) ? 1 : 0;
  }
  return count;
}

// Pixels that are not near white (ink of any colour, edges included)
// outside the band of heights |top|..|bottom|; all of them without a band.
int CountInkOutside(const Pixels& pixels, double top = 0, double bottom = 0) {
  int count = 0;
  for (int y = 0; y < pixels.height; ++y) {
    const double at = (y + 0.5) / pixels.height;
    if (at >= top && at < bottom)
      continue;
    for (int x = 0; x < pixels.width; ++x)
      count += Near(pixels.At(x, y), 0xFFFFFF, 40) ? 0 : 1;
  }
  return count;
}

// Red (a page's bar) at the point of fractions |x|, |y|.
bool RedAt(const Pixels& pixels, double x, double y) {
  if (pixels.width == 0)
    return false;
  return Near(pixels.At(static_cast<int>(x * pixels.width), static_cast<int>(y * pixels.height)),
              0xFF0000, 80);
}

// The picture of page |page| of the test slides (tools/make-test-slides.sh):
// its red bar reaches from 0.05 to 0.05 + 0.15 |page| of the page's width.
bool ShowsPage(const Pixels& image, int page) {
  const double bar_end = 0.05 + 0.15 * page;
  return image.width > 100 && RedAt(image, 0.1, 0.5) && RedAt(image, bar_end - 0.04, 0.5) &&
         !RedAt(image, bar_end + 0.04, 0.5);
}

std::string ReadLog(const std::string& account) {
  return app_test::ReadTextFile(GetUserAppDataDir(account) + L"log.txt");
}

// The operation counts of the board sync packets that |account|'s log
// shows for the board of |board_account|.
std::vector<int> SyncPacketsLogged(const std::string& account, const std::string& board_account) {
  const std::string log = ReadLog(account);
  const std::string line = "recv board sync " + board_account + " info count ";
  std::vector<int> counts;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    counts.push_back(std::atoi(log.c_str() + at + line.size()));
  return counts;
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits until |window| has painted everything it was asked to.
void WaitForPaint(HWND hwnd) {
  app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
}

class ClassroomBoardServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(classroom_test::StartProgram(&relay_, &backend_));
    media_test::EnsureMiscThread();  // the document manager's page checks run there
    RemoveUserFolders();
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // Made by LibreOffice at build time, as the setup installs it.
    slides_path_ = std::wstring(temp) + std::to_wstring(::GetCurrentProcessId()) + L"-hboard2.pptx";
    ASSERT_TRUE(::CopyFileW((app_test::ProgramFolder() + L"test_slides.pptx").c_str(), slides_path_.c_str(), FALSE))
        << "test_slides.pptx is missing: is LibreOffice installed (tools/setup.sh)?";
  }

  void TearDown() override {
    for (auto& student : students_)
      student.reset();  // ends the programs
    classroom_test::StopProgram({MsgBox::kClassName}, &relay_);
    ::DeleteFileW(slides_path_.c_str());
    RemoveUserFolders();
  }

  // The programs leave their data folders (logs, document pages) behind.
  static void RemoveUserFolders() {
    for (const char* account : {kTeacher, kStudents[0], kStudents[1], kStudents[2]}) {
      const std::wstring folder = GetUserAppDataDir(account);
      if (!folder.empty())
        app_test::RemoveFolder(folder);
    }
  }

  ChatroomForm* Classroom() {
    return static_cast<ChatroomForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        ChatroomForm::kClassName, std::to_wstring(kRoomId)));
  }

  // Starts a student's program and waits until its board is joined and has
  // had the teacher's answer to its query.
  RemoteClient* StartStudent(int index) {
    students_[index].reset(new RemoteClient());
    RemoteClient* student = students_[index].get();
    EXPECT_TRUE(student->LaunchLesson(copy_.get(), kStudents[index], "velmora01", kLesson, false));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return student->HasWindow(kClassroom); }))
        << kStudents[index];
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return !SyncPacketsLogged(kStudents[index], kTeacher).empty();
    })) << kStudents[index]
        << " never had the board";
    return student;
  }

  // The teacher's mouse drag on its own layer, in one task of the UI thread
  // as the mouse messages of a quick stroke come.
  void TeacherDrag(const Points& points) {
    app_test::RunOnUiThread([&] {
      ChatroomForm* form = Classroom();
      ui::Control* board = form->FindControl(L"my_board");
      const RECT rc = board->GetPos();
      const HWND hwnd = form->GetHWND();
      for (size_t i = 0; i < points.size(); ++i) {
        const LPARAM at =
            MAKELPARAM(rc.left + static_cast<int>(points[i].first * (rc.right - rc.left - 1)),
                       rc.top + static_cast<int>(points[i].second * (rc.bottom - rc.top - 1)));
        if (i == 0) {
          ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
          ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        } else {
          ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at);
        }
        if (i + 1 == points.size())
          ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
      }
    });
  }

  // The teacher's board as its window last painted it (the back buffer, so
  // that the students' windows over it do not matter).
  Pixels TeacherBoard(const wchar_t* control = L"my_board") {
    Pixels pixels;
    app_test::RunOnUiThread([&] {
      ChatroomForm* form = Classroom();
      const HWND hwnd = form->GetHWND();
      ::InvalidateRect(hwnd, nullptr, FALSE);
      ::UpdateWindow(hwnd);
      const DWORD* bits = static_cast<const DWORD*>(form->GetBackgroundBits());
      RECT client = {};
      ::GetClientRect(hwnd, &client);
      const RECT rc = form->FindControl(control)->GetPos();
      if (!bits || rc.right > client.right || rc.bottom > client.bottom)
        return;
      pixels.width = rc.right - rc.left;
      pixels.height = rc.bottom - rc.top;
      for (int y = rc.top; y < rc.bottom; ++y) {
        // A bottom-up bitmap of the client area.
        const DWORD* row = bits + static_cast<size_t>(client.bottom - 1 - y) * client.right;
        for (int x = rc.left; x < rc.right; ++x)
          pixels.rgb.push_back(row[x] & 0xFFFFFF);
      }
    });
    return pixels;
  }

  // Keeps every board message the teacher's classroom receives from now on.
  void TapTeacherBoard() {
    app_test::RunOnUiThread([this] {
      const std::string session = Classroom()->board_session_id();
      vel_comp::RtsManager* manager = vel_comp::RtsManager::GetInstance();
      const vel_comp::RtsChannelCallbacks* callbacks = manager->FindChannelCallbacks(session);
      ASSERT_NE(nullptr, callbacks);
      vel_comp::RtsChannelCallbacks tapped = *callbacks;
      const auto classroom = callbacks->received_data;
      auto received = teacher_received_;
      tapped.received_data = [classroom, received](const std::string& id, int channel_type,
                                                   const std::string& account,
                                                   const std::string& data) {
        received->emplace_back(account, data);
        classroom(id, channel_type, account, data);
      };
      manager->SetChannelCallbacks(session, tapped);
    });
  }
  std::vector<std::pair<std::string, std::string>> TeacherReceived() {
    std::vector<std::pair<std::string, std::string>> copy;
    app_test::RunOnUiThread([&] { copy = *teacher_received_; });
    return copy;
  }

  // The operations of the teacher's own layer.
  std::list<ui::MultiBoardOpInfo> TeacherOwnOps() {
    std::list<ui::MultiBoardOpInfo> ops;
    app_test::RunOnUiThread([&] {
      ops = static_cast<ui::BoardLayerControl*>(Classroom()->FindControl(L"my_board"))
                ->GetAllDrawOps();
    });
    return ops;
  }

  // The operations of the teacher's layer for |account|, or -1 without one
  // (from the test's thread).
  int TeacherLayerOps(const std::string& account, uint32_t* color = nullptr) {
    int ops = -1;
    app_test::RunOnUiThread([&] {
      ChatroomForm* form = Classroom();
      auto found = form->member_boards().find(account);
      if (found == form->member_boards().end())
        return;
      const std::list<ui::MultiBoardOpInfo> all =
          static_cast<ui::BoardLayerControl*>(found->second)->GetAllDrawOps();
      ops = static_cast<int>(all.size());
      if (color && !all.empty())
        *color = static_cast<uint32_t>(all.front().color) & 0xFFFFFF;
    });
    return ops;
  }

  template <typename T>
  T* FindIn(ui::Window* window, ui::Control* row, const wchar_t* name) {
    return dynamic_cast<T*>(window->FindSubControl(row, name));
  }

  DocForm* Documents() {
    return static_cast<DocForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        DocForm::kClassName, DocForm::kClassName));
  }

  std::unique_ptr<app_test::RecordingHttpRelay> relay_;
  app_test::KeepAliveBackend backend_;
  std::unique_ptr<app_test::ClientCopy> copy_;
  std::unique_ptr<RemoteClient> students_[3];
  std::wstring slides_path_;
  std::shared_ptr<std::vector<std::pair<std::string, std::string>>> teacher_received_ =
      std::make_shared<std::vector<std::pair<std::string, std::string>>>();
};

TEST_F(ClassroomBoardServiceTest, StrokesClearSyncAndDocumentsAcrossTheClass) {
  Step(1);
  // 1. The teacher signs in here and switches its board on; two students
  //    enter in programs of their own and get the (empty) board.
  LoginForm* login = app_test::OpenLoginForm();
  ASSERT_NE(nullptr, login);
  app_test::TypeInto(login, L"username", L"hboard2_t");
  app_test::TypeInto(login, L"password", L"velmora01");
  app_test::TypeInto(login, L"roomid", L"hboard2");
  app_test::ClickControl(login, L"btn_login");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [this] { return Classroom() && Classroom()->entered() && Classroom()->is_creator(); },
      kLongWaitRounds));
  ChatroomForm* teacher = nullptr;
  app_test::RunOnUiThread([&] { teacher = Classroom(); });
  ASSERT_TRUE(
      app_test::WaitOnUiThreadUntil([&] { return teacher->board_joined(); }, kLongWaitRounds));
  WaitForPaint(teacher->GetHWND());
  // The teacher's board is on from the entry, and its switch says so.
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(teacher->FindControl(L"toolbar")->IsVisible());
    EXPECT_TRUE(teacher->FindControl(L"btn_board_y")->IsVisible());
    EXPECT_FALSE(teacher->FindControl(L"btn_board_n")->IsVisible());
  });
  TapTeacherBoard();

  copy_.reset(new app_test::ClientCopy(relay_->base_address()));
  RemoteClient* s1 = StartStudent(0);
  RemoteClient* s2 = StartStudent(1);
  ASSERT_FALSE(HasFatalFailure());
  for (RemoteClient* student : {s1, s2}) {
    Json::Value watch = student->Action("board_watch");
    ASSERT_TRUE(watch["ok"].asBool()) << watch["error"].asString();
  }

  Step(2);
  // 2. The teacher's stroke: the pen-down goes at once, the pen moves wait
  //    and leave in one message with the pen-up; every student draws it on
  //    the teacher's layer, beneath its own.
  const Points stroke = Line(0.3, 21);
  TeacherDrag(stroke);
  const int own_ops = static_cast<int>(TeacherOwnOps().size());
  ASSERT_GE(own_ops, 3);
  for (RemoteClient* student : {s1, s2}) {
    Json::Value messages;
    ASSERT_TRUE(RemoteClient::WaitUntil([&] {
      messages = student->Action("board_received")["messages"];
      return messages.size() >= 2;
    }));
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(kTeacher, messages[0]["from"].asString());
    EXPECT_EQ("1:0.", messages[0]["text"].asString().substr(0, 4));
    EXPECT_EQ(1u, messages[0]["commands"].asUInt());
    const std::string batch = messages[1]["text"].asString();
    EXPECT_EQ(static_cast<unsigned>(own_ops - 1), messages[1]["commands"].asUInt());
    EXPECT_EQ("2:0.", batch.substr(0, 4));
    EXPECT_NE(std::string::npos, batch.rfind(";3:0.")) << batch;

    Json::Value state;
    ASSERT_TRUE(RemoteClient::WaitUntil([&] {
      state = student->Action("board_state");
      return state["members"][kTeacher]["ops"].asInt() == own_ops;
    }));
    for (const std::string& account : state["members"].getMemberNames()) {
      if (account != kTeacher) {  // layers of students known from the sync, empty
        EXPECT_EQ(0, state["members"][account]["ops"].asInt()) << account;
      }
    }
    EXPECT_TRUE(state["members"][kTeacher]["below_own"].asBool());
    EXPECT_EQ(kTeacherPen, state["members"][kTeacher]["colors"][0].asUInt());
    EXPECT_EQ(0, state["own"]["ops"].asInt());
    const Pixels board = student->Capture(kClassroom, L"my_board");
    ASSERT_GT(board.width, 200);
    EXPECT_GT(CountInBand(board, kTeacherPen, 0.27, 0.33), board.width / 2);
    EXPECT_EQ(0, CountInkOutside(board, 0.25, 0.35)) << "ink off the stroke";
  }
  // A pointer step alone, with no stroke after it to carry it, reaches
  // every student soon all the same.
  app_test::RunOnUiThread([&] {
    ui::MultiBoardOpInfo at;
    at.type = ui::kBoardOpPointerAt;
    at.x = 0.25f;
    at.y = 0.5f;
    teacher->OnBoardDrawOp(at);
  });
  for (RemoteClient* student : {s1, s2}) {
    Json::Value messages;
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      messages = student->Action("board_received")["messages"];
      return messages.size() >= 3;
    })) << "the pointer step never came";
    if (messages.size() >= 3) {
      EXPECT_EQ(kTeacher, messages[2]["from"].asString());
      EXPECT_EQ("12:0.250,0.500", messages[2]["text"].asString().substr(0, 14)) << messages[2]["text"].asString();
    }
  }

  Step(3);
  // 3. The first student asks to speak, the teacher grants it on the
  //    member list, the student keeps only the board and draws: the stroke
  //    reaches the teacher and the other student in the student's colour.
  ASSERT_TRUE(s1->Click(kClassroom, L"speek_request"));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return teacher->IsRequesting(kStudents[0]); },
                                            kLongWaitRounds));
  app_test::ClickControl(teacher, L"option_online_members");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        ui::ListContainerElement* row = teacher->FindMemberRow(kStudents[0]);
        ui::Control* grant = row ? teacher->FindSubControl(row, L"btn_av_n") : nullptr;
        const RECT rc = grant ? grant->GetPos() : RECT{};
        return grant && grant->IsVisible() && rc.right > rc.left &&
               !::GetUpdateRect(teacher->GetHWND(), nullptr, FALSE);
      },
      kLongWaitRounds));
  app_test::RunOnUiThread([&] {
    ASSERT_TRUE(
        ClickOnUiThread(teacher, teacher->FindSubControl(teacher->FindMemberRow(kStudents[0]), L"btn_av_n")));
    ASSERT_TRUE(teacher->IsSpeaker(kStudents[0])) << "the grant";
  });
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return s1->HasWindow(kSpeakMode); }));
  ASSERT_TRUE(s1->Click(kSpeakMode, L"audio_mode"));
  ASSERT_TRUE(s1->Click(kSpeakMode, L"video_mode"));
  ASSERT_TRUE(s1->Click(kSpeakMode, L"btn_ok"));
  ASSERT_TRUE(
      RemoteClient::WaitUntil([&] { return s1->Action("board_state")["speaker"].asBool(); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !s1->HasWindow(kSpeakMode); }));
  ASSERT_TRUE(s1->Drag(kClassroom, L"my_board", Line(0.7, 21)));
  const int s1_ops = s1->Action("board_state")["own"]["ops"].asInt();
  ASSERT_GE(s1_ops, 3);
  uint32_t color = 0;
  EXPECT_TRUE(WaitUntil([&] { return TeacherLayerOps(kStudents[0], &color) == s1_ops; }));
  EXPECT_EQ(kStudentPen, color);
  const Pixels teacher_board = TeacherBoard();
  ASSERT_GT(teacher_board.width, 200);
  EXPECT_GT(CountInBand(teacher_board, kStudentPen, 0.67, 0.73), teacher_board.width / 2);
  EXPECT_GT(CountInBand(teacher_board, kTeacherPen, 0.27, 0.33), teacher_board.width / 2);
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return s2->Action("board_state")["members"][kStudents[0]]["ops"].asInt() == s1_ops; }));
  const Pixels s2_board = s2->Capture(kClassroom, L"my_board");
  EXPECT_GT(CountInBand(s2_board, kStudentPen, 0.67, 0.73), s2_board.width / 2);

  Step(4);
  // 4. The teacher clears: every student answers with "7;" and every board
  //    is empty, the teacher's too.
  const size_t heard = TeacherReceived().size();
  WaitForPaint(teacher->GetHWND());
  app_test::ClickControl(teacher, L"board_clear");
  EXPECT_TRUE(WaitUntil([&] {
    int answers = 0;
    const auto received = TeacherReceived();
    for (size_t i = heard; i < received.size(); ++i) {
      if (received[i].second == "7;" &&
          (received[i].first == kStudents[0] || received[i].first == kStudents[1]))
        ++answers;
    }
    return answers == 2;
  }));
  for (RemoteClient* student : {s1, s2}) {
    Json::Value state;
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      state = student->Action("board_state");
      int ops = state["own"]["ops"].asInt();
      for (const Json::Value& layer : state["members"])
        ops += layer["ops"].asInt();
      return ops == 0;
    })) << state.toStyledString();
    EXPECT_EQ(0, CountInkOutside(student->Capture(kClassroom, L"my_board")));
  }
  EXPECT_EQ(0, CountInkOutside(TeacherBoard()));

  Step(5);
  // 5. A busy board: the teacher's zigzag of 3000 points (more than 40,000
  //    characters of commands) and the speaker's stroke. A latecomer asks
  //    for the board, gets the teacher's strokes in two packets, and shows
  //    what the other student shows.
  TeacherDrag(Zigzag(0.35, 0.5, 3000));
  ASSERT_TRUE(s1->Drag(kClassroom, L"my_board", Line(0.75, 21)));
  const std::list<ui::MultiBoardOpInfo> zigzag = TeacherOwnOps();
  const int zigzag_ops = static_cast<int>(zigzag.size());
  std::list<std::string> sync_packets;
  EXPECT_EQ(2, BuildSyncPackets(kTeacher, zigzag, sync_packets)) << "a board for two packets";
  EXPECT_GE(sync_packets.front().size(), kBoardSyncPacketChars);
  const int s1_line = s1->Action("board_state")["own"]["ops"].asInt();
  ASSERT_TRUE(WaitUntil([&] { return TeacherLayerOps(kStudents[0]) == s1_line; }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    const Json::Value state = s2->Action("board_state");
    return state["members"][kTeacher]["ops"].asInt() == zigzag_ops &&
           state["members"][kStudents[0]]["ops"].asInt() == s1_line;
  }));

  RemoteClient* s3 = StartStudent(2);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(std::string::npos, ReadLog(kStudents[2]).find("send board query"));
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadLog(kTeacher).find("send board sync hboard2_s3") != std::string::npos; }));
  // The page packet, then the zigzag's two packets (the header counts).
  std::vector<int> packets;
  ASSERT_TRUE(WaitUntil([&] {
    packets = SyncPacketsLogged(kStudents[2], kTeacher);
    return packets.size() >= 3;
  }));
  EXPECT_EQ(3u, packets.size());
  EXPECT_EQ(2, packets[0]);  // header and page command
  EXPECT_EQ(zigzag_ops + 2, packets[1] + packets[2]);
  EXPECT_GE(static_cast<size_t>(packets[1] - 1) * 16, kBoardSyncPacketChars);
  EXPECT_TRUE(WaitUntil([&] { return !SyncPacketsLogged(kStudents[2], kStudents[0]).empty(); }));
  Json::Value late_state;
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    late_state = s3->Action("board_state");
    return late_state["members"][kTeacher]["ops"].asInt() == zigzag_ops &&
           late_state["members"][kStudents[0]]["ops"].asInt() == s1_line;
  })) << late_state.toStyledString();
  const Pixels late = s3->Capture(kClassroom, L"my_board");
  const Pixels other = s2->Capture(kClassroom, L"my_board");
  ASSERT_EQ(other.width, late.width);
  ASSERT_EQ(other.height, late.height);
  EXPECT_GT(CountInBand(late, kTeacherPen, 0.35, 0.5), late.width);
  EXPECT_GT(CountInBand(late, kStudentPen, 0.72, 0.78), late.width / 2);
  int differing = 0;
  for (size_t i = 0; i < late.rgb.size(); ++i)
    differing += Near(late.rgb[i], other.rgb[i], 24) ? 0 : 1;
  EXPECT_LT(differing, static_cast<int>(late.rgb.size() / 500)) << "the latecomer's board differs";
  app_test::SavePng(late, app_test::ProgramFolder() + L"board_latecomer.png");

  Step(6);
  // 6. The teacher uploads slides from the document list: its row shows the
  //    upload and the transcoding, then the download; "use" shows page 1
  //    on every client.
  WaitForPaint(teacher->GetHWND());
  app_test::ClickControl(teacher, L"file_info");
  DocForm* documents = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return (documents = Documents()) != nullptr; }));
  // The teacher clicks upload, types the slides' path into the file dialog
  // and presses Enter.
  std::vector<std::wstring> texts(1);  // every text the row shows, read between tasks
  DocItem* row = UploadThroughFileDialog(documents, slides_path_, &texts[0]);
  ASSERT_NE(nullptr, row);
  int upload_bar = 0;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        const std::wstring text = FindIn<ui::Label>(documents, row, L"upload_prog_tip")->GetText();
        if (texts.empty() || texts.back() != text)
          texts.push_back(text);
        upload_bar = std::max(
            upload_bar,
            static_cast<int>(FindIn<ui::Progress>(documents, row, L"prog_upload")->GetValue()));
        return FindIn<ui::TabBox>(documents, row, L"tab_switch")->GetCurSel() == 0;
      },
      6000));
  ASSERT_GE(texts.size(), 2u);
  // The row starts "准备上传中"; the first report may replace that before
  // the test first reads the row (the row's own test sees every text).
  EXPECT_TRUE(texts[0] == L"准备上传中" || texts[0].compare(0, 3, L"上传中") == 0) << texts[0];
  // A small file uploads between two looks; its bar shows the reports came.
  EXPECT_EQ(100, upload_bar) << "the upload bar";
  bool transcoding = false;
  for (const std::wstring& text : texts)
    transcoding |= text.compare(0, 3, L"转码中") == 0 && text.find(L'%') != std::wstring::npos;
  EXPECT_TRUE(transcoding) << "no transcoding percentage shown";
  EXPECT_EQ(L"100.0%", texts.back().substr(texts.back().size() - 6));
  auto download_tab = [&] {
    int item = -1;
    app_test::RunOnUiThread([&] {
      if (FindIn<ui::TabBox>(documents, row, L"tab_switch")->GetCurSel() == 0)
        item = FindIn<ui::TabBox>(documents, row, L"tab_download_controls")->GetCurSel();
    });
    return item;
  };
  int tab = -1;
  ASSERT_TRUE(WaitUntil([&] { return (tab = download_tab()) == DocItem::kDownloadButton; })) << tab;
  vel::DocTransInfo doc;
  app_test::RunOnUiThread([&] { doc = row->doc(); });
  EXPECT_EQ(3, doc.page_num);
  WaitForPaint(documents->GetHWND());
  app_test::RunOnUiThread(
      [&] { ASSERT_TRUE(ClickOnUiThread(documents, FindIn<ui::Control>(documents, row, L"btn_download"))); });
  ASSERT_TRUE(WaitUntil([&] { return (tab = download_tab()) == DocItem::kDownloadUse; })) << tab;
  WaitForPaint(documents->GetHWND());
  const HWND documents_hwnd = documents->GetHWND();
  app_test::RunOnUiThread(
      [&] { ASSERT_TRUE(ClickOnUiThread(documents, FindIn<ui::Control>(documents, row, L"btn_download_use"))); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !::IsWindow(documents_hwnd); }));
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(doc.id, teacher->current_doc().id);
    EXPECT_EQ(1, teacher->current_page());
    EXPECT_EQ(L"1/3页",
              static_cast<ui::Label*>(teacher->FindControl(L"file_page_label"))->GetText());
  });
  EXPECT_TRUE(WaitUntil([&] { return ShowsPage(TeacherBoard(L"doc_image"), 1); }));
  RemoteClient* all[] = {s1, s2, s3};
  auto shows_page = [&](RemoteClient* student, int page) {
    return student->Text(kClassroom, L"file_page_label") == std::to_wstring(page) + L"/3页" &&
           student->Visible(kClassroom, L"doc_image") &&
           ShowsPage(student->Capture(kClassroom, L"doc_image"), page);
  };
  for (RemoteClient* student : all) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return shows_page(student, 1); }));
    const Json::Value state = student->Action("board_state");
    EXPECT_EQ(doc.id, state["doc_id"].asString());
    EXPECT_EQ(3, state["page_count"].asInt());
  }

  Step(7);
  // 7. The teacher turns to page 2: every student follows.
  WaitForPaint(teacher->GetHWND());
  app_test::RunOnUiThread([&] { EXPECT_TRUE(teacher->FindControl(L"page_right")->IsVisible()); });
  app_test::ClickControl(teacher, L"page_right");
  app_test::RunOnUiThread([&] { EXPECT_EQ(2, teacher->current_page()); });
  EXPECT_TRUE(WaitUntil([&] { return ShowsPage(TeacherBoard(L"doc_image"), 2); }));
  for (RemoteClient* student : all)
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return shows_page(student, 2); }));
  app_test::SavePng(s2->Capture(kClassroom, L""),
                    app_test::ProgramFolder() + L"board_document_page.png");
  app_test::SavePng(TeacherBoard(L"main_show"),
                    app_test::ProgramFolder() + L"board_teacher_page.png");

  Step(8);
  // 8. The teacher deletes the document from the list: the pages on disk
  //    and the service's record go.
  const std::wstring folder = vel_comp::DocManager::GetDocFolder(doc.id);
  ASSERT_TRUE(Exists(folder + L"1-3.png"));
  ASSERT_EQ(200, media_test::DocServiceCode(doc.id));
  WaitForPaint(teacher->GetHWND());
  app_test::ClickControl(teacher, L"file_info");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return (documents = Documents()) != nullptr; }));
  row = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        for (int i = 0; i < documents->list_docs()->GetCount(); ++i) {
          auto* item = dynamic_cast<DocItem*>(documents->list_docs()->GetItemAt(i));
          if (item && item->GetDocId() == doc.id)
            row = item;
        }
        return row != nullptr;
      },
      kLongWaitRounds));
  EXPECT_TRUE(WaitUntil([&] { return download_tab() == DocItem::kDownloadUse; }))
      << "every page is here";
  WaitForPaint(documents->GetHWND());
  app_test::RunOnUiThread(
      [&] { ASSERT_TRUE(ClickOnUiThread(documents, FindIn<ui::Control>(documents, row, L"btn_delete"))); });
  ui::Window* box = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        for (HWND hwnd : app_test::FindUiThreadWindows(MsgBox::kClassName)) {
          if (::GetWindow(hwnd, GW_OWNER) == documents->GetHWND())
            box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        return box != nullptr;
      }));
  const HWND box_hwnd = box->GetHWND();
  // The box is laid out once it has been shown.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        const RECT yes = box->FindControl(L"btn_yes")->GetPos();
        return yes.right > yes.left && !::GetUpdateRect(box_hwnd, nullptr, FALSE);
      }));
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(L"确认删除这个文件吗？",
              dynamic_cast<ui::Label*>(box->FindControl(L"content"))->GetText());
    ASSERT_TRUE(ClickOnUiThread(box, box->FindControl(L"btn_yes")));
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([box_hwnd] { return !::IsWindow(box_hwnd); }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        for (int i = 0; i < documents->list_docs()->GetCount(); ++i) {
          if (dynamic_cast<DocItem*>(documents->list_docs()->GetItemAt(i))->GetDocId() == doc.id)
            return false;
        }
        return true;
      }));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !Exists(folder + L"1-1.png"); }));
  EXPECT_FALSE(Exists(folder + L"1-3.png"));
  EXPECT_TRUE(WaitUntil([&] { return media_test::DocServiceCode(doc.id) != 200; }, 1000));
}

}  // namespace
}  // namespace vel_chatroom
