/*
 * Drives login, relogin, logout and kickout through the login flow, with a recording backend in
 * place of the SDK. The backend and the login window's hooks append to one event list, so a test
 * can compare the order of calls across both. No answer comes by itself: the test delivers it,
 * through a callback the backend kept or by calling the flow's own callback functions. The
 * session, the hooks and the command line values outlive a test, so the fixture resets them, and
 * they are used on the UI thread through RunOnUiThread.
 */
#include "app/login/login_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/login/login_flow_backend.h"
#include "app/login/login_session.h"
#include "app/notify/notify_center.h"
#include "app/server_conf.h"
#include "app/test/app_test_support.h"
#include "base/log/log.h"

namespace {

using app_test::FlushUiThread;
using app_test::RunOnUiThread;

// Records what the flow asks of the SDK, the UI loop and the windows, in
// one event list with the login window's hooks.
class RecordingBackend : public LoginFlowBackend {
 public:
  // The list is borrowed and has to outlive the backend. The fixture declares events_ before
  // backend_, so it is built first and destroyed last.
  explicit RecordingBackend(std::vector<std::string>* events) : events_(events) {}

  // Keeps the callback instead of calling it, so the login stays under way until the test delivers
  // a result. The call is recorded even when it is refused.
  bool Login(const std::string& app_key, const std::string& account, const std::string& token,
             const vel::Client::LoginCallback& callback) override {
    events_->push_back("sdk login " + account + " " + token);
    login_app_key = app_key;
    login_callback = callback;
    return !refuse_login;
  }
  void Relogin() override { events_->push_back("sdk relogin"); }
  // The callback is only kept, which lets a test look at the state between the logout request and
  // its answer.
  void Logout(int logout_type, const vel::Client::LogoutCallback& callback) override {
    events_->push_back("sdk logout " + std::to_string(logout_type));
    logout_callback = callback;
  }
  void QuitMessageLoop() override { events_->push_back("quit"); }
  void DestroyAllWindows() override { events_->push_back("destroy windows"); }
  void ShowLinkForm() override { events_->push_back("link form"); }

  // As the binding does for an empty account or token, or without the
  // SDK's login function: no result will come.
  bool refuse_login = false;
  std::string login_app_key;
  vel::Client::LoginCallback login_callback;
  vel::Client::LogoutCallback logout_callback;

 private:
  std::vector<std::string>* events_;
};

// Takes plain numbers, so a test can deliver whatever code and step it needs. Step 3 is the one
// that completes a login.
vel::LoginRes MakeLoginRes(int code, int step) {
  vel::LoginRes result;
  result.res_code = static_cast<vel::VELResCode>(code);
  result.login_step = step;
  return result;
}

class LoginFlowTest : public ::testing::Test {
 protected:
  // The UI thread must exist before anything is run on it. The configuration path leads into the
  // temporary folder, so the tests do not depend on a server configuration of the machine. The
  // status is set back because the session is shared, and a status left by an earlier test would
  // change how the flow reacts.
  void SetUp() override {
    app_test::EnsureUiThread();
    SetServerConfPathForTesting(folder_.path() + L"server_conf.txt");
    RunOnUiThread([this] {
      SetLoginFlowBackendForTesting(&backend_);
      ClearCommandLineValues();
      LoginSession::GetInstance()->SetLoginStatus(kLoginStatusNone);
      SetLoginWindowHooks();
    });
  }

  // The hooks capture this fixture and the backend is a member of it, so both are taken out of the
  // flow before the fixture is destroyed. Otherwise a later call would reach a dead object.
  void TearDown() override {
    RunOnUiThread([] {
      SetLoginFlowBackendForTesting(nullptr);
      LoginFlowCallbacks::GetInstance()->SetCallbacks(nullptr, nullptr, nullptr, nullptr,
                                                      nullptr);
      ClearCommandLineValues();
    });
    SetServerConfPathForTesting(L"");
  }

  void SetLoginWindowHooks() {
    LoginFlowCallbacks::GetInstance()->SetCallbacks(
        [this](int code) { events_.push_back("login error " + std::to_string(code)); },
        [this] { events_.push_back("cancel login"); },
        [this] { events_.push_back("hide window"); },
        [this] { events_.push_back("destroy window"); },
        [this] { events_.push_back("show main window"); });
  }

  // Starts a login of ann and clears the events it caused.
  void StartLoginOfAnn() {
    // The backend records the token too. Clearing the list afterwards leaves a test with the
    // events that follow the start, while the kept callback stays usable.
    RunOnUiThread([] { StartLogin("Ann", "secret-token", "10001"); });
    events_.clear();
  }

