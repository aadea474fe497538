// A class through a restart of its service, between client programs of
// their own (driven clients) and a service of the test's own that it kills
// (the restartable fixture starts it again on the same ports and data). The
// teacher and two students are in class: the students see the teacher's
// camera and hear its words (the teacher and the first student have the
// sound rig's microphone and speaker), the teacher has drawn on the board
// and the chat runs. The service dies; every client relinks by itself, the
// students' pictures move again, the teacher is heard again, the board
// keeps its stroke and takes a new one, and the chat goes on. Then a third
// student enters and the service dies while it does (once its classroom has
// begun to join the audio/video room and the board): it still comes into
// the class with the teacher's picture, the board and the chat with what
// was written before it came, and the teacher is heard again.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"
#include "app/test/login_test_support.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "gui/chatroom/test/classroom_process_support.h"
#include "localcloud/libs/vel/vchat_pattern.h"

namespace vel_chatroom {
namespace {

using app_test::Pixels;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using classroom_test::FrameOf;
using classroom_test::LogCount;
using classroom_test::LogHas;
using classroom_test::Step;

const char kLesson[] = "hrestart";
const char kTeacher[] = "hrestart_t";
const char* const kStudents[] = {"hrestart_s1", "hrestart_s2", "hrestart_s3"};
const RemoteWindow kClassroom{L"ChatroomForm", L"37802"};
const RemoteWindow kTip{L"MsgBox", L""};
const char kJoined[] = "connect vchat res :200";
const char kPhrase[] = "hello world";
// Quiet that ends a recording after the words came: longer than the gaps
// inside the phrase.
const int kQuietAfterMs = 700;

typedef std::vector<std::pair<double, double>> Points;

// A straight stroke across the board at height |y|.
Points Line(double y) {
  Points line;
  for (int i = 0; i < 21; ++i)
    line.emplace_back(0.2 + 0.6 * i / 20, y);
  return line;
}

// Dark pixels (the teacher's black pen) in the band of heights |top|..|bottom|.
int InkInBand(const Pixels& pixels, double top, double bottom) {
  int count = 0;
  for (int y = static_cast<int>(top * pixels.height); y < static_cast<int>(bottom * pixels.height); ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const DWORD at = pixels.At(x, y);
      count += ((at & 0xFF) < 90 && ((at >> 8) & 0xFF) < 90 && ((at >> 16) & 0xFF) < 90) ? 1 : 0;
    }
  }
  return count;
}

class ClassroomRestartProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the restartable service fixture is not running";
    copy_.reset(new app_test::ClientCopy());
  }

  void TearDown() override {
    if (HasFailure()) rig_.Keep(app_test::ProgramFolder() + L"class_restart_failed\\");
    std::vector<std::wstring> folders;
    for (size_t i = 0; i < clients_.size(); ++i) {
      const std::wstring folder = clients_[i]->Running() ? clients_[i]->UserDataFolder(accounts_[i]) : L"";
      if (!folder.empty())
        folders.push_back(folder);
    }
    clients_.clear();
    for (const std::wstring& folder : folders)
      app_test::RemoveFolder(folder);
  }

  // A member's client; with the sound rig's microphone and speaker of
  // |member| when one is named.
  RemoteClient* Launch(const std::string& account, const std::string& member = "") {
    clients_.emplace_back(new RemoteClient());
    accounts_.push_back(account);
    if (!member.empty()) {
      EXPECT_TRUE(rig_.AddDevices(member)) << member;
      clients_.back()->SetLinuxEnvironment(rig_.EnvironmentOf(member));
    }
    EXPECT_TRUE(clients_.back()->LaunchLesson(copy_.get(), account, "velmora01", kLesson, false)) << account;
    return clients_.back().get();
  }

  // The teacher says the phrase into its microphone; the words the first
  // student's speaker gave, once they came and went.
  std::string TeacherHeardByTheStudent(const std::string& take) {
    const std::wstring file = rig_.File(take + ".wav");
    if (!rig_.StartRecording("s1", file)) return "(no recording)";
    const bool said = rig_.Say("t", voice_);
    const bool came = said && rig_.WaitForBursts(file, 1, kQuietAfterMs);
    rig_.StopRecording("s1");
    if (!came) return said ? "(nothing came)" : "(the microphone did not play)";
    return rig_.Recognise(file);
  }

  // The number of the teacher's frame that the student's picture 0 shows; 0
  // when it shows none of the teacher's.
  static uint32_t TeacherFrameOn(RemoteClient* student) {
    uint32_t sender = 0, counter = 0;
    if (!FrameOf(student, kClassroom, L"video_screen_0", &sender, &counter) ||
        sender != localcloud::vchat_pattern::SenderId(kTeacher))
      return 0;
    return counter;
  }

  // Waits until the teacher's picture on the student shows a frame newer
  // than the one it shows now: the pictures move.
  static bool TeacherPictureMoves(RemoteClient* student) {
    const uint32_t shown = TeacherFrameOn(student);
    return RemoteClient::WaitUntil([&] { return TeacherFrameOn(student) > shown; }, 60000);
  }

  // The operations of the teacher's layer on a student's board.
  static int TeacherOpsOn(RemoteClient* student) {
    return student->Action("board_state")["members"][kTeacher]["ops"].asInt();
  }

  static bool ChatShows(RemoteClient* client, const std::wstring& text) {
    return RemoteClient::WaitUntil([&] {
      return client->Text(kClassroom, L"intercommunicate_list").find(text) != std::wstring::npos;
    }, 60000);
  }

  app_test::SoundRig rig_;
  std::wstring voice_;
  std::unique_ptr<app_test::ClientCopy> copy_;
  std::vector<std::unique_ptr<RemoteClient>> clients_;
  std::vector<std::string> accounts_;
};

