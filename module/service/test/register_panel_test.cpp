// The login window's registration panel against the local service: the
// request as the application server receives it (through a recording relay)
// and the texts the window shows for each of the server's answers.
#include "app/test/login_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_form.h"
#include "app/server_conf.h"
#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/libs/test/standin_harness.h"
#include "ui/control/label.h"
#include "ui/richedit/rich_edit.h"

namespace service_test {
namespace {

using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;
using localcloud::testing::Service;

const int kLongWaitRounds = 3000;

class RegisterPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    relay_.reset(new app_test::RecordingHttpRelay(Service().http_host, Service().http_port));
    app_test::UseProgramSkins(false);
    ASSERT_TRUE(app_test::StartSdkAgainstService(relay_->base_address()));
    UseAppServer(relay_->base_address());
    form_ = app_test::OpenLoginForm();
    ASSERT_NE(nullptr, form_);
    // A skin that offers the registration panel shows these at start.
    RunOnUiThread([this] {
      for (const wchar_t* name : {L"nick_name_panel", L"btn_register", L"enter_login"})
        form_->FindControl(name)->SetVisible(true);
    });
  }

  void TearDown() override {
    RunOnUiThread([] {
      for (vel_comp::WindowEx* window : vel_comp::WindowsManager::GetInstance()->GetAllWindows())
        ::DestroyWindow(window->GetHWND());
    });
    SetServerConfPathForTesting(L"");
    relay_.reset();
  }

  // The settings file with the application server at |address|.
  void UseAppServer(const std::string& address) {
    const std::wstring path = settings_.path() + L"server_conf.txt";
    app_test::WriteTextFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config kAppKey=\"" + Service().app_key +
                                      "\" kAppServerAddress=\"" + address + "\" />\n");
    SetServerConfPathForTesting(path);
  }

  void Fill(const std::wstring& account, const std::wstring& password, const std::wstring& nickname) {
    // The account first: changing it empties the password box.
    RunOnUiThread([&] {
      static_cast<ui::RichEdit*>(form_->FindControl(L"username"))->SetText(account);
      static_cast<ui::RichEdit*>(form_->FindControl(L"nickname"))->SetText(nickname);
      static_cast<ui::RichEdit*>(form_->FindControl(L"password"))->SetText(password);
    });
  }

  // The register button's click. The program's skin hides the panel, and
  // shown by force it reaches below the window's lower edge, where no
  // pointer can click it.
  void Register() {
    RunOnUiThread([this] { form_->FindControl(L"btn_register")->Activate(); });
  }

  bool WaitForTip(const std::wstring& expected) {
    return WaitOnUiThreadUntil(
        [&] {
          auto* tip = dynamic_cast<ui::Label*>(form_->FindControl(L"login_error_tip"));
          return tip && tip->IsVisible() && tip->GetText() == expected;
        },
        kLongWaitRounds);
  }

  bool IsVisible(const wchar_t* name) {
    bool visible = false;
    RunOnUiThread([&] { visible = form_->FindControl(name)->IsVisible(); });
    return visible;
  }

  std::unique_ptr<app_test::RecordingHttpRelay> relay_;
  app_test::TempFolder settings_;
  LoginForm* form_ = nullptr;
};

std::wstring UniqueAccount(const char* prefix) {
  char name[40];
  snprintf(name, sizeof(name), "%s%08lx%08lx", prefix, ::GetCurrentProcessId(),
           static_cast<unsigned long>(::GetTickCount64() & 0xFFFFFFFF));
  return vbase::UTF8ToUTF16(name);
}