  // Delivers an SDK login result as the binding does: on the UI thread.
  void DeliverLogin(int code, int step) {
    // Needs a login started before, since that is what sets the callback. The flush lets tasks
    // queued by the result run before the test looks at the events.
    RunOnUiThread([&] { backend_.login_callback(MakeLoginRes(code, step)); });
    FlushUiThread();
  }

  void DeliverRelogin(int code) {
    // Relogin takes no callback, so its result enters through the flow's own function.
    RunOnUiThread([&] { OnReLoginCallback(MakeLoginRes(code, 3)); });
    FlushUiThread();
  }

  // Leaves ann logged in and the list empty, so a test compares just the events it causes itself.
  void LogInAnn() {
    StartLoginOfAnn();
    DeliverLogin(200, 3);
    events_.clear();
  }

  int Status() {
    int status = -1;
    RunOnUiThread([&] { status = LoginSession::GetInstance()->GetLoginStatus(); });
    return status;
  }

  // An empty string means that the switch is not set. The flow leaves its wish for a relaunch in
  // these values.
  std::wstring Switch(const wchar_t* key) {
    std::wstring value;
    RunOnUiThread([&] { value = GetCommandLineValue(key); });
    return value;
  }

  app_test::TempFolder folder_;
  std::vector<std::string> events_;
  RecordingBackend backend_{&events_};
};

// The braced lists in the checks are put in parentheses, because the preprocessor would otherwise
// split them at their commas.
typedef std::vector<std::string> Events;

TEST_F(LoginFlowTest, OnlyTheCompletedStepCountsAsSuccess) {
  StartLoginOfAnn();
  // Code 200 alone is progress: with steps 0 to 2 no hook runs and the login stays under way.
  DeliverLogin(200, 0);
  DeliverLogin(200, 1);
  DeliverLogin(200, 2);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(kLoginStatusLogin, Status());
  DeliverLogin(200, 3);
  EXPECT_EQ((Events{"hide window", "show main window", "destroy window"}), events_);
  EXPECT_EQ(kLoginStatusSuccess, Status());
}

TEST_F(LoginFlowTest, AFailedLoginShowsTheErrorAndAllowsANewLogin) {
  StartLoginOfAnn();
  DeliverLogin(302, 1);
  EXPECT_EQ((Events{"login error 302"}), events_);
  EXPECT_EQ(kLoginStatusNone, Status());
}

TEST_F(LoginFlowTest, ALoginThatCannotStartIsALoginErrorAndTheNextOneStarts) {
  backend_.refuse_login = true;
  RunOnUiThread([] { StartLogin("", "", "10001"); });
  // The account and the token are empty, so just the two blanks around the account remain after
  // "sdk login". No callback will come, so the flow has to report the error itself and reset the
  // status.
  EXPECT_EQ((Events{"sdk login  ", "login error " + std::to_string(kLoginResultNotStarted)}),
            events_);
  EXPECT_EQ(kLoginStatusNone, Status());
  events_.clear();
  backend_.refuse_login = false;
  RunOnUiThread([] { StartLogin("Ann", "tok", "10001"); });
  DeliverLogin(200, 3);
  EXPECT_EQ((Events{"sdk login ann tok", "hide window", "show main window", "destroy window"}),
            events_);
}

TEST_F(LoginFlowTest, TheLoginUsesTheLowerCasedAccountAndTheAppKey) {
  RunOnUiThread([] { StartLogin("AnN", "tok", "10001"); });
  EXPECT_EQ((Events{"sdk login ann tok"}), events_);
  EXPECT_EQ(GetAppKey(), backend_.login_app_key);
  EXPECT_EQ(kLoginStatusLogin, Status());
}

TEST_F(LoginFlowTest, CancellingASucceedingLoginLogsOutWithType1AndKeepsRunning) {
  StartLoginOfAnn();
  RunOnUiThread([] { CancelLogin(); });
  // Cancelling calls nothing in the SDK yet. It marks the status, and the result still on its way
  // decides what follows.
  EXPECT_EQ(kLoginStatusCancel, Status());
  DeliverLogin(200, 3);
  // The login did succeed at the SDK, so it has to be undone there. The window's cancel hook waits
  // for the answer to that logout.
  EXPECT_EQ((Events{"sdk logout 1"}), events_);
  RunOnUiThread([&] { backend_.logout_callback(vel::kVELResSuccess); });
  EXPECT_EQ((Events{"sdk logout 1", "cancel login"}), events_);
  EXPECT_EQ(kLoginStatusNone, Status());
}

TEST_F(LoginFlowTest, CancellingAFailingLoginGivesTheWindowBack) {
  StartLoginOfAnn();
  RunOnUiThread([] { CancelLogin(); });
  DeliverLogin(415, 1);
  // A failed login leaves nothing to log out of, so the hook runs at once.
  EXPECT_EQ((Events{"cancel login"}), events_);
  EXPECT_EQ(kLoginStatusNone, Status());
}

TEST_F(LoginFlowTest, AResultWithoutLoginWindowLogsOutAndQuits) {
  StartLoginOfAnn();
  // Empty hooks stand for a login window that is gone when the result arrives.
  RunOnUiThread(
      [] { LoginFlowCallbacks::GetInstance()->SetCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr); });
  DeliverLogin(200, 3);
  EXPECT_EQ((Events{"destroy windows", "sdk logout 3"}), events_);
  RunOnUiThread([&] { backend_.logout_callback(vel::kVELResSuccess); });
  // The quit waits for the logout's answer, and no relaunch is asked for.
  EXPECT_EQ((Events{"destroy windows", "sdk logout 3", "quit"}), events_);
  EXPECT_TRUE(Switch(kSwitchRestart).empty());
}


