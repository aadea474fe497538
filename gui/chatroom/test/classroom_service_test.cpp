// A whole class against the local service of the test fixture. The teacher
// runs in this test program (real login window, lobby and classroom); the
// two students are driven client programs of their own, started with the
// sign-in switches of a lesson login, one in Chinese and one in English,
// and operated and read back through their test agents. One class serves
// every step, in order: the teacher comes first and makes the audio/video
// room, the students join it and the board without a question; every
// member list has the creator
// first and the manager next; chat goes both ways; a student asks to speak
// and is granted (its camera shows on every client, read back and decoded)
// and stopped; the teacher shares a window and goes back to the board,
// draws a stroke and shows document pages; kicks a student by the member
// menu; the failures on the road in show their tips; a second sign-in ends
// a stay; and the teacher ends the class, which sends the lesson report and
// ends every program.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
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
#include "app/thread_ids.h"
#include "app/windows_manager/windows_manager.h"
#include "app/worker_threads.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/chatroom_form.h"
#include "gui/chatroom/doc_form.h"
#include "gui/chatroom/doc_item.h"
#include "gui/chatroom/test/doc_upload_driver.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "gui/chatroom/test/classroom_peer.h"
#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/libs/vel/vchat_pattern.h"
#include "localcloud/test/test_pdf.h"
#include "ui/box/tab_box.h"
#include "ui/control/label.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_chatroom {
namespace {

using app_test::Pixels;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using localcloud::testing::Service;
using classroom_test::kLongWaitRounds;  // 40 s: several programs start at once under Wine
using classroom_test::Step;
using classroom_test::WaitUntil;
const int64_t kRoomId = 30801;
const char kLesson[] = "hroom";
const char kTeacher[] = "hroom_t";
const char kStudent1[] = "hroom_s1";  // the room's manager (seed), Chinese
const char kStudent2[] = "hroom_s2";  // English
const RemoteWindow kClassroomWindow{ChatroomForm::kClassName, L"30801"};
const RemoteWindow kTipWindow{MsgBox::kClassName, L""};
const RemoteWindow kSpeakModeWindow{L"SpeekModeForm", L"SpeekModeForm"};
// The class of a student who comes first and whose link drops.
const char kRelinkTeacher[] = "hrelink_t";
const char kRelinkStudent[] = "hrelink_s";
// What the shared window's code strip names as its sender.
const char kSharedScreenName[] = "hroom shared notes";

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

bool LogHas(const std::string& account, const std::string& line) {
  return WaitUntil([&] { return ReadLog(account).find(line) != std::string::npos; });
}

// The title of a client's visible classroom.
std::wstring ClassroomTitleOf(RemoteClient* client) {
  Json::Value request;
  request["op"] = "windows";
  const Json::Value reply = client->Call(request);
  for (const Json::Value& window : reply["windows"]) {
    if (window["class"].asString() == "ChatroomForm" && window["visible"].asBool())
      return vbase::UTF8ToUTF16(window["title"].asString());
  }
  return std::wstring();
}

// The user of a client reads its tip and closes it.
bool DismissTipOf(RemoteClient* client) {
  if (!RemoteClient::WaitUntil([client] { return client->HasWindow(kTipWindow); }))
    return false;
  client->Close(kTipWindow);
  return true;
}

// Reads the synthetic camera's code strip (see vchat_pattern.h) from a
// picture as painted: the frame lies centred in the control at its own
// ratio (4:3 for a camera, 16:9 for a shared screen), as the video frame
// store fits it. False when no frame with a valid strip is found.
bool DecodeStrip(const Pixels& picture, uint32_t* sender, uint32_t* counter = nullptr) {
  namespace pattern = localcloud::vchat_pattern;
  const int ratios[][2] = {{4, 3}, {16, 9}};
  for (const auto& ratio : ratios) {
    int width = picture.width, height = picture.height;
    if (ratio[0] * picture.height < picture.width * ratio[1])
      width = ratio[0] * picture.height / ratio[1];
    else
      height = picture.width * ratio[1] / ratio[0];
    width &= ~1;
    height &= ~1;
    if (width < pattern::kCells * 2)
      continue;
    const double cell = static_cast<double>(width) / pattern::kCells;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int left = (picture.width - width) / 2 + dx;
        const int top = (picture.height - height) / 2 + dy;
        uint32_t words[pattern::kRows] = {0, 0, 0};
        bool inside = true;
        for (int row = 0; row < pattern::kRows && inside; ++row) {
          for (int bit = 0; bit < pattern::kCells; ++bit) {
            const int x = left + static_cast<int>((bit + 0.5) * cell);
            const int y = top + static_cast<int>((row + 0.5) * cell);
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
              inside = false;
              break;
            }
            const DWORD green = (picture.At(x, y) >> 8) & 0xFF;
            words[row] = (words[row] << 1) | (green > 125 ? 1u : 0u);
          }
        }
        if (inside && words[2] == pattern::CheckWord(words[0], words[1])) {
          *sender = words[0];
          if (counter)
            *counter = words[1];
          return true;
        }
      }
    }
  }
  return false;
}

bool ShowsFrameOf(const Pixels& picture, const std::string& account) {
  uint32_t sender = 0;
  return DecodeStrip(picture, &sender) && sender == localcloud::vchat_pattern::SenderId(account);
}

// Waits until the picture |capture| reads shows a frame of |account|; when
// it never does, the last picture read goes to the build folder as
// |failure_png| for a look.
bool WaitForFrameOf(const std::function<Pixels()>& capture, const std::string& account,
                    const wchar_t* failure_png) {
  Pixels last;
  if (RemoteClient::WaitUntil([&] {
        last = capture();
        return ShowsFrameOf(last, account);
      })) {
    return true;
  }
  if (last.width > 0)
    app_test::SavePng(last, app_test::ProgramFolder() + failure_png);
  return false;
}