TEST_F(ClassroomRestartProcessTest, AClassGoesOnThroughRestartsOfItsService) {
  Step(1);
  // 1. The teacher comes first, then two students: both see the teacher's
  //    camera, and the first hears the teacher.
  ASSERT_TRUE(rig_.RaiseSoundThreads());
  voice_ = rig_.Speak(kPhrase, "voice.wav");
  ASSERT_FALSE(voice_.empty()) << "Flite did not speak";
  RemoteClient* teacher = Launch(kTeacher, "t");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->HasWindow(kClassroom); }));
  std::vector<RemoteClient*> students = {Launch(kStudents[0], "s1"), Launch(kStudents[1])};
  for (RemoteClient* student : students)
    ASSERT_TRUE(TeacherPictureMoves(student)) << "the teacher's camera before the restart";
  ASSERT_TRUE(LogHas(teacher, kTeacher, kJoined));
  std::string heard = TeacherHeardByTheStudent("before");
  EXPECT_TRUE(app_test::HeardPhrase(heard, kPhrase)) << "before the restart: \"" << heard << "\"";

  Step(2);
  // 2. The teacher draws a stroke, which reaches both students; a student
  //    writes in the chat.
  ASSERT_TRUE(teacher->Drag(kClassroom, L"my_board", Line(0.3)));
  const int stroke_ops = teacher->Action("board_state")["own"]["ops"].asInt();
  ASSERT_GE(stroke_ops, 3);
  for (RemoteClient* student : students)
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return TeacherOpsOn(student) == stroke_ops; }));
  ASSERT_TRUE(students[0]->Type(kClassroom, L"input_edit", L"重启之前"));
  ASSERT_TRUE(students[0]->Click(kClassroom, L"send"));
  ASSERT_TRUE(ChatShows(teacher, L"重启之前"));

  Step(3);
  // 3. The service dies and is started again on its data.
  std::vector<int> joins;
  for (size_t i = 0; i < clients_.size(); ++i)
    joins.push_back(LogCount(clients_[i].get(), accounts_[i], kJoined));
  ASSERT_TRUE(localcloud::testing::KillService());

  Step(4);
  // 4. Every client joins the audio/video room again by itself, and the
  //    students' pictures of the teacher move again.
  for (size_t i = 0; i < clients_.size(); ++i) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return LogCount(clients_[i].get(), accounts_[i], kJoined) > joins[i]; }, 90000))
        << accounts_[i] << " never joined the audio/video room again";
  }
  for (RemoteClient* student : students)
    EXPECT_TRUE(TeacherPictureMoves(student)) << "the teacher's camera after the restart";
  heard = TeacherHeardByTheStudent("after");
  EXPECT_TRUE(app_test::HeardPhrase(heard, kPhrase)) << "after the restart: \"" << heard << "\"";

  Step(5);
  // 5. The board kept its stroke on every client and takes a new one.
  EXPECT_EQ(stroke_ops, teacher->Action("board_state")["own"]["ops"].asInt()) << "the teacher's board was cleared";
  ASSERT_TRUE(teacher->Drag(kClassroom, L"my_board", Line(0.6)));
  const int all_ops = teacher->Action("board_state")["own"]["ops"].asInt();
  ASSERT_GT(all_ops, stroke_ops);
  for (RemoteClient* student : students) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return TeacherOpsOn(student) == all_ops; }, 60000));
    const Pixels board = student->Capture(kClassroom, L"my_board");
    EXPECT_GT(InkInBand(board, 0.27, 0.33), board.width / 2) << "the first stroke";
    EXPECT_GT(InkInBand(board, 0.57, 0.63), board.width / 2) << "the new stroke";
  }

  Step(6);
  // 6. The chat goes on, with what was written before.
  ASSERT_TRUE(students[1]->Type(kClassroom, L"input_edit", L"重启之后"));
  ASSERT_TRUE(students[1]->Click(kClassroom, L"send"));
  for (RemoteClient* client : {teacher, students[0]})
    EXPECT_TRUE(ChatShows(client, L"重启之后"));
  EXPECT_TRUE(ChatShows(students[1], L"重启之前"));

  Step(7);
  // 7. A third student enters, and the service dies while it does: the
  //    student still comes into the class, sees the teacher's camera and
  //    the board, and writes in the chat.
  RemoteClient* late = Launch(kStudents[2]);
  ASSERT_TRUE(LogHas(late, kStudents[2], "start vchat"));
  ASSERT_TRUE(localcloud::testing::KillService());
  EXPECT_TRUE(TeacherPictureMoves(late)) << "the teacher's camera on the late student";
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return TeacherOpsOn(late) == all_ops; }, 60000))
      << "the board on the late student";
  // What the class wrote before the late student came is in its chat.
  for (const wchar_t* earlier : {L"重启之前", L"重启之后"})
    EXPECT_TRUE(ChatShows(late, earlier)) << "the late student's chat history";
  ASSERT_TRUE(late->Type(kClassroom, L"input_edit", L"我也来了"));
  ASSERT_TRUE(late->Click(kClassroom, L"send"));
  EXPECT_TRUE(ChatShows(teacher, L"我也来了"));
  for (RemoteClient* student : students)
    EXPECT_TRUE(TeacherPictureMoves(student)) << "the teacher's camera after the second restart";
  heard = TeacherHeardByTheStudent("second");
  EXPECT_TRUE(app_test::HeardPhrase(heard, kPhrase)) << "after the second restart: \"" << heard << "\"";
  for (size_t i = 0; i < clients_.size(); ++i) {
    if (!clients_[i]->HasWindow(kTip))
      continue;
    const std::string log = classroom_test::LogOf(clients_[i].get(), accounts_[i]);
    ADD_FAILURE() << accounts_[i] << " was asked \"" << vbase::UTF16ToUTF8(clients_[i]->Text(kTip, L"content"))
                  << "\"; the end of its log:\n"
                  << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  }
}

}  // namespace
}  // namespace vel_chatroom