// Adds a parameter to the existing fixture, so its setup and helpers serve these tests as well.
class ReloginNetworkFailureTest : public LoginFlowTest,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(ReloginNetworkFailureTest, GoesOfflineAndShowsTheLinkWindow) {
  LogInAnn();
  std::vector<std::string> notices;
  // Two listeners show that a notice reaches more than one. They hold references to this test's
  // locals, so they are unregistered before it ends.
  vel_comp::UnregisterCallback unregister_first, unregister_second;
  RunOnUiThread([&] {
    vel_comp::NotifyCenter* center = vel_comp::NotifyCenter::GetInstance();
    unregister_first = center->RegisterNotify(vel_comp::kNotifyLink, [&](const Json::Value& v) {
      notices.push_back("first " + v.toStyledString());
    });
    unregister_second = center->RegisterNotify(vel_comp::kNotifyLink, [&](const Json::Value& v) {
      notices.push_back("second " + v.toStyledString());
    });
    DoRelogin();
  });
  DeliverRelogin(GetParam());
  EXPECT_EQ((Events{"sdk relogin", "link form"}), events_);
  EXPECT_EQ(kLoginStatusNone, Status());
  ASSERT_EQ(2u, notices.size());
  // The styled form of JsonCpp puts a blank on both sides of the colon, which the searched text
  // has to match.
  for (const std::string& notice : notices)
    EXPECT_NE(std::string::npos, notice.find("\"link\" : false")) << notice;
  RunOnUiThread([&] {
    EXPECT_FALSE(LoginSession::GetInstance()->IsLinked());
    unregister_first();
    unregister_second();
  });
}

// Only these codes are expected to keep the program running offline; 302 below ends in a restart.
INSTANTIATE_TEST_SUITE_P(Codes, ReloginNetworkFailureTest, ::testing::Values(408, 415));

TEST_F(LoginFlowTest, ASuccessfulReloginIsLinkedAgain) {
  LogInAnn();
  // Cleared by hand, so a true afterwards can only come from the relogin.
  RunOnUiThread([] { LoginSession::GetInstance()->SetLinked(false); });
  DeliverRelogin(200);
  EXPECT_EQ(kLoginStatusSuccess, Status());
  bool linked = false;
  RunOnUiThread([&] { linked = LoginSession::GetInstance()->IsLinked(); });
  EXPECT_TRUE(linked);
}

// A dropped link is down at once, not only once a relogin fails: what fails
// before the relogin ends (a join on its way) is the link's doing.
TEST_F(LoginFlowTest, ADisconnectIsUnlinkedUntilARelogin) {
  LogInAnn();
  std::vector<bool> notices;
  vel_comp::UnregisterCallback unregister;
  RunOnUiThread([&] {
    unregister = vel_comp::NotifyCenter::GetInstance()->RegisterNotify(
        vel_comp::kNotifyLink, [&](const Json::Value& v) { notices.push_back(v["link"].asBool()); });
    // Checked within the same UI task, so the link must be down by the time the callback returns.
    OnDisconnectCallback();
    EXPECT_FALSE(LoginSession::GetInstance()->IsLinked());
  });
  DeliverRelogin(200);
  RunOnUiThread([&] {
    EXPECT_TRUE(LoginSession::GetInstance()->IsLinked());
    unregister();
  });
  // One notice for the drop and one for the relogin, with no repeats between them.
  EXPECT_EQ((std::vector<bool>{false, true}), notices);
}

TEST_F(LoginFlowTest, AnyOtherReloginFailureRestartsWithoutSdkLogout) {
  LogInAnn();
  DeliverRelogin(302);
  // No SDK logout is recorded. The restart goes through the switches, which carry the account and
  // the failure code as text, here "302".
  EXPECT_EQ((Events{"destroy windows", "quit"}), events_);
  EXPECT_EQ(L"true", Switch(kSwitchRestart));
  EXPECT_EQ(L"ann", Switch(kSwitchAccount));
  EXPECT_EQ(L"302", Switch(kSwitchExitWhy));
  EXPECT_EQ(kLoginStatusLogout, Status());
}

