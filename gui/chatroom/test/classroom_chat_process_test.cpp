// The room chat and the lobby between client programs of their own (driven
// clients) against the fixture's service, operated as their users would:
// typed, clicked and rolled with the mouse wheel, and read back from their
// windows. One class of lesson "hchat" serves the chat, in order: a teacher
// who comes first and writes more than a page of messages; a student who
// comes later and rolls the wheel at the top of the chat for earlier pages;
// a rock-paper-scissors throw between them; the room's manager (a phone on
// the stand-in libraries) muting and unmuting the whole room; the school's
// server (the service's server API) naming and muting the student; and the
// teacher's "mute all" taking a granted student's speaking away. The
// teacher's link drops while it waits for the audio/video room, and the
// join is retried once the link is back. Lesson "hretry" serves a
// student's audio/video join that the service refuses: the question over
// its classroom, answered yes while the service still refuses and again
// once it takes the join; and the student's leave through the close button
// and its question, answered no and then yes. Lesson "hmenu" serves the lobby:
// its students are handed a room of another lesson, so that the lobby stays
// on screen with its tip, and its menu is used item by item (the driven
// client hands the data folder to a watcher instead of a file manager).
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>
#include <json/json.h>

#include <tlhelp32.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/login_test_support.h"
#include "base/encrypt/encrypt_impl.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "gui/chatroom/test/classroom_process_support.h"

namespace vel_chatroom {
namespace {

using app_test::Pixels;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using classroom_test::LogCount;
using classroom_test::LogHas;
using classroom_test::ShowsFrameOf;
using classroom_test::Step;

const char kLesson[] = "hchat";
const int64_t kRoomId = 37301;
const char kTeacher[] = "hchat_t";
const char kStudent[] = "hchat_s1";
const char kManager[] = "hchat_m";
const RemoteWindow kClassroom{L"ChatroomForm", L"37301"};
const RemoteWindow kTip{L"MsgBox", L""};
const RemoteWindow kToast{L"Toast", L""};
const RemoteWindow kSpeakMode{L"SpeekModeForm", L""};
const RemoteWindow kLobby{L"MeetingFrontpage", L"MeetingFrontpage"};
// The class whose student's audio/video join fails.
const char kRetryLesson[] = "hretry";
const char kRetryTeacher[] = "hretry_t";
const char kRetryStudent[] = "hretry_s";
const int64_t kRetryRoomId = 37303;
const RemoteWindow kRetryClassroom{L"ChatroomForm", L"37303"};
const int kEarlierMessages = 23;  // more than two pages of ten
// The pale disc behind every rock-paper-scissors hand (tools/make-classroom-images.sh).
const DWORD kThrowDisc = 0xE8F0FC;

std::wstring Earlier(int i) {
  wchar_t text[32];
  swprintf(text, 32, L"旧消息%02d", i);
  return text;
}

int CountNear(const Pixels& picture, DWORD rgb) {
  return static_cast<int>(std::count_if(picture.rgb.begin(), picture.rgb.end(), [rgb](DWORD at) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((at >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 3)
        return false;
    }
    return true;
  }));
}

// A member change by the application's server (the service's server API),
// signed with the test seed's secret; the reply's code, or -1.
int ChangeMember(const char* path, const std::string& body) {
  const std::string nonce = "hchat";
  const std::string cur_time = std::to_string(static_cast<long long>(::time(nullptr)));
  vbase::Encrypt_Impl sha1;
  std::string digest;
  if (!sha1.SetMethod(vbase::kHashSha1) || !sha1.Encrypt("5d0c93a1e27b4f66" + nonce + cur_time, digest))
    return -1;
  std::string checksum;
  for (unsigned char byte : digest) {
    const char* digits = "0123456789abcdef";
    checksum += digits[byte >> 4];
    checksum += digits[byte & 15];
  }
  std::string reply;
  const int status = localcloud::testing::HttpPost(
      path,
      {{"Content-Type", "application/json"}, {"AppKey", localcloud::testing::Service().app_key},
       {"Nonce", nonce}, {"CurTime", cur_time}, {"CheckSum", checksum}},
      body, &reply);
  return status == 200 ? localcloud::testing::ParseText(reply.c_str())["code"].asInt() : -1;
}

// Ends the class of |lesson| as its teacher's lobby does when the teacher
// leaves (the lesson report), which ends its audio/video room: a class that
// an earlier run left under way in the same service would have the teacher
// find the room at once instead of waiting for it. True when the service
// took the report.
bool EndEarlierClass(const char* teacher, const char* lesson, int64_t room_id) {
  const Json::Value login = localcloud::testing::LessonLogin(teacher, "velmora01", lesson);
  if (!login["RST"].asBool())
    return false;
  Json::Value report(Json::objectValue);
  report["roomid"] = std::to_string(room_id);
  report["uid"] = login["ACCID"].asString();
  report["role"] = login["ROLE"].asString();
  report["class_lesson_id"] = lesson;
  report["tag"] = true;
  Json::FastWriter writer;
  return localcloud::testing::HttpPost(
             "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?win_lesson_callback=1",
             {{"Content-Type", "application/json; charset=utf-8"},
              {"appKey", localcloud::testing::Service().app_key},
              {"Authorization", "Bearer " + login["TOKEN"].asString()}},
             writer.write(report), nullptr) == 200;
}

std::string MemberChange(const char* target, const char* change) {
  return std::string(R"({"roomid":37301,"operator":"hchat_t","target":")") + target + "\"," + change + "}";
}

// The processes that run the driven program of |copy| (a relaunched client
// among them), by their ids.
std::vector<DWORD> ProgramsOf(const app_test::ClientCopy& copy) {
  std::wstring folder = copy.folder();
  std::transform(folder.begin(), folder.end(), folder.begin(), ::towlower);
  std::vector<DWORD> found;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return found;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process)
      continue;
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (::QueryFullProcessImageNameW(process, 0, path, &size)) {
      std::wstring image(path, size);
      std::transform(image.begin(), image.end(), image.begin(), ::towlower);
      if (image.rfind(folder, 0) == 0 && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
        found.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(process);
  }
  ::CloseHandle(snapshot);
  return found;
}

void EndPrograms(const std::vector<DWORD>& processes) {
  for (DWORD pid : processes) {
    if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
      ::TerminateProcess(process, 1);
      ::WaitForSingleObject(process, 10000);
      ::CloseHandle(process);
    }
  }
}

class ClassroomChatProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    copy_.reset(new app_test::ClientCopy());
  }

  void TearDown() override {
    // Programs the clients started themselves (a relaunch) end with them.
    const std::vector<DWORD> relaunched = ProgramsOf(*copy_);
    for (const auto& client : clients_) {
      for (const char* account : {kTeacher, kStudent, kRetryTeacher, kRetryStudent, "hmenu_s1", "hmenu_s2"}) {
        const std::wstring folder = client->Running() ? client->UserDataFolder(account) : L"";
        if (!folder.empty())
          folders_.push_back(folder);
      }
    }
    clients_.clear();
    EndPrograms(relaunched);
    for (const std::wstring& folder : folders_)
      app_test::RemoveFolder(folder);
  }

  RemoteClient* NewClient() {
    clients_.emplace_back(new RemoteClient());
    return clients_.back().get();
  }

  // A student of "hmenu" whose launcher hands it the room of another
  // lesson: the audio/video room cannot be made there, so the lobby stays
  // on screen and tells so.
  RemoteClient* LaunchToTheLobby(const std::string& account) {
    const Json::Value login = localcloud::testing::LessonLogin(account, "velmora01", "hmenu");
    if (!login["RST"].asBool())
      return nullptr;
    RemoteClient* client = NewClient();
    const std::wstring arguments = L"/ACCID " + vbase::UTF8ToUTF16(login["ACCID"].asString()) + L" /TOKEN " +
                                   vbase::UTF8ToUTF16(login["TOKEN"].asString()) + L" /ROOM_ID " +
                                   std::to_wstring(kRoomId) + L" /ROLE " +
                                   vbase::UTF8ToUTF16(login["ROLE"].asString());
    if (!client->Launch(copy_.get(), arguments))
      return nullptr;
    const bool tip = RemoteClient::WaitUntil(
        [&] { return client->HasWindow(kTip) && client->Text(kTip, L"content") == L"创建房间失败"; });
    EXPECT_TRUE(tip) << account;
    EXPECT_TRUE(client->HasWindow(kLobby)) << account;
    EXPECT_TRUE(client->Click(kTip, L"btn_yes"));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !client->HasWindow(kTip); }));
    folders_.push_back(client->UserDataFolder(account));
    return tip ? client : nullptr;
  }

  // Opens the lobby's menu with its button and chooses |item| in it.
  bool ChooseFromLobbyMenu(RemoteClient* client, const wchar_t* item) {
    return client->ChooseFromMenu([&] { return client->Click(kLobby, L"menu_button"); }, item);
  }

  std::unique_ptr<app_test::ClientCopy> copy_;
  std::vector<std::unique_ptr<RemoteClient>> clients_;
  std::vector<std::wstring> folders_;
};