// Pixels of |predicate|'s kind in a picture.
int CountPixels(const Pixels& picture, const std::function<bool(DWORD)>& predicate) {
  return static_cast<int>(std::count_if(picture.rgb.begin(), picture.rgb.end(), predicate));
}

// The close requests that reached one window of the UI thread, counted by a
// message hook while it is installed.
HWND g_counted_window = nullptr;
std::atomic<int> g_close_requests{0};

LRESULT CALLBACK CountCloseRequests(int code, WPARAM wparam, LPARAM lparam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lparam);
  if (code == HC_ACTION && wparam == PM_REMOVE && msg->message == WM_CLOSE && msg->hwnd == g_counted_window)
    ++g_close_requests;
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

bool IsInk(DWORD rgb) {
  return ((rgb >> 16) & 0xFF) < 80 && ((rgb >> 8) & 0xFF) < 80 && (rgb & 0xFF) < 80;
}

bool IsRed(DWORD rgb) {
  return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 80 && (rgb & 0xFF) < 80;
}

// The share of a page picture's columns that hold red: the test PDF's page
// n has a red bar 60 x n points wide on a page 400 points wide.
double RedColumnShare(const Pixels& page) {
  if (page.width <= 0)
    return 0;
  int red_columns = 0;
  for (int x = 0; x < page.width; ++x) {
    for (int y = 0; y < page.height; ++y) {
      if (IsRed(page.At(x, y))) {
        ++red_columns;
        break;
      }
    }
  }
  return static_cast<double>(red_columns) / page.width;
}

// A window of the teacher's desktop that the teacher shares: its client
// area of 1280 x 720 carries the camera pattern's code strip naming
// kSharedScreenName, so the students' main picture can tell it apart.
LRESULT CALLBACK SharedNotesProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PAINT)
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  namespace pattern = localcloud::vchat_pattern;
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(hwnd, &paint);
  RECT client;
  ::GetClientRect(hwnd, &client);
  HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
  HBRUSH one = ::CreateSolidBrush(RGB(pattern::kLumaOne, pattern::kLumaOne, pattern::kLumaOne));
  HBRUSH zero = ::CreateSolidBrush(RGB(pattern::kLumaZero, pattern::kLumaZero, pattern::kLumaZero));
  ::FillRect(dc, &client, grey);
  const uint32_t sender = pattern::SenderId(kSharedScreenName);
  const uint32_t words[pattern::kRows] = {sender, 7, pattern::CheckWord(sender, 7)};
  const int cell = client.right / pattern::kCells;
  for (int row = 0; row < pattern::kRows; ++row) {
    for (int bit = 0; bit < pattern::kCells; ++bit) {
      const RECT rc = {bit * cell, row * cell, (bit + 1) * cell, (row + 1) * cell};
      ::FillRect(dc, &rc, (words[row] >> (31 - bit)) & 1u ? one : zero);
    }
  }
  ::DeleteObject(grey);
  ::DeleteObject(one);
  ::DeleteObject(zero);
  ::EndPaint(hwnd, &paint);
  return 0;
}

HWND OpenSharedNotes() {
  HWND hwnd = nullptr;
  app_test::RunOnUiThread([&hwnd] {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &SharedNotesProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"HroomSharedNotes";
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&window_class);
    RECT frame = {0, 0, 1280, 720};
    ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    hwnd = ::CreateWindowExW(0, L"HroomSharedNotes", L"hroom 讲义", WS_OVERLAPPEDWINDOW, 0, 0,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);
  });
  return hwnd;
}

// Mouse input on a control of a window of this program, as the user gives
// it: |message_down| and |message_up| at the control's middle.
void MouseOn(ui::Window* window, ui::Control* control, UINT message_down, UINT message_up) {
  ASSERT_NE(nullptr, control);
  // A control shown a moment ago is laid out at the next paint.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil(
      [control] { return control->GetPos().right > control->GetPos().left; }, kLongWaitRounds));
  app_test::RunOnUiThread([&] {
    const RECT rc = control->GetPos();
    const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, point);
    ::SendMessageW(window->GetHWND(), message_down, message_down == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                   point);
    if (message_up == WM_CONTEXTMENU) {
      POINT screen = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ::ClientToScreen(window->GetHWND(), &screen);
      ::SendMessageW(window->GetHWND(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window->GetHWND()),
                     MAKELPARAM(screen.x, screen.y));
    } else if (::IsWindow(window->GetHWND())) {
      ::SendMessageW(window->GetHWND(), message_up, 0, point);
    }
  });
}

void ClickOn(ui::Window* window, ui::Control* control) {
  MouseOn(window, control, WM_LBUTTONDOWN, WM_LBUTTONUP);
}

// A pen stroke across a control of a window of this program, from and to
// fractions of its width at the height fraction |y|.
void StrokeAcross(ui::Window* window, ui::Control* control, double from, double to, double y) {
  app_test::RunOnUiThread([&] {
    const RECT rc = control->GetPos();
    auto at = [&rc](double fx, double fy) {
      return MAKELPARAM(rc.left + static_cast<int>(fx * (rc.right - rc.left)),
                        rc.top + static_cast<int>(fy * (rc.bottom - rc.top)));
    };
    HWND hwnd = window->GetHWND();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at(from, y));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(from, y));
    for (int step = 1; step <= 20; ++step)
      ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(from + (to - from) * step / 20, y));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at(to, y));
  });
}

// The worker threads the class needs beside the UI thread, started as the
// program starts them at launch: documents are read and written on the misc
// thread, shared frames go out on the screen-capture thread. Once per test
// program; they live until it ends.
void StartWorkerThreads() {
  static const bool started = [] {
    for (const auto& worker : {std::make_pair(kThreadGlobalMisc, "Global Misc Thread"),
                               std::make_pair(kThreadScreenCapture, "screen capture")}) {
      (new MiscThread(worker.first, worker.second))->Start();
    }
    return true;
  }();
  (void)started;
}

class ClassroomServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWorkerThreads();
    ASSERT_NO_FATAL_FAILURE(classroom_test::StartProgram(&relay_, &backend_));
    RemoveUserFolders();
  }

  // The programs leave their data folders (logs, document pages) behind.
  static void RemoveUserFolders() {
    for (const char* account : {kTeacher, kStudent1, kStudent2, kRelinkTeacher, kRelinkStudent}) {
      const std::wstring folder = GetUserAppDataDir(account);
      if (!folder.empty())
        app_test::RemoveFolder(folder);
    }
  }

  void TearDown() override {
    // The students' programs end first: a program still running holds its
    // connections to the relay, which waits for them as it ends.
    students_.clear();
    app_test::RunOnUiThread([this] {
      if (shared_notes_)
        ::DestroyWindow(shared_notes_);
      for (HWND menu : app_test::FindUiThreadWindows(L"MenuWnd"))
        ::DestroyWindow(menu);
    });
    classroom_test::StopProgram({MsgBox::kClassName}, &relay_);
    if (!pdf_path_.empty())
      ::DeleteFileW(pdf_path_.c_str());
    RemoveUserFolders();
  }

  vel_comp::WindowEx* Lobby() {
    return vel_comp::WindowsManager::GetInstance()->GetWindow(MeetingFrontpage::kClassName,
                                                              MeetingFrontpage::kClassName);
  }

  ChatroomForm* Classroom(int64_t room_id) {
    return static_cast<ChatroomForm*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
        ChatroomForm::kClassName, std::to_wstring(room_id)));
  }

  // Signs |account| in to |lesson| in this program, through its login window.
  void SignInHere(const wchar_t* account, const wchar_t* lesson) {
    LoginForm* login = app_test::OpenLoginForm();
    ASSERT_NE(nullptr, login);
    app_test::TypeInto(login, L"username", account);
    app_test::TypeInto(login, L"password", L"velmora01");
    app_test::TypeInto(login, L"roomid", lesson);
    app_test::ClickControl(login, L"btn_login");
  }

  // A student program, kept until the end of the test.
  RemoteClient* LaunchStudent(const char* account, bool english) {
    students_.emplace_back(new RemoteClient());
    RemoteClient* client = students_.back().get();
    if (!client->LaunchLesson(copy_.get(), account, "velmora01", kLesson, english))
      return nullptr;
    return client;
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

  // The accounts of the teacher's member rows, top to bottom.
  std::vector<std::wstring> MemberRows(ChatroomForm* form) {
    std::vector<std::wstring> rows;
    app_test::RunOnUiThread([&] {
      auto* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"online_members_list"));
      for (int i = 0; list && i < list->GetCount(); ++i)
        rows.push_back(list->GetItemAt(i)->GetName());
    });
    return rows;
  }

  // The control |name| of |account|'s member row on the teacher's client.
  ui::Control* RowControl(ChatroomForm* form, const std::string& account, const wchar_t* name) {
    ui::Control* control = nullptr;
    app_test::RunOnUiThread([&] {
      if (ui::ListContainerElement* row = form->FindMemberRow(account))
        control = name ? form->FindSubControl(row, name) : row;
    });
    return control;
  }

  bool RowShows(ChatroomForm* form, const std::string& account, const wchar_t* name) {
    bool shown = false;
    app_test::RunOnUiThread([&] {
      ui::Control* control = nullptr;
      if (ui::ListContainerElement* row = form->FindMemberRow(account))
        control = form->FindSubControl(row, name);
      shown = control && control->IsVisible();
    });
    return shown;
  }

  std::wstring ChatText(ChatroomForm* form) {
    std::wstring text;
    app_test::RunOnUiThread([&] {
      if (auto* chat = dynamic_cast<ui::RichEdit*>(form->FindControl(L"intercommunicate_list")))
        text = chat->GetText();
    });
    return text;
  }

  // A control of this program's window (the whole client area without a
  // name) as the window last painted it (repainted first), read from the
  // window's back buffer, so that other programs' windows do not matter.
  Pixels CaptureOwn(ui::Window* window, const wchar_t* name) {
    Pixels pixels;
    app_test::RunOnUiThread([&] {
      ui::Control* control = name ? window->FindControl(name) : nullptr;
      HWND hwnd = window->GetHWND();
      if ((name && !control) || !::IsWindow(hwnd))
        return;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      ::UpdateWindow(hwnd);
      const DWORD* bits = static_cast<const DWORD*>(window->GetBackgroundBits());
      RECT client = {};
      ::GetClientRect(hwnd, &client);
      const RECT rc = control ? control->GetPos() : client;
      if (!bits || rc.left < 0 || rc.top < 0 || rc.right > client.right || rc.bottom > client.bottom ||
          rc.right <= rc.left || rc.bottom <= rc.top) {
        return;
      }
      pixels.width = rc.right - rc.left;
      pixels.height = rc.bottom - rc.top;
      pixels.rgb.resize(static_cast<size_t>(pixels.width) * pixels.height);
      for (int y = 0; y < pixels.height; ++y) {
        // The back buffer is a bottom-up bitmap of the client area.
        const DWORD* row = bits + static_cast<size_t>(client.bottom - 1 - (rc.top + y)) * client.right;
        for (int x = 0; x < pixels.width; ++x)
          pixels.rgb[static_cast<size_t>(y) * pixels.width + x] = row[rc.left + x] & 0xFFFFFF;
      }
    });
    return pixels;
  }

  // A window of this program of |window_class| (owned by |owner| when
  // given) once it is shown with |control| laid out, so that a click
  // lands; null when none comes within the long wait.
  ui::Window* WaitForLaidOut(const wchar_t* window_class, const wchar_t* control, HWND owner) {
    ui::Window* found = nullptr;
    app_test::WaitOnUiThreadUntil(
        [&] {
          for (HWND hwnd : app_test::FindUiThreadWindows(window_class)) {
            auto* window = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            ui::Control* target = window ? window->FindControl(control) : nullptr;
            if ((!owner || ::GetWindow(hwnd, GW_OWNER) == owner) && ::IsWindowVisible(hwnd) &&
                target && target->IsVisible() && target->GetPos().right > target->GetPos().left) {
              found = window;
            }
          }
          return found != nullptr;
        },
        kLongWaitRounds);
    return found;
  }

  // Clicks the yes button of the teacher's confirmation over the classroom
  // and waits until it is gone.
  void ConfirmOver(ChatroomForm* form) {
    ui::Window* box = WaitForLaidOut(MsgBox::kClassName, L"btn_yes", form->GetHWND());
    ASSERT_NE(nullptr, box);
    const HWND hwnd = box->GetHWND();
    app_test::ClickControl(box, L"btn_yes");
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([hwnd] { return !::IsWindow(hwnd); }, kLongWaitRounds));
  }

  std::unique_ptr<app_test::RecordingHttpRelay> relay_;
  app_test::KeepAliveBackend backend_;
  std::unique_ptr<app_test::ClientCopy> copy_;
  std::vector<std::unique_ptr<RemoteClient>> students_;
  HWND shared_notes_ = nullptr;
  std::wstring pdf_path_;
};