TEST_F(RegisterPanelTest, ServerAnswersAndLocalChecksShowTheirTexts) {
  const std::wstring taken = UniqueAccount("rgt");
  std::string reply;
  ASSERT_EQ(200, localcloud::testing::HttpPost(
                     "/api/createDemoUser",
                     {{"Content-Type", "application/x-www-form-urlencoded"}, {"appkey", Service().app_key}},
                     "username=" + vbase::UTF16ToUTF8(taken) + "&password=x1&nickname=n", &reply));
  struct Case {
    const char* name;
    std::wstring account;
    std::wstring password;
    std::wstring nickname;
    std::wstring tip;
    bool reaches_server;
  } cases[] = {
      {"short password", L"whoever1", L"12345", L"Nick", L"密码为6~128位字母或者数字组合", false},
      {"no nickname", L"whoever1", L"secret1", L"", L"昵称为汉字、字母或数字的组合", false},
      {"601", L"ab", L"secret1", L"Nick", L"帐号为6~32位字母或者数字组合", true},
      {"602", taken, L"secret1", L"Nick", L"此帐号已存在", true},
      {"603", UniqueAccount("rgn"), L"secret1", std::wstring(30, L'长'), L"输入昵称超长", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = relay_->exchanges().size();
    Fill(c.account, c.password, c.nickname);
    Register();
    EXPECT_TRUE(WaitForTip(c.tip));
    EXPECT_EQ(before + (c.reaches_server ? 1 : 0), relay_->exchanges().size());
    bool register_enabled = false;
    RunOnUiThread([&] { register_enabled = form_->FindControl(L"btn_register")->IsEnabled(); });
    EXPECT_TRUE(register_enabled);
  }

  // A school's service with registration off: its refusal shows as it comes.
  ASSERT_TRUE(localcloud::testing::ClosedRegistrationService().ok);
  UseAppServer(localcloud::testing::ClosedRegistrationService().http);
  Fill(UniqueAccount("rgc"), L"secret1", L"Nick");
  Register();
  EXPECT_TRUE(WaitForTip(L"本服务器不开放注册"));
  bool closed_register_enabled = false;
  RunOnUiThread([&] { closed_register_enabled = form_->FindControl(L"btn_register")->IsEnabled(); });
  EXPECT_TRUE(closed_register_enabled);

  // An application server that cannot be reached.
  UseAppServer("http://127.0.0.1:1");
  Fill(UniqueAccount("rgx"), L"secret1", L"Nick");
  Register();
  EXPECT_TRUE(WaitForTip(L"网络出现问题，请确认网络连接"));
}

TEST_F(RegisterPanelTest, NewAccountIsCreatedWithAnEncodedFormAndThePanelCloses) {
  const std::wstring account = UniqueAccount("rgok");
  // A nickname that looks like more fields must stay one value.
  Fill(account, L"secret1", L"Amy&password=hack");
  Register();
  ASSERT_TRUE(WaitOnUiThreadUntil([this] { return form_->FindControl(L"register_ok_toast")->IsVisible(); },
                                  kLongWaitRounds));
  const std::vector<app_test::RecordingHttpRelay::Exchange> exchanges = relay_->exchanges();
  ASSERT_EQ(1u, exchanges.size());
  const app_test::RecordingHttpRelay::Exchange& sent = exchanges[0];
  EXPECT_EQ("POST /api/createDemoUser HTTP/1.1", sent.request_line);
  for (const std::string& header : {std::string("Content-Type: application/x-www-form-urlencoded"),
                                    std::string("charset: utf-8"), "appkey: " + Service().app_key,
                                    std::string("User-Agent: Tessaly")}) {
    EXPECT_NE(sent.headers.end(), std::find(sent.headers.begin(), sent.headers.end(), header)) << header;
  }
  // The typed password never leaves the machine: its MD5 text does.
  EXPECT_EQ("username=" + vbase::UTF16ToUTF8(account) + "&password=" + GetStringMd5("secret1") +
                "&nickname=Amy%26password%3Dhack",
            sent.body);
  EXPECT_NE(std::string::npos, sent.reply_body.find("200")) << sent.reply_body;

  // The notice goes, then the window returns to the login panel.
  ASSERT_TRUE(WaitOnUiThreadUntil([this] { return !form_->FindControl(L"nick_name_panel")->IsVisible(); },
                                  kLongWaitRounds));
  EXPECT_FALSE(IsVisible(L"register_ok_toast"));
  EXPECT_FALSE(IsVisible(L"btn_register"));
  EXPECT_FALSE(IsVisible(L"enter_login"));
  EXPECT_TRUE(IsVisible(L"btn_login"));
}

}  // namespace
}  // namespace service_test