TEST_F(LoginFlowTest, KickoutWhileLoggedInRelaunchesWithExitWhy2) {
  LogInAnn();
  RunOnUiThread([] { OnKickoutCallback(vel::KickoutRes()); });
  EXPECT_EQ((Events{"destroy windows", "quit"}), events_);
  EXPECT_EQ(L"true", Switch(kSwitchRestart));
  EXPECT_EQ(L"ann", Switch(kSwitchAccount));
  // A kickout has a reason number of its own here, where a failed relogin passes its result code.
  EXPECT_EQ(L"2", Switch(kSwitchExitWhy));
}

TEST_F(LoginFlowTest, KickoutWithNobodyLoggedInQuitsWithoutRelaunch) {
  RunOnUiThread([] { OnKickoutCallback(vel::KickoutRes()); });
  EXPECT_EQ((Events{"destroy windows", "quit"}), events_);
  // The status is still none from SetUp, so there is no account to relaunch for.
  EXPECT_TRUE(Switch(kSwitchRestart).empty());
}

TEST_F(LoginFlowTest, QuittingWhileLoggedInDoesNotRelaunch) {
  LogInAnn();
  // With true as first argument the flow quits without an SDK logout; with false, as in the next
  // test, it sends one and quits on the answer.
  RunOnUiThread([] { DoLogout(true, kLogoutAppExit); });
  EXPECT_EQ((Events{"destroy windows", "quit"}), events_);
  EXPECT_TRUE(Switch(kSwitchRestart).empty());
}

TEST_F(LoginFlowTest, ASecondLogoutWhileOneIsUnderWayDoesNothing) {
  LogInAnn();
  RunOnUiThread([] {
    // Both calls share one UI task, so the second surely comes before the first is answered. Only
    // the first one's type 1 reaches the SDK.
    DoLogout(false, kLogoutChangeAccount);
    DoLogout(false, kLogoutAppExit);
  });
  EXPECT_EQ((Events{"destroy windows", "sdk logout 1"}), events_);
  RunOnUiThread([&] { backend_.logout_callback(vel::kVELResSuccess); });
  EXPECT_EQ((Events{"destroy windows", "sdk logout 1", "quit"}), events_);
}

TEST_F(LoginFlowTest, TheTokenAndTheAppKeyStayOutOfTheLog) {
  const std::wstring log_path = folder_.path() + L"log.txt";
  RunOnUiThread([&] {
    LogFile::GetInstance()->SetLogFile(log_path);
    LogFile::GetInstance()->SetLogLevel(LV_PRO);
  });
  RunOnUiThread([] { StartLogin("Ann", "secret-token", "10001"); });
  DeliverLogin(200, 3);
  RunOnUiThread([] { LogFile::GetInstance()->SetLogFile(L""); });
  std::string log = app_test::ReadTextFile(log_path);
  // These two finds prove that the login was logged at all. Without them the checks for absent
  // text would pass on an empty log.
  EXPECT_NE(std::string::npos, log.find("-----login begin-----"));
  EXPECT_NE(std::string::npos, log.find("acc_id ann"));
  EXPECT_EQ(std::string::npos, log.find("secret-token"));
  EXPECT_EQ(std::string::npos, log.find(GetAppKey()));
}

// An account as the session stores it, the one asked about, and whether they count as the same.
struct AccountCase {
  const char* stored;
  const char* asked;
  bool matches;
};

class IsCurrentAccountTest : public LoginFlowTest,
                             public ::testing::WithParamInterface<AccountCase> {};

TEST_P(IsCurrentAccountTest, IgnoresTheCaseOfAToZOnly) {
  bool matches = false;
  RunOnUiThread([&] {
    LoginSession::GetInstance()->SetLoginInfo(GetParam().stored, "", "");
    matches = LoginSession::GetInstance()->IsCurrentAccount(GetParam().asked);
  });
  EXPECT_EQ(GetParam().matches, matches);
}

// The last bytes of the two letters, A4 and 84, differ by hexadecimal 20, just as "a" and "A" do,
// so a comparison that folded bytes beyond A to Z would wrongly match them. The cases are named by
// index because gtest allows only letters, digits and underscores in a name.
INSTANTIATE_TEST_SUITE_P(
    Accounts, IsCurrentAccountTest,
    ::testing::Values(AccountCase{"ann", "ANN", true}, AccountCase{"Ann", "aNn", true},
                      // "Ä" and "ä" in UTF-8 differ outside A-Z.
                      AccountCase{"\xC3\xA4nn", "\xC3\x84nn", false},
                      AccountCase{"ann", "anne", false}),
    [](const ::testing::TestParamInfo<AccountCase>& info) { return std::to_string(info.index); });

}  // namespace
