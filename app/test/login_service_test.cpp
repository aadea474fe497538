// The login window against the local service of the test fixture: the
// lesson login as the service receives it, the SDK sign-in with the
// reply's values, the lobby that follows, and the failures a user meets.
#include "app/test/login_test_support.h"

#include <gtest/gtest.h>

#include "app/login/login_form.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "app/login/login_flow.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "localcloud/libs/test/standin_harness.h"
#include "ui/control/label.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {
namespace {

using localcloud::testing::Service;

const int kLongWaitRounds = 3000;  // 30 s: a slow machine signs in slowly

class LoginServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    relay_.reset(new RecordingHttpRelay(Service().http_host, Service().http_port));
    UseProgramSkins(false);
    RunOnUiThread([this] { SetLoginFlowBackendForTesting(&backend_); });
  }

  void TearDown() override {
    RunOnUiThread([] {
      for (vel_comp::WindowEx* window : vel_comp::WindowsManager::GetInstance()->GetAllWindows())
        ::DestroyWindow(window->GetHWND());
      SetLoginFlowBackendForTesting(nullptr);
    });
    // The relay stops before the backend goes.
    relay_.reset();
  }

  void StartSdk(const std::string& link = std::string()) {
    ASSERT_TRUE(StartSdkAgainstService(relay_->base_address(), link));
  }

  void OpenForm() {
    form_ = OpenLoginForm();
    ASSERT_NE(nullptr, form_);
    hwnd_ = form_->GetHWND();
  }

  void Fill(const std::wstring& account, const std::wstring& password,
            const std::wstring& lesson) {
    TypeInto(form_, L"username", account);
    TypeInto(form_, L"password", password);
    TypeInto(form_, L"roomid", lesson);
  }

  vel_comp::WindowEx* Lobby() {
    return vel_comp::WindowsManager::GetInstance()->GetWindow(
        vel_chatroom::MeetingFrontpage::kClassName, vel_chatroom::MeetingFrontpage::kClassName);
  }

  bool WaitForLobby() {
    return WaitOnUiThreadUntil([this] { return Lobby() != nullptr; }, kLongWaitRounds);
  }

  std::wstring TipText() {
    std::wstring text;
    RunOnUiThread([&] {
      if (!::IsWindow(hwnd_))
        return;
      auto* tip = dynamic_cast<ui::Label*>(form_->FindControl(L"login_error_tip"));
      if (tip && tip->IsVisible())
        text = tip->GetText();
    });
    return text;
  }

  bool WaitForTip(const std::wstring& expected) {
    return WaitOnUiThreadUntil([&] {
      auto* tip = dynamic_cast<ui::Label*>(form_->FindControl(L"login_error_tip"));
      return tip && tip->IsVisible() && tip->GetText() == expected;
    }, kLongWaitRounds);
  }

  std::wstring LobbyLabel(const wchar_t* name) {
    std::wstring text;
    RunOnUiThread([&] {
      if (auto* label = dynamic_cast<ui::Label*>(Lobby()->FindControl(name)))
        text = label->GetText();
    });
    return text;
  }

  std::unique_ptr<RecordingHttpRelay> relay_;
  KeepAliveBackend backend_;
  LoginForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(LoginServiceTest, NewcomerSignsInAndTheLobbyOpens) {
  StartSdk();
  OpenForm();
  Fill(L"  LoginWin_S ", L" velmora01 ", L"loginwin");
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForLobby());

  // The service received exactly one lesson login, as the client sent it.
  const auto exchanges = relay_->exchanges();
  ASSERT_EQ(1u, exchanges.size());
  const RecordingHttpRelay::Exchange& request = exchanges[0];
  EXPECT_EQ(
      "POST /b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1 HTTP/1.1",
      request.request_line);
  const auto content_type = std::find(request.headers.begin(), request.headers.end(),
                                      "Content-Type: application/json; charset=utf-8");
  const auto app_key =
      std::find(request.headers.begin(), request.headers.end(), "appKey: " + Service().app_key);
  ASSERT_NE(request.headers.end(), content_type);
  ASSERT_NE(request.headers.end(), app_key);
  EXPECT_LT(content_type, app_key);
  EXPECT_EQ(
      "{\"class_lesson_id\":\"loginwin\",\"creator\":\"\",\"password\":\"velmora01\","
      "\"username\":\"loginwin_s\"}",
      request.body);

  // The SDK signed in with the reply's account, token and room.
  Json::Value reply;
  ASSERT_TRUE(Json::Reader().parse(request.reply_body, reply));
  ASSERT_TRUE(reply["RST"].asBool());
  RunOnUiThread([&] {
    LoginSession* session = LoginSession::GetInstance();
    EXPECT_EQ(kLoginStatusSuccess, session->GetLoginStatus());
    EXPECT_EQ(reply["ACCID"].asString(), session->GetAccount());
    EXPECT_EQ(reply["TOKEN"].asString(), session->GetToken());
    EXPECT_EQ(reply["ROOMID"].asString(), session->GetRoomId());
    EXPECT_EQ("STUDENT", session->GetRole());
    EXPECT_EQ("loginwin", session->GetClassLessonId());
    // The account's data folder is the SDK's, with its image and audio
    // folders made by the login.
    const std::wstring data_dir = GetCurrentUserDataDirWrapper();
    EXPECT_EQ(GetUserAppDataDir("loginwin_s"), data_dir);
    EXPECT_EQ(GetCurrentUserDataDir(), data_dir);
    ASSERT_FALSE(data_dir.empty());
    EXPECT_EQ(L'\\', data_dir.back());
    EXPECT_EQ(data_dir + L"image\\", GetCurrentUserImagePath());
    EXPECT_EQ(data_dir + L"audio\\", GetCurrentUserAudioPath());
    for (const std::wstring& folder : {GetCurrentUserImagePath(), GetCurrentUserAudioPath()}) {
      const DWORD attributes = ::GetFileAttributesW(folder.c_str());
      EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
          << folder.c_str();
    }
    // The login window is gone and the lobby took over.
    EXPECT_FALSE(::IsWindow(hwnd_));
  });
  EXPECT_EQ(1, backend_.logins.load());
  // The lobby greets the user by name once the name card has come.
  EXPECT_TRUE(WaitOnUiThreadUntil([this] {
    auto* label = dynamic_cast<ui::Label*>(Lobby()->FindControl(L"name"));
    return label && label->GetText() == L"loginwin同学";
  }, kLongWaitRounds));
  std::wstring room;
  RunOnUiThread([&] {
    if (auto* edit = dynamic_cast<ui::RichEdit*>(Lobby()->FindControl(L"edit_room_id")))
      room = edit->GetText();
  });
  EXPECT_EQ(L"30501", room);
}