TEST_F(ClassroomServiceTest, AClassFromSignInToTheLessonReport) {
  Step(1);
  // 1. The teacher signs in first, as a class begins: the classroom opens
  //    at once, titled with the room number, the lobby hides, the teacher
  //    finds no audio/video room yet and waits for it, and opens the board,
  //    all without a question.
  copy_.reset(new app_test::ClientCopy(relay_->base_address()));
  ASSERT_NO_FATAL_FAILURE(SignInHere(L"hroom_t", L"hroom"));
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
  EXPECT_TRUE(LogHas(kTeacher, "vchat waits for the room"));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return teacher->board_joined(); }, kLongWaitRounds));
  EXPECT_TRUE(LobbyTips().empty());

  Step(2);
  // 2. The English student comes next, in a program of its own: its lobby
  //    makes the room, its classroom joins audio/video and the board
  //    without a question, and the teacher joins the room as the student
  //    enters. The Chinese student, the room's manager, comes
  //    last. Every list holds the whole class with the creator first and
  //    the manager next.
  RemoteClient* student2 = LaunchStudent(kStudent2, true);
  ASSERT_NE(nullptr, student2);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return ClassroomTitleOf(student2) == L"Room: 30801"; }));
  EXPECT_TRUE(LogHas(kStudent2, "join board res :200"));
  EXPECT_TRUE(LogHas(kStudent2, "connect vchat res :200"));
  EXPECT_TRUE(LogHas(kTeacher, "connect vchat res :200"));
  EXPECT_FALSE(student2->HasWindow(kTipWindow));
  RemoteClient* student1 = LaunchStudent(kStudent1, false);
  ASSERT_NE(nullptr, student1);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return ClassroomTitleOf(student1) == L"房间号：30801"; }));
  EXPECT_TRUE(WaitUntil([&] { return ChatText(teacher).find(L"欢迎hroom同学1进入房间") != std::wstring::npos; }));
  // The English student reads the same notices in English.
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const std::wstring chat = student2->Text(kClassroomWindow, L"intercommunicate_list");
    return chat.find(L"Welcome you") != std::wstring::npos &&
           chat.find(L"Welcome hroom同学1") != std::wstring::npos;
  }));
  EXPECT_TRUE(WaitUntil([&] { return MembersListed(teacher, {kTeacher, kStudent1, kStudent2}); }));
  const std::vector<std::wstring> class_order = {L"hroom_t", L"hroom_s1", L"hroom_s2"};
  EXPECT_TRUE(WaitUntil([&] { return MemberRows(teacher) == class_order; }));
  for (RemoteClient* student : {student1, student2}) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return student->Children(kClassroomWindow, L"online_members_list") == class_order; }));
  }
  // Each student's own list holds the whole class as well.
  for (const char* student : {kStudent1, kStudent2})
    EXPECT_TRUE(LogHas(student, "members listed: hroom_s1,hroom_s2,hroom_t")) << student;
  // Screenshots of the live class: the teacher, a Chinese and an English student.
  ::Sleep(500);
  app_test::FlushUiThread();
  const struct {
    Pixels pixels;
    const wchar_t* name;
  } shots[] = {{CaptureOwn(teacher, nullptr), L"class_teacher_zh.png"},
               {student1->Capture(kClassroomWindow, L""), L"class_student_zh.png"},
               {student2->Capture(kClassroomWindow, L""), L"class_student_en.png"}};
  for (const auto& shot : shots) {
    ASSERT_GT(shot.pixels.width, 200) << shot.name;
    app_test::SavePng(shot.pixels, app_test::ProgramFolder() + shot.name);
    // The dark top bar under the room number.
    EXPECT_EQ(0x1F2A44u, shot.pixels.At(shot.pixels.width / 2, 30)) << shot.name;
  }

  Step(3);
  // 3. Chat both ways: a student's typed text reaches the teacher and the
  //    other student under its nick, and the teacher's reaches both.
  ASSERT_TRUE(student1->Type(kClassroomWindow, L"input_edit", L"老师好 hello"));
  ASSERT_TRUE(student1->Click(kClassroomWindow, L"send"));
  EXPECT_TRUE(WaitUntil([&] {
    return ChatText(teacher).find(L"hroom同学1\r老师好 hello") != std::wstring::npos;
  }));
  // A real click on the nick in the teacher's chat opens the member menu.
  app_test::RunOnUiThread([&] {
    auto* chat = dynamic_cast<ui::RichEdit*>(teacher->FindControl(L"intercommunicate_list"));
    ASSERT_NE(nullptr, chat);
    const size_t at = chat->GetText().rfind(L"hroom同学1\r老师好 hello");
    ASSERT_NE(std::wstring::npos, at);
    const POINT nick = chat->PosFromChar(static_cast<long>(at + 2));
    const LPARAM point = MAKELPARAM(nick.x + 2, nick.y + 4);
    HWND hwnd = teacher->GetHWND();
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
    EXPECT_EQ(kStudent1, teacher->menu_account());
  });
  EXPECT_NE(nullptr, WaitForLaidOut(L"MenuWnd", L"kick", nullptr)) << "the member menu of a clicked nick";
  app_test::RunOnUiThread([] {
    for (HWND menu : app_test::FindUiThreadWindows(L"MenuWnd"))
      ::DestroyWindow(menu);
  });
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return student2->Text(kClassroomWindow, L"intercommunicate_list").find(L"hroom同学1\r老师好 hello") !=
           std::wstring::npos;
  }));
  EXPECT_EQ(L"", student1->Text(kClassroomWindow, L"input_edit"));
  app_test::TypeInto(teacher, L"input_edit", L"同学们好");
  app_test::ClickControl(teacher, L"send");
  for (RemoteClient* student : {student1, student2}) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return student->Text(kClassroomWindow, L"intercommunicate_list").find(L"hroom老师\r同学们好") !=
             std::wstring::npos;
    }));
  }

  Step(4);
  // 4. The Chinese student asks to speak: the teacher's row offers the
  //    grant; granted, the student switches camera and microphone on and
  //    its camera shows in picture 1 on the teacher's and the other
  //    student's client, beside the teacher's camera in picture 0.
  const Pixels blank_teacher_picture = CaptureOwn(teacher, L"video_screen_1");
  const Pixels blank_student_picture = student2->Capture(kClassroomWindow, L"video_screen_1");
  ASSERT_GT(blank_teacher_picture.width, 64);
  ASSERT_GT(blank_student_picture.width, 64);
  ASSERT_TRUE(student1->Click(kClassroomWindow, L"speek_request"));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return student1->Visible(kClassroomWindow, L"speek_requestcancel"); }));
  app_test::ClickControl(teacher, L"option_online_members");
  ASSERT_TRUE(WaitUntil([&] { return RowShows(teacher, kStudent1, L"btn_av_n"); }));
  ClickOn(teacher, RowControl(teacher, kStudent1, L"btn_av_n"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student1->HasWindow(kSpeakModeWindow); }));
  ASSERT_TRUE(student1->Click(kSpeakModeWindow, L"btn_ok"));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return student1->Visible(kClassroomWindow, L"speek_stopspeek"); }));
  // The board was chosen too: the speaker's board tools show.
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return student1->Visible(kClassroomWindow, L"toolbar"); }));
  EXPECT_TRUE(WaitUntil([&] { return RowShows(teacher, kStudent1, L"btn_av_y"); }));
  EXPECT_TRUE(WaitForFrameOf([&] { return CaptureOwn(teacher, L"video_screen_1"); }, kStudent1,
                             L"failed_teacher_picture_1.png"))
      << "the speaker's camera on the teacher's picture 1";
  EXPECT_TRUE(WaitForFrameOf([&] { return student2->Capture(kClassroomWindow, L"video_screen_1"); },
                             kStudent1, L"failed_student_picture_1.png"))
      << "the speaker's camera on the other student's picture 1";
  EXPECT_TRUE(WaitForFrameOf([&] { return student1->Capture(kClassroomWindow, L"video_screen_1"); },
                             kStudent1, L"failed_speaker_picture_1.png"))
      << "the speaker's own camera on its picture 1";
  EXPECT_TRUE(WaitForFrameOf([&] { return CaptureOwn(teacher, L"video_screen_0"); }, kTeacher,
                             L"failed_teacher_picture_0.png"))
      << "the teacher's own camera on its picture 0";
  for (RemoteClient* student : {student1, student2}) {
    EXPECT_TRUE(WaitForFrameOf([&] { return student->Capture(kClassroomWindow, L"video_screen_0"); },
                               kTeacher, L"failed_student_picture_0.png"))
        << "the teacher's camera on a student's picture 0";
  }
  app_test::SavePng(student2->Capture(kClassroomWindow, L""),
                    app_test::ProgramFolder() + L"class_speaker_en.png");

  Step(5);
  // 5. The teacher stops the speaker: confirmed, the student is told and
  //    its picture goes blank everywhere.
  ClickOn(teacher, RowControl(teacher, kStudent1, L"btn_av_y"));
  ASSERT_NO_FATAL_FAILURE(ConfirmOver(teacher));
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return student1->Text(kTipWindow, L"content") == L"你已被老师取消发言"; }));
  student1->Close(kTipWindow);
  EXPECT_TRUE(RemoteClient::WaitUntil(
      [&] { return student1->Visible(kClassroomWindow, L"speek_request"); }));
  // Its board tools go, and the tip says it cannot draw.
  EXPECT_FALSE(student1->Visible(kClassroomWindow, L"toolbar"));
  EXPECT_TRUE(student1->Visible(kClassroomWindow, L"mode_text_tip"));
  EXPECT_TRUE(WaitUntil([&] {
    return CaptureOwn(teacher, L"video_screen_1").rgb == blank_teacher_picture.rgb;
  })) << "the teacher's picture 1 blank again";
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return student2->Capture(kClassroomWindow, L"video_screen_1").rgb == blank_student_picture.rgb;
  })) << "the other student's picture 1 blank again";
  EXPECT_FALSE(RowShows(teacher, kStudent1, L"btn_av_y"));

  Step(6);
  // 6. The teacher shares a window of its desktop, chosen in the source
  //    picker: the students switch to the video page and show the shared
  //    frames in their main picture; back to the board restores the board
  //    page and its mode text.
  shared_notes_ = OpenSharedNotes();
  ASSERT_NE(nullptr, shared_notes_);
  app_test::RunOnUiThread([&] { ::SetForegroundWindow(teacher->GetHWND()); });
  ASSERT_NE(nullptr, WaitForLaidOut(ChatroomForm::kClassName, L"option_show_screen", nullptr));
  app_test::ClickControl(teacher, L"option_show_screen");
  const struct {
    RemoteClient* client;
    const wchar_t* shared;
    const wchar_t* board;
  } modes[] = {{student1, L"屏幕共享模式", L"白板模式"}, {student2, L"Screen shared", L"Whiteboard"}};
  for (const auto& mode : modes) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return mode.client->Text(kClassroomWindow, L"mode_text") == mode.shared; }));
    EXPECT_TRUE(mode.client->Visible(kClassroomWindow, L"video_show"));
    EXPECT_FALSE(mode.client->Visible(kClassroomWindow, L"board_box"));
  }
  // No source yet: the video page offers the picker in its middle.
  ASSERT_NE(nullptr, WaitForLaidOut(ChatroomForm::kClassName, L"screen_select_center", nullptr));
  app_test::ClickControl(teacher, L"screen_select_center");
  ui::Window* picker = WaitForLaidOut(L"WindowSelectForm", L"select", nullptr);
  ASSERT_NE(nullptr, picker);
  ui::Control* notes_row = nullptr;
  app_test::RunOnUiThread([&] {
    auto* list = dynamic_cast<ui::ListBox*>(picker->FindControl(L"wnd_list"));
    const std::wstring id =
        std::to_wstring(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shared_notes_)));
    for (int i = 0; list && i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->GetDataID() == id)
        notes_row = list->GetItemAt(i);
    }
  });
  ASSERT_NE(nullptr, notes_row) << "the shared window is not offered";
  ClickOn(picker, notes_row);
  app_test::ClickControl(picker, L"select");
  for (RemoteClient* student : {student1, student2}) {
    EXPECT_TRUE(WaitForFrameOf(
        [&] { return student->Capture(kClassroomWindow, L"video_screen_main"); }, kSharedScreenName,
        L"failed_shared_screen.png"))
        << "the shared window on a student's main picture";
  }
  // The teacher's own main picture shows what is shared, not its camera.
  EXPECT_TRUE(WaitForFrameOf([&] { return CaptureOwn(teacher, L"video_screen_main"); },
                             kSharedScreenName, L"failed_teacher_shared_screen.png"))
      << "the shared window on the teacher's main picture";
  app_test::SavePng(student1->Capture(kClassroomWindow, L""),
                    app_test::ProgramFolder() + L"class_shared_zh.png");
  app_test::ClickControl(teacher, L"option_show_board");
  for (const auto& mode : modes) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return mode.client->Text(kClassroomWindow, L"mode_text") == mode.board; }));
    EXPECT_TRUE(mode.client->Visible(kClassroomWindow, L"board_box"));
  }
  app_test::RunOnUiThread([&] {
    ::DestroyWindow(shared_notes_);
    shared_notes_ = nullptr;
  });

  Step(7);
  // 7. The teacher draws a stroke across the board: it appears on both
  //    students' boards.
  for (const char* student : {kStudent1, kStudent2})
    EXPECT_TRUE(LogHas(student, "recv board sync hroom_t")) << student;
  int ink_before[2] = {0, 0};
  for (int i = 0; i < 2; ++i)
    ink_before[i] = CountPixels(modes[i].client->Capture(kClassroomWindow, L"board_box"), &IsInk);
  ui::Control* own_board = nullptr;
  app_test::RunOnUiThread([&] { own_board = teacher->FindControl(L"my_board"); });
  ASSERT_NE(nullptr, own_board);
  StrokeAcross(teacher, own_board, 0.2, 0.8, 0.5);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(RemoteClient::WaitUntil([&] {
      return CountPixels(modes[i].client->Capture(kClassroomWindow, L"board_box"), &IsInk) >
             ink_before[i] + 100;
    })) << "the stroke on student " << i + 1;
  }

  Step(8);
  // 8. The teacher uploads a PDF of three pages and uses it: page 1 shows
  //    on every client with its page numbers, and the next page follows.
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  pdf_path_ = std::wstring(temp) + std::to_wstring(::GetCurrentProcessId()) + L"-hroom.pdf";
  ASSERT_TRUE(app_test::WriteTextFile(pdf_path_, localcloud_test::MakeTestPdf(3)));
  ASSERT_NE(nullptr, WaitForLaidOut(ChatroomForm::kClassName, L"file_info", nullptr));
  app_test::ClickControl(teacher, L"file_info");
  DocForm* docs = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        docs = dynamic_cast<DocForm*>(
            vel_comp::WindowsManager::GetInstance()->GetWindow(DocForm::kClassName, DocForm::kClassName));
        return docs != nullptr;
      },
      kLongWaitRounds));
  // The teacher clicks upload, types the PDF's path into the file dialog
  // and presses Enter: the file's row comes.
  DocItem* doc_row = UploadThroughFileDialog(docs, pdf_path_);
  ASSERT_NE(nullptr, doc_row);
  // The row's download controls: its tab item, or -1 while it shows no
  // download controls.
  auto download_tab = [&] {
    int item = -1;
    app_test::RunOnUiThread([&] {
      auto* main = dynamic_cast<ui::TabBox*>(docs->FindSubControl(doc_row, L"tab_switch"));
      auto* controls =
          dynamic_cast<ui::TabBox*>(docs->FindSubControl(doc_row, L"tab_download_controls"));
      if (main && controls && main->GetCurSel() == 0)
        item = controls->GetCurSel();
    });
    return item;
  };
  auto row_button = [&](const wchar_t* name) {
    ui::Control* button = nullptr;
    app_test::RunOnUiThread([&] { button = docs->FindSubControl(doc_row, name); });
    return button;
  };
  ASSERT_TRUE(WaitUntil([&] { return download_tab() == DocItem::kDownloadButton; }));
  ClickOn(docs, row_button(L"btn_download"));
  // A page that did not come offers the download again; the teacher takes it.
  int tab = -1;
  ASSERT_TRUE(WaitUntil([&] {
    tab = download_tab();
    if (tab == DocItem::kDownloadRetry)
      ClickOn(docs, row_button(L"btn_download_retry"));
    return tab == DocItem::kDownloadUse;
  })) << "download controls at item " << tab;
  ClickOn(docs, row_button(L"btn_download_use"));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return teacher->current_page() == 1; }, kLongWaitRounds));
  app_test::RunOnUiThread([&] {
    auto* label = dynamic_cast<ui::Label*>(teacher->FindControl(L"file_page_label"));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(L"1/3页", label->GetText());
  });
  const struct {
    const wchar_t* chinese;
    const wchar_t* english;
    double red_share;
  } pages[] = {{L"白板模式（1/3页）", L"Whiteboard(1/3)", 60.0 / 400},
               {L"白板模式（2/3页）", L"Whiteboard(2/3)", 120.0 / 400}};
  for (const auto& page : pages) {
    if (&page != &pages[0]) {
      ASSERT_NE(nullptr, WaitForLaidOut(ChatroomForm::kClassName, L"page_right", nullptr));
      app_test::ClickControl(teacher, L"page_right");
    }
    for (int i = 0; i < 2; ++i) {
      const wchar_t* expected = i == 0 ? page.chinese : page.english;
      EXPECT_TRUE(RemoteClient::WaitUntil(
          [&] { return modes[i].client->Text(kClassroomWindow, L"mode_text") == expected; }))
          << vbase::UTF16ToUTF8(expected);
      double share = 0;
      EXPECT_TRUE(RemoteClient::WaitUntil([&] {
        if (!modes[i].client->Visible(kClassroomWindow, L"doc_image"))
          return false;
        share = RedColumnShare(modes[i].client->Capture(kClassroomWindow, L"doc_image"));
        return std::abs(share - page.red_share) < 0.04;
      })) << vbase::UTF16ToUTF8(expected) << ": red share " << share;
    }
  }
  app_test::SavePng(student2->Capture(kClassroomWindow, L""),
                    app_test::ProgramFolder() + L"class_document_en.png");

  Step(9);
  // 9. The teacher removes the English student with the member menu of its
  //    row: the row goes on both remaining clients, that classroom closes
  //    with its tip, its lesson report is answered and the program ends.
  ASSERT_TRUE(app_test::PickFromMenu(
      [&] { MouseOn(teacher, RowControl(teacher, kStudent2, L"name"), WM_RBUTTONDOWN, WM_CONTEXTMENU); },
      L"kick", [&](ui::Window*) { EXPECT_EQ(kStudent2, teacher->menu_account()); }));
  EXPECT_TRUE(WaitUntil([&] { return !MembersListed(teacher, {kStudent2}); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const std::vector<std::wstring> rows = student1->Children(kClassroomWindow, L"online_members_list");
    return !rows.empty() && std::find(rows.begin(), rows.end(), L"hroom_s2") == rows.end();
  }));
  EXPECT_NE(std::wstring::npos,
            student1->Text(kClassroomWindow, L"intercommunicate_list").find(L"hroom同学2被管理员移出房间"));
  EXPECT_TRUE(LogHas(kStudent2, "classroom 30801 closes: 你已被老师请出教学"));
  // Once the tip is read, the program ends (its lesson report is answered).
  EXPECT_TRUE(DismissTipOf(student2));
  EXPECT_TRUE(student2->WaitForExit(40000));

  Step(10);
  // 10. The failures on the road in show their tips over the lobby; the
  //     class goes on. (Last of the class's steps: each failed classroom
  //     releases the classroom's devices and audio/video room as it closes.)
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
  HHOOK close_counter = nullptr;
  app_test::RunOnUiThread([&] {
    g_counted_window = Lobby()->GetHWND();
    g_close_requests = 0;
    close_counter = ::SetWindowsHookExW(WH_GETMESSAGE, CountCloseRequests, nullptr, ::GetCurrentThreadId());
  });
  ASSERT_NE(nullptr, close_counter);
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
  // The lobby's refused closes (after its fade, once per answer) have all come.
  WaitUntil([] { return g_close_requests >= 4; });
  app_test::RunOnUiThread([&] { ::UnhookWindowsHookEx(close_counter); });
  CloseLobbyTips();
  app_test::RunOnUiThread([&] { EXPECT_EQ(teacher, Classroom(kRoomId)); });

  Step(11);
  // 11. The first student's account signs in a second time, from a phone,
  //     and enters the room there: the stay on the desktop ends with the
  //     multi-spot tip.
  {
    const std::string multispot_line = "classroom 30801 closes: 你的账号已在其他地方登录";
    Json::Value login_reply = localcloud::testing::LessonLogin(kStudent1, "velmora01", kLesson);
    ASSERT_TRUE(login_reply["RST"].asBool());
    auto client_link = localcloud::LinkClient::Create([](const Json::Value&) {}, [] {});
    ASSERT_TRUE(client_link->Connect(Service().link, 5000));
    Json::Value sign_in(Json::objectValue);
    sign_in["op"] = "login";
    sign_in["app_key"] = Service().app_key;
    sign_in["accid"] = kStudent1;
    sign_in["token"] = login_reply["TOKEN"].asString();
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
    EXPECT_TRUE(LogHas(kStudent1, multispot_line));
    room_link->Close();
    client_link->Close();
  }
  EXPECT_TRUE(DismissTipOf(student1));
  EXPECT_TRUE(student1->WaitForExit(40000));
  // The student comes back on the desktop.
  RemoteClient* student1_again = LaunchStudent(kStudent1, false);
  ASSERT_NE(nullptr, student1_again);
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return ClassroomTitleOf(student1_again) == L"房间号：30801"; }));

  Step(12);
  // 12. The teacher ends the class: the lesson report goes out with its
  //     headers and body, the student sees the end of the class, and every
  //     program ends.
  //     The close button asks first: "No" keeps the class going, "Yes"
  //     ends it.
  const size_t exchanges_before = relay_->exchanges().size();
  ASSERT_NE(nullptr, WaitForLaidOut(ChatroomForm::kClassName, L"close_btn", nullptr));
  app_test::ClickControl(teacher, L"close_btn");
  ui::Window* confirm = WaitForLaidOut(MsgBox::kClassName, L"btn_no", teacher->GetHWND());
  ASSERT_NE(nullptr, confirm);
  const HWND confirm_hwnd = confirm->GetHWND();
  app_test::ClickControl(confirm, L"btn_no");
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !::IsWindow(confirm_hwnd); }, kLongWaitRounds));
  ::Sleep(500);
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(teacher, Classroom(kRoomId));
    EXPECT_FALSE(teacher->closing());
  });
  EXPECT_TRUE(student1_again->HasWindow(kClassroomWindow));
  app_test::ClickControl(teacher, L"close_btn");
  ASSERT_NO_FATAL_FAILURE(ConfirmOver(teacher));
  EXPECT_TRUE(LogHas(kStudent1, "classroom 30801 closes: 老师已经结束了教学"));
  EXPECT_TRUE(DismissTipOf(student1_again));
  EXPECT_TRUE(student1_again->WaitForExit(40000));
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
  // Every student program is gone.
  for (const auto& student : students_)
    EXPECT_FALSE(student->Running());
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([this] { return Classroom(kRoomId) == nullptr; },
                                            kLongWaitRounds));
}

