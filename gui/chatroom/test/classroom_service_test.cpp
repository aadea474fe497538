// A class against the local service of the test fixture. The teacher runs
// in this test program (real login window, lobby and classroom); the two
// students are client programs of their own, started with the sign-in
// switches of a lesson login, one in Chinese and one in English. One class
// serves every step, in order: the classroom opens for everybody, every
// member is listed, the failures on the road in show their tips, a student
// is removed, a second sign-in ends a stay, and the teacher ends the class,
// which sends the lesson report and ends the programs.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/login/login_flow.h"
#include "app/login/login_form.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/test/standin_harness.h"
#include "sdk/chatroom.h"
#include "ui/control/label.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_chatroom {
namespace {

using localcloud::testing::Service;
using classroom_test::kLongWaitRounds;  // 40 s: several programs start at once under Wine
using classroom_test::Step;
using classroom_test::WaitUntil;
const int64_t kRoomId = 30801;
const char kLesson[] = "hroom";
const char kTeacher[] = "hroom_t";
const char kStudent1[] = "hroom_s1";
const char kStudent2[] = "hroom_s2";

// Copies |from| (a folder ending in a separator) into |to|.
void CopyFolder(const std::wstring& from, const std::wstring& to) {
  ::CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((from + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..")
      continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CopyFolder(from + name + L"\\", to + name + L"\\");
    else
      ::CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

// The client program with its libraries, skins and language tables in a
// folder of its own, with settings that point at the fixture's service.
class ClientCopy {
 public:
  explicit ClientCopy(const std::string& lesson_address) {
    const std::wstring bin = app_test::ProgramFolder();
    for (const wchar_t* file : {L"velmora.exe", L"vel.dll", L"vel_chatroom.dll",
                                L"vel_tools_http.dll", L"vel_audio.dll", L"image_ole.dll",
                                L"app_ver.dll"}) {
      ::CopyFileW((bin + file).c_str(), (folder_.path() + file).c_str(), FALSE);
    }
    for (const wchar_t* sub : {L"themes", L"lang", L"res"})
      CopyFolder(bin + sub + L"\\", folder_.path() + sub + L"\\");
    app_test::WriteTextFile(
        folder_.path() + L"server_conf.txt",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config kAppKey=\"" + Service().app_key +
            "\" kVELDefaultLinkAddress=\"" + Service().link + "\" kLessonServerAddress=\"" +
            lesson_address + "\" kVELSDKLogLevel=\"5\" kVELDbEncryptKey=\"test\" />\n");
    job_ = ::CreateJobObjectW(nullptr, nullptr);
  }
  ~ClientCopy() {
    ::TerminateJobObject(job_, 1);
    for (HANDLE process : processes_) {
      ::WaitForSingleObject(process, 10000);
      ::CloseHandle(process);
    }
    ::CloseHandle(job_);
  }

  // Signs |account| in over the lesson service and starts the client with
  // the sign-in switches of the reply. The process handle, or null.
  HANDLE Launch(const std::string& account, bool english) {
    Json::Value login = localcloud::testing::LessonLogin(account, "velmora01", kLesson);
    if (!login["RST"].asBool())
      return nullptr;
    auto wide = [&login](const char* key) {
      const std::string value = login[key].asString();
      return std::wstring(value.begin(), value.end());
    };
    std::wstring command = L"\"" + folder_.path() + L"velmora.exe\" /ACCID " + wide("ACCID") +
                           L" /TOKEN " + wide("TOKEN") + L" /ROOM_ID " + wide("ROOMID") +
                           L" /ROLE " + wide("ROLE");
    if (english)
      command += L" /QIRA_LANG enus";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          folder_.path().c_str(), &startup, &process)) {
      return nullptr;
    }
    ::AssignProcessToJobObject(job_, process.hProcess);
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    processes_.push_back(process.hProcess);
    return process.hProcess;
  }

 private:
  app_test::TempFolder folder_;
  HANDLE job_ = nullptr;
  std::vector<HANDLE> processes_;
};

struct FoundWindow {
  DWORD pid;
  std::wstring title;
  HWND hwnd;
};

BOOL CALLBACK CollectClassroom(HWND hwnd, LPARAM param) {
  auto* found = reinterpret_cast<FoundWindow*>(param);
  wchar_t class_name[64] = {};
  ::GetClassNameW(hwnd, class_name, 64);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == found->pid && std::wstring(class_name) == ChatroomForm::kClassName &&
      ::IsWindowVisible(hwnd)) {
    wchar_t title[64] = {};
    ::GetWindowTextW(hwnd, title, 64);
    found->title = title;
    found->hwnd = hwnd;
  }
  return TRUE;
}

struct TipSearch {
  DWORD pid;
  bool close;
  int found;
};

BOOL CALLBACK VisitMsgBoxes(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<TipSearch*>(param);
  wchar_t class_name[64] = {};
  ::GetClassNameW(hwnd, class_name, 64);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == search->pid && std::wstring(class_name) == MsgBox::kClassName) {
    ++search->found;
    if (search->close)
      ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

// The user of another program reads its tip and closes it.
void DismissTipsOf(HANDLE process) {
  const DWORD pid = ::GetProcessId(process);
  WaitUntil([pid] {
    TipSearch search{pid, false, 0};
    ::EnumWindows(&VisitMsgBoxes, reinterpret_cast<LPARAM>(&search));
    return search.found > 0;
  }, 1000);
  TipSearch search{pid, true, 0};
  ::EnumWindows(&VisitMsgBoxes, reinterpret_cast<LPARAM>(&search));
}

// The visible classroom of another program and its title.
FoundWindow FindClassroomOf(HANDLE process) {
  FoundWindow found{::GetProcessId(process), std::wstring(), nullptr};
  ::EnumWindows(&CollectClassroom, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A request on a raw link of the service, answered synchronously.
Json::Value CallLink(const std::shared_ptr<localcloud::LinkClient>& link, const Json::Value& request) {
  auto reply = std::make_shared<std::promise<Json::Value>>();
  link->Call(request, [reply](const Json::Value& value) { reply->set_value(value); });
  std::future<Json::Value> future = reply->get_future();
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return Json::Value();
  return future.get();
}

std::string ReadLog(const std::string& account) {
  return app_test::ReadTextFile(GetUserAppDataDir(account) + L"log.txt");
}

class ClassroomServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(classroom_test::StartProgram(&relay_, &backend_));
    RemoveStudentFolders();
  }

  // The students' programs leave their data folders (logs) behind.
  static void RemoveStudentFolders() {
    for (const char* student : {kStudent1, kStudent2}) {
      const std::wstring folder = GetUserAppDataDir(student);
      if (!folder.empty())
        app_test::RemoveFolder(folder);
    }
  }

  void TearDown() override {
    classroom_test::StopProgram({MsgBox::kClassName}, &relay_);
    RemoveStudentFolders();
  }

  vel_comp::WindowEx* Lobby() {
    return vel_comp::WindowsManager::GetInstance()->GetWindow(MeetingFrontpage::kClassName,
                                                              MeetingFrontpage::kClassName);
  }

  ChatroomForm* Classroom(int64_t room_id) {
    return static_cast<ChatroomForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        ChatroomForm::kClassName, std::to_wstring(room_id)));
  }