TEST_F(ClassroomChatProcessTest, HistoryThrowsAndMutesAcrossTheClass) {
  ASSERT_TRUE(EndEarlierClass(kTeacher, kLesson, kRoomId));
  Step(1);
  // 1. The teacher comes first: no audio/video room yet, so its classroom
  //    waits for one, and writes more than two pages of messages.
  RemoteClient* teacher = NewClient();
  ASSERT_TRUE(teacher->LaunchLesson(copy_.get(), kTeacher, "velmora01", kLesson, false));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    const std::vector<std::wstring> rows = teacher->Children(kClassroom, L"online_members_list");
    return std::find(rows.begin(), rows.end(), L"hchat_t") != rows.end();
  }));
  EXPECT_TRUE(LogHas(teacher, kTeacher, "vchat waits for the room"));
  for (int i = 1; i <= kEarlierMessages; ++i) {
    ASSERT_TRUE(teacher->Type(kClassroom, L"input_edit", Earlier(i)));
    ASSERT_TRUE(teacher->Click(kClassroom, L"send"));
  }
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    return teacher->Text(kClassroom, L"intercommunicate_list").find(Earlier(kEarlierMessages)) != std::wstring::npos;
  }));

  Step(2);
  // 2. The teacher's link drops while it waits, and the student comes
  //    meanwhile and makes the room. Once the link is back the teacher
  //    joins by itself: the student sees the teacher's camera.
  ASSERT_TRUE(localcloud::testing::CutLink(kTeacher, true));
  RemoteClient* student = NewClient();
  ASSERT_TRUE(student->LaunchLesson(copy_.get(), kStudent, "velmora01", kLesson, false));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] {
    return student->Text(kClassroom, L"intercommunicate_list").find(L"欢迎你进入房间") != std::wstring::npos;
  }));
  EXPECT_TRUE(LogHas(student, kStudent, "connect vchat res :200"));
  const int teacher_joins = LogCount(teacher, kTeacher, "connect vchat res :200");
  EXPECT_EQ(0, teacher_joins) << "the teacher joined while its link was cut";
  ASSERT_TRUE(localcloud::testing::CutLink(kTeacher, false));
  EXPECT_TRUE(LogHas(teacher, kTeacher, "connect vchat res :200"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return ShowsFrameOf(student, kClassroom, L"video_screen_0", kTeacher); }))
      << "the teacher's camera on the student's picture 0";
  EXPECT_FALSE(teacher->HasWindow(kTip)) << "the teacher was asked something";

  Step(3);
  // 3. The student rolls the wheel at the top of the chat: the earlier
  //    messages come a page at a time above what the chat shows, oldest at
  //    the top, and what it showed stays below them.
  ASSERT_TRUE(student->Type(kClassroom, L"input_edit", L"我来晚了"));
  ASSERT_TRUE(student->Click(kClassroom, L"send"));
  auto student_chat = [&] { return student->Text(kClassroom, L"intercommunicate_list"); };
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student_chat().find(L"我来晚了") != std::wstring::npos; }));
  EXPECT_EQ(std::wstring::npos, student_chat().find(Earlier(kEarlierMessages)));
  // Rolls until the chat grows by a page; false when it never does.
  auto roll_for_a_page = [&] {
    const size_t before = student_chat().size();
    return RemoteClient::WaitUntil(
        [&] {
          student->Wheel(kClassroom, L"intercommunicate_list", 1);
          return RemoteClient::WaitUntil([&] { return student_chat().size() > before; }, 1500);
        },
        40000);
  };
  ASSERT_TRUE(roll_for_a_page());
  std::wstring chat = student_chat();
  EXPECT_NE(std::wstring::npos, chat.find(Earlier(kEarlierMessages)));
  EXPECT_EQ(std::wstring::npos, chat.find(Earlier(kEarlierMessages - 10)))
      << "more than a page at once: " << vbase::UTF16ToUTF8(chat);
  for (int page = 0; page < 4 && chat.find(Earlier(1)) == std::wstring::npos; ++page) {
    ASSERT_TRUE(roll_for_a_page()) << "page " << page + 2;
    chat = student_chat();
  }
  size_t last = 0;
  for (int i = 1; i <= kEarlierMessages; ++i) {
    const std::wstring line = L"hchat老师\r" + Earlier(i);
    const size_t at = chat.find(line);
    ASSERT_NE(std::wstring::npos, at) << vbase::UTF16ToUTF8(line);
    EXPECT_EQ(std::wstring::npos, chat.find(line, at + 1)) << "twice: " << vbase::UTF16ToUTF8(line);
    EXPECT_GT(at, last) << "out of order: " << vbase::UTF16ToUTF8(line);
    last = at;
  }
  EXPECT_GT(chat.rfind(L"欢迎你进入房间"), last);
  EXPECT_GT(chat.find(L"hchat同学1\r我来晚了"), last);
  app_test::SavePng(student->Capture(kClassroom, L"intercommunicate_list"),
                    app_test::ProgramFolder() + L"class_chat_history.png");

  Step(4);
  // 4. The student throws rock-paper-scissors: the hand shows under the
  //    student's name on both clients.
  const int discs_before = CountNear(teacher->Capture(kClassroom, L"intercommunicate_list"), kThrowDisc);
  ASSERT_TRUE(student->Click(kClassroom, L"btn_jsb"));
  for (RemoteClient* client : {teacher, student}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      const std::wstring text = client->Text(kClassroom, L"intercommunicate_list");
      // The sender's line, then only the hand (an object) and a line end.
      const size_t at = text.rfind(L"hchat同学1\r");
      return at != std::wstring::npos && text.size() - at <= 9 + 2;
    }));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return CountNear(client->Capture(kClassroom, L"intercommunicate_list"), kThrowDisc) > discs_before + 2000;
    })) << "the hand's disc in the chat";
  }
  app_test::SavePng(teacher->Capture(kClassroom, L"intercommunicate_list"),
                    app_test::ProgramFolder() + L"class_chat_throw.png");

  Step(5);
  // 5. The room's manager, on a phone, comes and mutes the whole room: its
  //    row is marked as a manager's, every member reads the notice, and the
  //    student's text is held back with a toast until the room is unmuted.
  classroom_test::Peer manager("hchat_phone", kRoomId);
  ASSERT_TRUE(manager.Start(kManager, kLesson, true));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return student->Text(kClassroom, L"intercommunicate_list").find(L"欢迎hchat班长进入房间") != std::wstring::npos;
  }));
  for (RemoteClient* client : {teacher, student}) {
    ASSERT_TRUE(client->Click(kClassroom, L"option_online_members"));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      const std::vector<std::wstring> rows = client->Children(kClassroom, L"online_members_list");
      return rows.size() == 3 && rows[0] == L"hchat_t" && rows[1] == L"hchat_m" && rows[2] == L"hchat_s1";
    }));
    EXPECT_TRUE(RemoteClient::WaitUntil([&] { return client->Visible(kClassroom, L"hchat_m/member_type"); }));
    EXPECT_FALSE(client->Visible(kClassroom, L"hchat_s1/member_type"));
    ASSERT_TRUE(client->Click(kClassroom, L"option_intercommunicate"));
  }
  manager.MuteRoom(true);
  for (RemoteClient* client : {teacher, student}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return client->Text(kClassroom, L"intercommunicate_list").find(L"聊天室全员禁言") != std::wstring::npos;
    }));
  }
  ASSERT_TRUE(student->Type(kClassroom, L"input_edit", L"禁言时的话"));
  ASSERT_TRUE(student->Click(kClassroom, L"send"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return student->HasWindow(kToast) && student->Text(kToast, L"content") == L"聊天室全员禁言中。";
  }));
  EXPECT_EQ(L"禁言时的话", student->Text(kClassroom, L"input_edit"));
  manager.MuteRoom(false);
  for (RemoteClient* client : {teacher, student}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return client->Text(kClassroom, L"intercommunicate_list").find(L"聊天室解除全员禁言") != std::wstring::npos;
    }));
  }
  ASSERT_TRUE(student->Click(kClassroom, L"send"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return teacher->Text(kClassroom, L"intercommunicate_list").find(L"hchat同学1\r禁言时的话") != std::wstring::npos;
  }));
  {
    const std::wstring teacher_chat = teacher->Text(kClassroom, L"intercommunicate_list");
    const size_t said = teacher_chat.find(L"禁言时的话");
    EXPECT_EQ(std::wstring::npos, teacher_chat.find(L"禁言时的话", said + 1)) << "sent while muted";
    EXPECT_GT(said, teacher_chat.find(L"聊天室解除全员禁言"));
  }
  manager.Exit();

  Step(6);
  // 6. The school's server names the student a manager and takes it back,
  //    mutes the student for good and for a minute, and ends each mute:
  //    both clients read each notice, the teacher's list marks the row, and
  //    the muted student's text is held back with the toast of its mute.
  auto chat_has = [&](RemoteClient* client, const std::wstring& part) {
    return RemoteClient::WaitUntil([&] {
      return client->Text(kClassroom, L"intercommunicate_list").find(part) != std::wstring::npos;
    });
  };
  const char kRole[] = "/api/chatroom/setMemberRole";
  const char kTempMute[] = "/api/chatroom/temporaryMute";
  ASSERT_TRUE(teacher->Click(kClassroom, L"option_online_members"));
  ASSERT_EQ(200, ChangeMember(kRole, MemberChange(kStudent, R"("opt":1,"optvalue":true)")));
  EXPECT_TRUE(chat_has(teacher, L"hchat同学1被任命管理员身份"));
  EXPECT_TRUE(chat_has(student, L"你被任命管理员身份"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return teacher->Visible(kClassroom, L"hchat_s1/member_type"); }));
  ASSERT_EQ(200, ChangeMember(kRole, MemberChange(kStudent, R"("opt":1,"optvalue":false)")));
  EXPECT_TRUE(chat_has(teacher, L"hchat同学1被解除管理员身份"));
  EXPECT_TRUE(chat_has(student, L"你被解除管理员身份"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !teacher->Visible(kClassroom, L"hchat_s1/member_type"); }));
  ASSERT_TRUE(teacher->Click(kClassroom, L"option_intercommunicate"));
  const struct {
    const char* path;
    std::string mute;
    std::string unmute;
    std::wstring muted_notice;
    std::wstring toast;
    std::wstring unmuted_notice;
  } mutes[] = {
      {kRole, R"("opt":-2,"optvalue":true)", R"("opt":-2,"optvalue":false)", L"你被管理员禁言", L"你被禁言了。",
       L"你被管理员解除禁言"},
      {kTempMute, R"("muteDuration":60)", R"("muteDuration":0)", L"你被管理员临时禁言60秒", L"你被临时禁言了。",
       L"你被管理员解除临时禁言，此时离自动解除还有"},
  };
  for (const auto& mute : mutes) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(mute.toast));
    ASSERT_EQ(200, ChangeMember(mute.path, MemberChange(kStudent, mute.mute.c_str())));
    EXPECT_TRUE(chat_has(student, mute.muted_notice));
    EXPECT_TRUE(chat_has(teacher, L"hchat同学1" + mute.muted_notice.substr(1)));
    ASSERT_TRUE(student->Type(kClassroom, L"input_edit", L"被禁的话"));
    ASSERT_TRUE(student->Click(kClassroom, L"send"));
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return student->HasWindow(kToast) && student->Text(kToast, L"content") == mute.toast; }));
    ASSERT_EQ(200, ChangeMember(mute.path, MemberChange(kStudent, mute.unmute.c_str())));
    EXPECT_TRUE(chat_has(student, mute.unmuted_notice));
  }
  // Held back, the texts never reached the teacher.
  EXPECT_EQ(std::wstring::npos, teacher->Text(kClassroom, L"intercommunicate_list").find(L"被禁的话"));

  Step(7);
  // 7. The student asks to speak and the teacher grants it; the teacher's
  //    "mute all" takes it back: the student is told and can ask again.
  ASSERT_TRUE(student->Click(kClassroom, L"speek_request"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student->Visible(kClassroom, L"speek_requestcancel"); }));
  ASSERT_TRUE(teacher->Click(kClassroom, L"option_online_members"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->Visible(kClassroom, L"hchat_s1/btn_av_n"); }));
  ASSERT_TRUE(teacher->Click(kClassroom, L"hchat_s1/btn_av_n"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student->HasWindow(kSpeakMode); }));
  ASSERT_TRUE(student->Click(kSpeakMode, L"btn_ok"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student->Visible(kClassroom, L"speek_stopspeek"); }));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->Visible(kClassroom, L"hchat_s1/btn_av_y"); }));
  ASSERT_TRUE(teacher->Click(kClassroom, L"mute_all"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return student->HasWindow(kTip) && student->Text(kTip, L"content") == L"你已被老师取消发言";
  }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return student->Visible(kClassroom, L"speek_request"); }));
  EXPECT_FALSE(student->Visible(kClassroom, L"speek_stopspeek"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !teacher->Visible(kClassroom, L"hchat_s1/btn_av_y"); }));
  EXPECT_FALSE(teacher->HasWindow(kTip)) << "mute all asks nothing";
}