// A student who comes before the teacher, and whose link drops in the
// middle of the class: the student's classroom waits for the teacher's
// board without a question and joins it when the teacher arrives; the
// student's link is cut at the service while the teacher draws, and once
// it is back the student's pictures and board return without a click, the
// board caught up with the stroke drawn meanwhile.
TEST_F(ClassroomServiceTest, AStudentBeforeTheTeacherAndAfterALinkDrop) {
  const RemoteWindow kRelinkClassroom{ChatroomForm::kClassName, L"30804"};
  Step(1);
  // 1. The student enters first: no board yet, and no question about it.
  copy_.reset(new app_test::ClientCopy(relay_->base_address()));
  students_.emplace_back(new RemoteClient());
  RemoteClient* student = students_.back().get();
  ASSERT_TRUE(student->LaunchLesson(copy_.get(), kRelinkStudent, "velmora01", "hrelink", false));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return ClassroomTitleOf(student) == L"房间号：30804"; }));
  EXPECT_TRUE(LogHas(kRelinkStudent, "join board res :404"));

  Step(2);
  // 2. The teacher comes: the student joins the board and sees the
  //    teacher's camera, and never saw a question.
  ASSERT_NO_FATAL_FAILURE(SignInHere(L"hrelink_t", L"hrelink"));
  ChatroomForm* teacher = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        teacher = Classroom(30804);
        return teacher && teacher->entered() && teacher->board_joined();
      },
      kLongWaitRounds));
  EXPECT_TRUE(LogHas(kRelinkStudent, "join board res :200"));
  EXPECT_TRUE(LogHas(kRelinkStudent, "recv board sync hrelink_t"));
  EXPECT_TRUE(WaitForFrameOf([&] { return student->Capture(kRelinkClassroom, L"video_screen_0"); },
                             kRelinkTeacher, L"failed_relink_before.png"));
  EXPECT_FALSE(student->HasWindow(kTipWindow));

  Step(3);
  // 3. The student's link is cut: no newer frame of the teacher reaches it,
  //    and the stroke the teacher draws meanwhile does not either.
  const uint32_t teacher_id = localcloud::vchat_pattern::SenderId(kRelinkTeacher);
  auto teacher_frame = [&] {
    uint32_t sender = 0, counter = 0;
    const bool decoded = DecodeStrip(student->Capture(kRelinkClassroom, L"video_screen_0"), &sender, &counter);
    return decoded && sender == teacher_id ? counter : 0u;
  };
  const int ink_before = CountPixels(student->Capture(kRelinkClassroom, L"board_box"), &IsInk);
  ASSERT_TRUE(localcloud::testing::CutLink(kRelinkStudent, true));
  ::Sleep(1000);
  const uint32_t frame_at_cut = teacher_frame();
  ui::Control* own_board = nullptr;
  app_test::RunOnUiThread([&] { own_board = teacher->FindControl(L"my_board"); });
  ASSERT_NE(nullptr, own_board);
  StrokeAcross(teacher, own_board, 0.2, 0.8, 0.4);
  ::Sleep(2000);
  EXPECT_LE(teacher_frame(), frame_at_cut) << "a frame came over a cut link";
  EXPECT_LT(CountPixels(student->Capture(kRelinkClassroom, L"board_box"), &IsInk), ink_before + 100);

  Step(4);
  // 4. The link comes back: the student rejoins audio/video and the board
  //    by itself, sees the teacher's camera move on again and catches up on
  //    the stroke.
  ASSERT_TRUE(localcloud::testing::CutLink(kRelinkStudent, false));
  EXPECT_TRUE(LogHas(kRelinkStudent, "link back: rejoin vchat and board"));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] { return teacher_frame() > frame_at_cut + 5; }))
      << "the teacher's camera back on the student's picture 0";
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    return CountPixels(student->Capture(kRelinkClassroom, L"board_box"), &IsInk) > ink_before + 100;
  })) << "the stroke drawn while the link was cut";
  EXPECT_FALSE(student->HasWindow(kTipWindow));
}

}  // namespace
}  // namespace vel_chatroom