  // The texts of the message boxes over the lobby.
  std::vector<std::wstring> LobbyTips() {
    std::vector<std::wstring> tips;
    app_test::RunOnUiThread([&] {
      vel_comp::WindowEx* lobby = Lobby();
      for (HWND hwnd : app_test::FindUiThreadWindows(MsgBox::kClassName)) {
        if (!lobby || ::GetWindow(hwnd, GW_OWNER) != lobby->GetHWND())
          continue;
        auto* box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (auto* content = dynamic_cast<ui::Label*>(box->FindControl(L"content")))
          tips.push_back(content->GetText());
      }
    });
    return tips;
  }

  bool WaitForLobbyTip(const std::wstring& tip) {
    return WaitUntil([&] {
      std::vector<std::wstring> tips = LobbyTips();
      return std::find(tips.begin(), tips.end(), tip) != tips.end();
    });
  }

  void CloseLobbyTips() {
    app_test::RunOnUiThread([] {
      for (HWND box : app_test::FindUiThreadWindows(MsgBox::kClassName))
        reinterpret_cast<MsgBox*>(::GetWindowLongPtrW(box, GWLP_USERDATA))->Close(IDCANCEL);
    });
    WaitUntil([] { return app_test::FindUiThreadWindows(MsgBox::kClassName).empty(); });
  }