// The service refuses the student's joins of the audio/video room (an
// error, not a drop: the link stays up). The student's classroom asks
// whether to try again; yes while the service still refuses asks again,
// yes once it takes the join brings the teacher's camera. The student then
// leaves by the close button: "No" keeps it in the class, "Yes" leaves,
// and the teacher's list lets it go.
TEST_F(ClassroomChatProcessTest, AFailedAudioVideoJoinIsRetriedAndTheCloseButtonLeaves) {
  const std::string join_failed = "join vchat channel cb 500";
  const std::wstring retry_question = L"加入多人音视频通话失败，是否尝试重连？";
  ASSERT_TRUE(EndEarlierClass(kRetryTeacher, kRetryLesson, kRetryRoomId));
  Step(1);
  // 1. The teacher comes first; the service will fail the student's joins.
  RemoteClient* teacher = NewClient();
  ASSERT_TRUE(teacher->LaunchLesson(copy_.get(), kRetryTeacher, "velmora01", kRetryLesson, false));
  EXPECT_TRUE(LogHas(teacher, kRetryTeacher, "vchat waits for the room"));
  ASSERT_TRUE(localcloud::testing::FailRequests(kRetryStudent, "vchat.join_room", 500));

  Step(2);
  // 2. The student comes: its lobby makes the room and the teacher joins
  //    it, but the student's join fails and its classroom asks, with the
  //    teacher's camera nowhere in it.
  RemoteClient* student = NewClient();
  ASSERT_TRUE(student->LaunchLesson(copy_.get(), kRetryStudent, "velmora01", kRetryLesson, false));
  EXPECT_TRUE(LogHas(teacher, kRetryTeacher, "connect vchat res :200"));
  // The visible message boxes of the student's program: one closed a
  // moment ago may still fade out beside the next.
  auto boxes = [&] {
    std::vector<Json::UInt64> found;
    Json::Value request;
    request["op"] = "windows";
    const Json::Value reply = student->Call(request);
    for (const Json::Value& window : reply["windows"]) {
      if (window["class"].asString() == "MsgBox" && window["visible"].asBool())
        found.push_back(window["hwnd"].asUInt64());
    }
    return found;
  };
  // Waits until the question is the one box on screen and is not |old|.
  auto asks_anew = [&](Json::UInt64 old) {
    Json::UInt64 shown = 0;
    const bool asked = RemoteClient::WaitUntil([&] {
      const std::vector<Json::UInt64> now = boxes();
      if (now.size() != 1 || now[0] == old || student->Text(kTip, L"content") != retry_question)
        return false;
      shown = now[0];
      return true;
    });
    if (!asked) {
      Json::Value request;
      request["op"] = "windows";
      ADD_FAILURE() << "no new question (" << vbase::UTF16ToUTF8(student->Text(kTip, L"content"))
                    << "); windows: " << student->Call(request).toStyledString();
    }
    return asked ? shown : 0;
  };
  const Json::UInt64 first_question = asks_anew(0);
  ASSERT_NE(0u, first_question);
  EXPECT_EQ(1, LogCount(student, kRetryStudent, join_failed));
  EXPECT_TRUE(student->HasWindow(kRetryClassroom));
  EXPECT_FALSE(ShowsFrameOf(student, kRetryClassroom, L"video_screen_0", kRetryTeacher));
  app_test::SavePng(student->Capture(kTip, L""), app_test::ProgramFolder() + L"class_vchat_retry.png");

  Step(3);
  // 3. Yes while the service still refuses: the join is tried again, fails
  //    again and the question comes back.
  ASSERT_TRUE(student->Click(kTip, L"btn_yes"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return LogCount(student, kRetryStudent, join_failed) == 2; }));
  ASSERT_NE(0u, asks_anew(first_question));

  Step(4);
  // 4. The service takes joins again; yes joins, and the teacher's camera
  //    shows in the student's picture 0 without a further question.
  ASSERT_TRUE(localcloud::testing::FailRequests(kRetryStudent, "vchat.join_room", 0));
  ASSERT_TRUE(student->Click(kTip, L"btn_yes"));
  EXPECT_TRUE(LogHas(student, kRetryStudent, "connect vchat res :200"));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return ShowsFrameOf(student, kRetryClassroom, L"video_screen_0", kRetryTeacher); }))
      << "the teacher's camera on the student's picture 0";
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return boxes().empty(); }));
  EXPECT_EQ(2, LogCount(student, kRetryStudent, join_failed));

  Step(5);
  // 5. The student's close button asks; "No" keeps the student in the class.
  ASSERT_TRUE(teacher->Click(kRetryClassroom, L"option_online_members"));
  auto teacher_lists_student = [&] {
    const std::vector<std::wstring> rows = teacher->Children(kRetryClassroom, L"online_members_list");
    return std::find(rows.begin(), rows.end(), L"hretry_s") != rows.end();
  };
  ASSERT_TRUE(RemoteClient::WaitUntil(teacher_lists_student));
  ASSERT_TRUE(student->Click(kRetryClassroom, L"close_btn"));
  ASSERT_TRUE(RemoteClient::WaitUntil(
      [&] { return student->HasWindow(kTip) && student->Text(kTip, L"content") == L"确定退出课程？"; }));
  ASSERT_TRUE(student->Click(kTip, L"btn_no"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !student->HasWindow(kTip); }));
  ::Sleep(1500);
  EXPECT_TRUE(student->Visible(kRetryClassroom, L"close_btn")) << "the classroom went on \"No\"";
  EXPECT_TRUE(teacher_lists_student());
  EXPECT_TRUE(ShowsFrameOf(student, kRetryClassroom, L"video_screen_0", kRetryTeacher));

  Step(6);
  // 6. "Yes" leaves: the classroom closes, the teacher's list lets the
  //    student go, and the student's program ends once its lesson report
  //    is answered.
  ASSERT_TRUE(student->Click(kRetryClassroom, L"close_btn"));
  ASSERT_TRUE(RemoteClient::WaitUntil(
      [&] { return student->HasWindow(kTip) && student->Text(kTip, L"content") == L"确定退出课程？"; }));
  ASSERT_TRUE(student->Click(kTip, L"btn_yes"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !teacher_lists_student(); }));
  EXPECT_TRUE(student->WaitForExit(40000)) << "the student's program still runs";
  EXPECT_TRUE(teacher->HasWindow(kRetryClassroom));
}