TEST_F(LoginServiceTest, ClicksWhileALoginIsUnderWayStartNothing) {
  StartSdk();
  OpenForm();
  Fill(L"loginwin_t", L"velmora01", L"loginwin");
  // Three clicks before any reply can be handled.
  RunOnUiThread([this] {
    for (int i = 0; i < 3; ++i)
      form_->CheckAndLogin();
  });
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForLobby());
  EXPECT_EQ(1u, relay_->exchanges().size());
  EXPECT_EQ(1, backend_.logins.load());
  RunOnUiThread([] { EXPECT_EQ("TEACHER", LoginSession::GetInstance()->GetRole()); });
}

TEST_F(LoginServiceTest, AWrongPasswordShowsTheServiceTextAndTheWindowStaysUsable) {
  StartSdk();
  OpenForm();
  Fill(L"loginbad_s", L"wrong-password", L"loginbad");
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForTip(L"账号或密码错误"));
  EXPECT_EQ(0, backend_.logins.load());
  EXPECT_EQ(1u, relay_->exchanges().size());

  // The user corrects the password and gets in.
  RunOnUiThread([this] {
    auto* password = form_->FindControl(L"password");
    dynamic_cast<ui::RichEdit*>(password)->SetText(L"");
  });
  TypeInto(form_, L"password", L"velmora01");
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForLobby());
  EXPECT_EQ(2u, relay_->exchanges().size());
}