  // Opens a classroom the way the lobby does and starts its entry.
  void OpenClassroom(int64_t room_id, const std::function<void(ChatroomForm*)>& start) {
    app_test::RunOnUiThread([&] {
      auto* form = new ChatroomForm(room_id);
      ASSERT_NE(nullptr, form->Create(nullptr, ChatroomForm::kClassName,
                                      WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0,
                                      false));
      start(form);
    });
  }

  // Called from the test's thread only.
  bool MembersListed(ChatroomForm* form, const std::vector<std::string>& accounts) {
    bool listed = false;
    app_test::RunOnUiThread([&] {
      auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"online_members_list"));
      listed = list != nullptr;
      for (const std::string& account : accounts) {
        bool row = false;
        for (int i = 0; list && i < list->GetCount(); ++i)
          row = row || list->GetItemAt(i)->GetName() == std::wstring(account.begin(), account.end());
        listed = listed && row && form->members().count(account) == 1;
      }
    });
    return listed;
  }

  std::unique_ptr<app_test::RecordingHttpRelay> relay_;
  app_test::KeepAliveBackend backend_;
};

TEST_F(ClassroomServiceTest, AClassFromSignInToTheLessonReport) {
  Step(1);
  // 1. The teacher signs in: the classroom opens at once, titled with the
  //    room number, and the lobby hides.
  LoginForm* login = app_test::OpenLoginForm();
  ASSERT_NE(nullptr, login);
  app_test::TypeInto(login, L"username", L"hroom_t");
  app_test::TypeInto(login, L"password", L"velmora01");
  app_test::TypeInto(login, L"roomid", L"hroom");
  app_test::ClickControl(login, L"btn_login");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [this] {
        ChatroomForm* form = Classroom(kRoomId);
        return form && form->entered() && form->is_creator();
      },
      kLongWaitRounds));
  ChatroomForm* teacher = nullptr;
  app_test::RunOnUiThread([&] {
    teacher = Classroom(kRoomId);
    wchar_t title[64] = {};
    ::GetWindowTextW(teacher->GetHWND(), title, 64);
    EXPECT_EQ(std::wstring(L"房间号：30801"), title);
    EXPECT_TRUE(::IsWindowVisible(teacher->GetHWND()));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [this] { return Lobby() && !::IsWindowVisible(Lobby()->GetHWND()); }, kLongWaitRounds));
  ASSERT_TRUE(WaitUntil([&] { return MembersListed(teacher, {kTeacher}); }));

  Step(2);
  // 2. Two students in programs of their own: each creates or finds the
  //    audio/video room, then enters; everybody is in the teacher's list.
  ClientCopy clients(relay_->base_address());
  HANDLE student1 = clients.Launch(kStudent1, false);
  HANDLE student2 = clients.Launch(kStudent2, true);
  ASSERT_NE(nullptr, student1);
  ASSERT_NE(nullptr, student2);
  ASSERT_TRUE(WaitUntil([&] { return FindClassroomOf(student1).title == L"房间号：30801"; }));
  ASSERT_TRUE(WaitUntil([&] { return FindClassroomOf(student2).title == L"Room: 30801"; }));
  EXPECT_TRUE(WaitUntil([&] { return MembersListed(teacher, {kTeacher, kStudent1, kStudent2}); }));
  // Each student's own list holds the whole class as well.
  for (const char* student : {kStudent1, kStudent2}) {
    EXPECT_TRUE(WaitUntil([&] {
      const std::string log = ReadLog(student);
      return log.find("members listed: hroom_s1,hroom_s2,hroom_t") != std::string::npos;
    })) << student;
  }
  // Screenshots of the live class: the teacher, a Chinese and an English student.
  ::Sleep(500);
  app_test::FlushUiThread();
  for (auto shot : {std::make_pair(teacher->GetHWND(), L"class_teacher_zh.png"),
                    std::make_pair(FindClassroomOf(student1).hwnd, L"class_student_zh.png"),
                    std::make_pair(FindClassroomOf(student2).hwnd, L"class_student_en.png")}) {
    app_test::Pixels pixels = app_test::CaptureClient(shot.first);
    ASSERT_GT(pixels.width, 200);
    app_test::SavePng(pixels, app_test::ProgramFolder() + shot.second);
    // The dark top bar under the room number.
    EXPECT_EQ(0x1F2A44u, pixels.At(pixels.width / 2, 30)) << shot.second;
  }

  Step(3);
  // 3. The failures on the road in show their tips over the lobby; the
  //    class goes on.
  struct FailureCase {
    int64_t room_id;
    bool refuse_entry;
    std::wstring tip;
  };
  const std::wstring blacklisted =
      ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_CHATROOM_TIP_BLACKLISTED");
  ASSERT_FALSE(blacklisted.empty());
  const FailureCase failures[] = {
      {0, false, L"频道号为空！"},
      {999999, false, L"房间不存在"},
      {30802, false, blacklisted},  // another lesson's room is forbidden (403)
      {30803, true, L"进入房间失败，请重试"},
  };
  for (const FailureCase& failure : failures) {
    OpenClassroom(failure.room_id, [&](ChatroomForm* form) {
      if (failure.refuse_entry)
        form->EnterRoom("entry data the library refuses");
      else
        form->RequestEnter(failure.room_id);
    });
    EXPECT_TRUE(WaitForLobbyTip(failure.tip)) << failure.room_id;
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
        [&] { return vel_comp::WindowsManager::GetAllChatroomForms().size() == 1; }, kLongWaitRounds));
  }
  // Each failed classroom sent its lesson report; the tips kept the lobby
  // from closing on the answers, and the teacher's class goes on.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string log = ReadLog(kTeacher);
    size_t answered = 0;
    for (size_t at = log.find("close room ret"); at != std::string::npos;
         at = log.find("close room ret", at + 1)) {
      ++answered;
    }
    return answered == 4;
  }));
  // The lobby's refused closes (300 ms after each answer) have all come.
  ::Sleep(800);
  app_test::FlushUiThread();
  CloseLobbyTips();
  app_test::RunOnUiThread([&] { EXPECT_EQ(teacher, Classroom(kRoomId)); });

  Step(4);
  // 4. The teacher removes the second student: that classroom closes with
  //    its tip, its lesson report is answered and the program ends.
  std::atomic<int> kick_code{0};
  vel_chatroom::ChatRoom::KickMemberAsync(kRoomId, kStudent2, "",
                                          [&](int64_t, int code) { kick_code = code; });
  EXPECT_TRUE(WaitUntil([&] { return kick_code == 200; }));
  EXPECT_TRUE(WaitUntil([&] {
    return ReadLog(kStudent2).find("classroom 30801 closes: 你已被老师请出教学") != std::string::npos;
  }));
  // Once the tip is read, the program ends (its lesson report is answered).
  DismissTipsOf(student2);
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(student2, 40000));
  EXPECT_TRUE(WaitUntil([&] { return !MembersListed(teacher, {kStudent2}); }));

  Step(5);
  // 5. The first student's account signs in a second time, from a phone,
  //    and enters the room there: the stay on the desktop ends with the
  //    multi-spot tip.
  {
    const std::string multispot_line = "classroom 30801 closes: 你的账号已在其他地方登录";
    Json::Value login = localcloud::testing::LessonLogin(kStudent1, "velmora01", kLesson);
    ASSERT_TRUE(login["RST"].asBool());
    auto client_link = localcloud::LinkClient::Create([](const Json::Value&) {}, [] {});
    ASSERT_TRUE(client_link->Connect(Service().link, 5000));
    Json::Value sign_in(Json::objectValue);
    sign_in["op"] = "login";
    sign_in["app_key"] = Service().app_key;
    sign_in["accid"] = kStudent1;
    sign_in["token"] = login["TOKEN"].asString();
    sign_in["client_type"] = 2;  // a phone beside the desktop client
    EXPECT_EQ(200, CallLink(client_link, sign_in)["code"].asInt());
    Json::Value request_enter(Json::objectValue);
    request_enter["op"] = "chatroom.request_enter";
    request_enter["room_id"] = Json::Int64(kRoomId);
    const Json::Value entry_reply = CallLink(client_link, request_enter);
    ASSERT_EQ(200, entry_reply["code"].asInt());
    Json::Value entry = localcloud::testing::ParseText(entry_reply["entry"].asString().c_str());
    auto room_link = localcloud::LinkClient::Create([](const Json::Value&) {}, [] {});
    ASSERT_TRUE(room_link->Connect(entry["link"].asString(), 5000));
    Json::Value enter(Json::objectValue);
    enter["op"] = "chatroom.enter";
    enter["room_id"] = Json::Int64(kRoomId);
    enter["entry"] = entry_reply["entry"].asString();
    enter["enter_info"] = Json::Value(Json::objectValue);
    EXPECT_EQ(200, CallLink(room_link, enter)["code"].asInt());
    EXPECT_TRUE(WaitUntil([&] { return ReadLog(kStudent1).find(multispot_line) != std::string::npos; }));
    room_link->Close();
    client_link->Close();
  }
  DismissTipsOf(student1);
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(student1, 40000));
  // The student comes back on the desktop.
  HANDLE student1_again = clients.Launch(kStudent1, false);
  ASSERT_NE(nullptr, student1_again);
  ASSERT_TRUE(WaitUntil([&] { return FindClassroomOf(student1_again).title == L"房间号：30801"; }));

  Step(6);
  // 6. The teacher ends the class: the lesson report goes out with its
  //    headers and body, every student sees the end of the class, and the
  //    programs end.
  const size_t exchanges_before = relay_->exchanges().size();
  app_test::RunOnUiThread([&] { teacher->OnExitConfirmed(kMsgBoxYes); });
  EXPECT_TRUE(WaitUntil([&] {
    return ReadLog(kStudent1).find("classroom 30801 closes: 老师已经结束了教学") != std::string::npos;
  }));
  DismissTipsOf(student1_again);
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(student1_again, 40000));
  ASSERT_TRUE(WaitUntil([&] { return backend_.quits.load() > 0; }));
  bool report_seen = false;
  const std::vector<app_test::RecordingHttpRelay::Exchange> exchanges = relay_->exchanges();
  for (size_t i = exchanges_before; i < exchanges.size(); ++i) {
    const app_test::RecordingHttpRelay::Exchange& request = exchanges[i];
    if (request.body.find("\"uid\":\"hroom_t\"") == std::string::npos)
      continue;
    report_seen = true;
    EXPECT_EQ("POST /b2b/supply_centre/vod-class/app-my-lesson-do.jsp?win_lesson_callback=1 HTTP/1.1",
              request.request_line);
    const auto content_type = std::find(request.headers.begin(), request.headers.end(),
                                        "Content-Type: application/json; charset=utf-8");
    const auto app_key = std::find(request.headers.begin(), request.headers.end(),
                                   "appKey: " + Service().app_key);
    EXPECT_NE(request.headers.end(), content_type);
    EXPECT_NE(request.headers.end(), app_key);
    EXPECT_EQ(
        "{\"class_lesson_id\":\"hroom\",\"role\":\"TEACHER\",\"roomid\":\"30801\",\"tag\":true,"
        "\"uid\":\"hroom_t\"}",
        request.body);
  }
  EXPECT_TRUE(report_seen);
}

}  // namespace
}  // namespace vel_chatroom