TEST_F(ClassroomChatProcessTest, TheLobbyMenuItemByItem) {
  Step(1);
  // 1. About, replay and the data folder, each from the menu button.
  RemoteClient* first = LaunchToTheLobby("hmenu_s1");
  ASSERT_NE(nullptr, first);
  const RemoteWindow about{L"AboutForm", L"AboutForm"};
  ASSERT_TRUE(ChooseFromLobbyMenu(first, L"about"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return first->HasWindow(about); }));
  EXPECT_FALSE(first->Text(about, L"version").empty());
  first->Close(about);
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !first->HasWindow(about); }));

  const RemoteWindow replay{L"MultiRtsReplay", L"MultiRtsReplay"};
  ASSERT_TRUE(ChooseFromLobbyMenu(first, L"replay"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return first->HasWindow(replay); }));
  first->Close(replay);
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !first->HasWindow(replay); }));

  // The data folder is named in a box and handed to the shell (which the
  // driven client watches instead of opening a file manager).
  const std::wstring folder = first->UserDataFolder("hmenu_s1");
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(ChooseFromLobbyMenu(first, L"look_log"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return first->HasWindow(kTip) && first->Text(kTip, L"content") == L"当前用户数据目录：" + folder;
  }));
  // The log writes a backslash as two.
  std::string logged_folder;
  for (char c : vbase::UTF16ToUTF8(folder))
    logged_folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_TRUE(LogHas(first, "hmenu_s1", "open user data path: " + logged_folder));
  EXPECT_TRUE(first->Click(kTip, L"btn_yes"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !first->HasWindow(kTip); }));
  EXPECT_TRUE(first->HasWindow(kLobby));

  Step(2);
  // 2. Quit logs out for good: the program ends and nothing starts again.
  const std::wstring first_log = folder + L"log.txt";
  ASSERT_TRUE(ChooseFromLobbyMenu(first, L"quit"));
  ASSERT_TRUE(first->WaitForExit(40000));
  EXPECT_TRUE(ProgramsOf(*copy_).empty()) << "a program started again after quit";
  EXPECT_NE(std::string::npos, app_test::ReadTextFile(first_log).find("DoLogout: 0 3"));
  EXPECT_EQ(std::string::npos, app_test::ReadTextFile(first_log).find("relaunch"));

  Step(3);
  // 3. Log off logs out to change the account: the program ends and starts
  //    again (its login window is the relaunch test's, app/test).
  RemoteClient* second = LaunchToTheLobby("hmenu_s2");
  ASSERT_NE(nullptr, second);
  const std::wstring second_log = second->UserDataFolder("hmenu_s2") + L"log.txt";
  ASSERT_TRUE(ChooseFromLobbyMenu(second, L"logoff"));
  ASSERT_TRUE(second->WaitForExit(40000));
  const std::string log = app_test::ReadTextFile(second_log);
  EXPECT_NE(std::string::npos, log.find("DoLogout: 0 1"));
  EXPECT_NE(std::string::npos, log.find("relaunch started")) << log;
}

}  // namespace
}  // namespace vel_chatroom