// A lesson service that says yes but hands out no account or token: the SDK
// login cannot start, which the window shows, and the next try gets in.
TEST_F(LoginServiceTest, ASignInThatCannotStartIsAnErrorAndTheWindowStaysUsable) {
  StartSdk();
  OpenForm();
  Fill(L"loginstuck_s", L"velmora01", L"loginstuck");
  relay_->AnswerWith("{\"RST\":true,\"ROOMID\":\"30511\",\"ACCID\":\"\",\"TOKEN\":\"\",\"ROLE\":\"student\"}");
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForTip(L"登录未能开始，请重新登录"));
  RunOnUiThread([this] {
    EXPECT_FALSE(form_->IsLoginUnderWay());
    EXPECT_EQ(kLoginStatusNone, LoginSession::GetInstance()->GetLoginStatus());
  });

  relay_->AnswerWith(std::string());
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForLobby());
  EXPECT_EQ(2u, relay_->exchanges().size());
}

TEST_F(LoginServiceTest, AWrongTokenFromTheSwitchesShowsTheWrongPasswordText) {
  StartSdk();
  RunOnUiThread([] {
    SetCommandLineValue(kSwitchAccid, L"loginbad_s");
    SetCommandLineValue(kSwitchToken, L"not-a-token");
    SetCommandLineValue(kSwitchRoomId, L"30503");
    SetCommandLineValue(kSwitchRole, L"student");
  });
  OpenForm();
  ASSERT_TRUE(WaitForTip(L"用户名或密码错误，请重新输入"));
  EXPECT_TRUE(relay_->exchanges().empty());
  RunOnUiThread([this] {
    EXPECT_EQ("STUDENT", LoginSession::GetInstance()->GetRole());
    EXPECT_FALSE(form_->FindControl(L"usericon")->IsEnabled());
    EXPECT_FALSE(form_->FindControl(L"passwordicon")->IsEnabled());
  });
}

TEST_F(LoginServiceTest, AnUnreachableLinkShowsTheNetworkText) {
  StartSdk("127.0.0.1:1");
  OpenForm();
  Fill(L"loginbad_t", L"velmora01", L"loginbad");
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForTip(L"网络出现问题，请确认网络连接"));
  EXPECT_EQ(1u, relay_->exchanges().size());
  // A second try is possible: the window is idle again, and the second
  // request names the account of the failed SDK login as creator.
  RunOnUiThread([this] { EXPECT_FALSE(form_->IsLoginUnderWay()); });
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitOnUiThreadUntil([this] { return relay_->exchanges().size() == 2; },
                                  kLongWaitRounds));
  EXPECT_NE(std::string::npos, relay_->exchanges()[1].body.find("\"creator\":\"loginbad_t\""));
}

TEST_F(LoginServiceTest, ASecondSignInOfTheAccountKicksTheFirstWhichTellsWhyAfterRelaunch) {
  StartSdk();
  OpenForm();
  Fill(L"loginkick_s", L"velmora01", L"loginkick");
  ClickControl(form_, L"btn_login");
  ASSERT_TRUE(WaitForLobby());

  localcloud::testing::Standin other_device("loginkick_other");
  ASSERT_TRUE(other_device.Init(Service().link));
  ASSERT_EQ(200, other_device.SignIn("loginkick_s", "loginkick"));

  // Kicked: the run ends and asks for a relaunch with the reason.
  ASSERT_TRUE(WaitOnUiThreadUntil([this] { return backend_.quits.load() > 0; }, kLongWaitRounds));
  RunOnUiThread([] {
    EXPECT_EQ(L"true", GetCommandLineValue(kSwitchRestart));
    EXPECT_EQ(L"loginkick_s", GetCommandLineValue(kSwitchAccount));
    EXPECT_EQ(L"2", GetCommandLineValue(kSwitchExitWhy));
    EXPECT_EQ(L" /Account loginkick_s  /ExitWhy 2 ", BuildRestartParameters());
  });

  // The relaunched program starts with only those two switches.
  RunOnUiThread([this] {
    ClearCommandLineValues();
    SetCommandLineValue(kSwitchAccount, L"loginkick_s");
    SetCommandLineValue(kSwitchExitWhy, L"2");
    LoginSession::GetInstance()->SetLoginStatus(kLoginStatusNone);
    ::DestroyWindow(Lobby()->GetHWND());
  });
  OpenForm();
  EXPECT_EQ(L"你已被踢出", TipText());
  RunOnUiThread([this] {
    EXPECT_EQ(L"loginkick_s", dynamic_cast<ui::RichEdit*>(form_->FindControl(L"username"))->GetText());
    ::DestroyWindow(hwnd_);
  });
  OpenForm();
  EXPECT_EQ(L"", TipText());
}

}  // namespace
}  // namespace app_test
