// Team events and system messages from the local cloud through the
// handlers: the signed-in teacher creates a team, invites three students,
// removes one, sees another leave, renames the team, mutes a member, hands
// the team over and sees the new owner dismiss it, with the team service's
// cache and observers read after each step. Team requests reach the request
// window of their team at the bottom right, custom notifications are stored
// and shown or handed to the session box or the lobby. The windows are
// small test windows registered under the keys the real windows use.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/toast/toast.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/include/localcloud/vel_team_api.h"
#include "localcloud/protocol/frame.h"
#include "module/service/callback/team_callback.h"
#include "module/service/chat_session_links.h"
#include "module/service/location_map.h"
#include "module/service/team_service.h"
#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/sysmsg.h"
#include "sdk/team.h"
#include "sdk/tool.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace service_test {
namespace {

using app_test::RunOnUiThread;
using localcloud::testing::Service;
using localcloud::testing::Standin;

// What the handlers did, in order; touched on the UI thread only.
std::vector<std::string>& Records() {
  // Function-local, so it exists from the first call on. The log is shared by all tests and is not
  // cleared between them: each test takes a Mark() and reads from there, and only the dispatch
  // test cuts it back.
  static std::vector<std::string> records;
  return records;
}
// A record is a kind followed by fields joined with ":", for example "mute:<tid>:<uid>:1". The
// kind comes first because WaitFor and Since select records by their start.
void Record(const std::string& text) { Records().push_back(text); }

// The markup itself is handed over where a skin file name would stand, so the test windows need no
// skin on disk.
const wchar_t kTestSkin[] = L"<Window size=\"240,160\"><VBox width=\"240\" height=\"160\"/></Window>";

// A window of the test under a class name and id of the product.
class TestWindow : public vel_comp::WindowEx {
 public:
  // Class name and window id together are the key under which WindowsManager::GetWindow finds a
  // window. For windows that belong to a team the id is the team id, otherwise the class name is
  // used again.
  TestWindow(const std::wstring& class_name, const std::wstring& window_id)
      : class_name_(class_name), window_id_(window_id) {}
  std::wstring GetWindowClassName() const override { return class_name_; }
  std::wstring GetWindowId() const override { return window_id_; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return kTestSkin; }
  bool CreateAndShow() {
    // Returns false without showing anything if the native window cannot be made. Callers create
    // the object with new and keep no pointer for cleanup; TearDown destroys the native window
    // through the manager's list.
    if (!Create(nullptr, class_name_.c_str(), WS_CAPTION | WS_SYSMENU, 0, false)) return false;
    ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
    return true;
  }

 private:
  std::wstring class_name_;
  std::wstring window_id_;
};

// One window per team, keyed by the team id. Each kind of request has its own method and its own
// word in the record, so a request sent to the wrong method shows up as a different text.
class TestTeamNotifyForm : public TestWindow, public vel_comp::TeamNotifyWindow {
 public:
  explicit TestTeamNotifyForm(const std::string& tid)
      : TestWindow(vel_comp::kTeamNotifyFormClassName, vbase::UTF8ToUTF16(tid)), tid_(tid) {}
  void OnReceiveTeamApplyMsg(const vel::SysMessage& msg) override { Add("apply", msg); }
  void OnReceiveApplyRejectMsg(const vel::SysMessage& msg) override { Add("apply_rejected", msg); }
  void OnReceiveTeamInviteMsgWithAttach(const vel::SysMessage& msg) override { Add("invite", msg); }
  void OnReceiveInviteRejectMsg(const vel::SysMessage& msg) override { Add("invite_rejected", msg); }

 private:
  // Gives "request_window:<tid>:<kind>:<sender>". An application by "applicant" to "request_team"
  // becomes "request_window:request_team:apply:applicant".
  void Add(const std::string& kind, const vel::SysMessage& msg) {
    Record("request_window:" + tid_ + ":" + kind + ":" + msg.sender_accid);
  }
  std::string tid_;
};

// Stands in for the list of system messages. Team requests and custom notifications come in
// through different methods and get different kinds of record, and the position is written too, so
// that an item added at the wrong end fails the comparison.
class TestTeamEventForm : public TestWindow, public vel_comp::TeamEventWindow {
 public:
  TestTeamEventForm() : TestWindow(vel_comp::kTeamEventFormClassName, vel_comp::kTeamEventFormClassName) {}
  void AddEventItem(const vel::SysMessage& msg, bool at_top) override {
    Record("event_item:" + std::to_string(msg.type) + ":" + msg.sender_accid + (at_top ? ":top" : ":end"));
  }
  void AddCustomMsg(const vel::SysMessage& msg, bool at_top) override {
    Record("custom_item:" + msg.sender_accid + ":" + msg.attach + (at_top ? ":top" : ":end"));
  }
};

// The lobby's key; the handler of classroom commands is the test's own.
class TestLobby : public TestWindow {
 public:
  // Only its presence under the lobby's key matters. Commands are recorded by the handler set in
  // InstallLinksAndObservers, so a test without this window can check that a command is dropped.
  TestLobby() : TestWindow(vel_comp::kMeetingFrontpageClassName, vel_comp::kMeetingFrontpageClassName) {}
};

// Opened by the dispatch test so that events which refresh the members have an information window
// to reach; its records start with "info_window_members".
class TestTeamInfoForm : public TestWindow, public vel_comp::TeamInfoWindow {
 public:
  explicit TestTeamInfoForm(const std::string& tid)
      : TestWindow(vel_comp::kTeamInfoFormClassName, vbase::UTF8ToUTF16(tid)), tid_(tid) {}
  void QueryTeamMembers() override { Record("info_window_members:" + tid_); }

 private:
  std::string tid_;
};

// Records what the handlers ask of an open chat. The id in each record tells which session was
// looked up: the team for team events, the sender for a typing notice.
class FakeSessionBox : public vel_comp::SessionBoxLink {
 public:
  explicit FakeSessionBox(const std::string& id) : id_(id) {}
  void QueryTeamInfo() override { Record("box_team_info:" + id_); }
  void QueryTeamMembers() override { Record("box_members:" + id_); }
  void OnReceiveWritingNotify(const vel::IMMessage& msg) override {
    Record("box_writing:" + id_ + ":" + msg.sender_accid + ":" + msg.attach);
  }
  // Answers with a default property and leaves no record, so a lookup of a member does not disturb
  // the expected sequences.
  vel::TeamMemberProperty GetTeamMemberInfo(const std::string&) override { return vel::TeamMemberProperty(); }

 private:
  std::string id_;
};

// Every session has an open box here.
FakeSessionBox* BoxOf(const std::string& id) {
  // Boxes are made at the first lookup and kept until the program ends. The map holds them by
  // unique_ptr, so a pointer given out earlier stays valid when more boxes are added.
  static std::map<std::string, std::unique_ptr<FakeSessionBox>> boxes;
  auto& box = boxes[id];
  if (!box) box = std::make_unique<FakeSessionBox>(id);
  return box.get();
}

// Runs once, on the UI thread, before the SDK callbacks are registered and the account signs in,
// so no event can arrive before the links and observers are in place.
void InstallLinksAndObservers() {
  vel_comp::ChatSessionLinks links;
  // Never returns null, so the tests cover only the handlers' way through an existing box.
  links.find_session_box = [](const std::string& id) -> vel_comp::SessionBoxLink* { return BoxOf(id); };
  links.open_session_box = [](int type, bool reopen, const std::string& id) {
    Record("open_box:" + std::to_string(type) + ":" + (reopen ? "reopen" : "keep") + ":" + id);
  };
  links.query_my_team_member_info = [](const std::string& tid) { Record("my_member_info:" + tid); };
  links.update_sysmsg_unread = [](int count) { Record("unread:" + std::to_string(count)); };
  // Reports success for each message. The status is part of the record because it differs by
  // origin: the tests expect status0 for received notes and status3 for the account's own synced
  // copy.
  links.insert_custom_msg = [](const vel::SysMessage& msg) {
    Record("stored:" + msg.sender_accid + ":" + msg.attach + ":status" + std::to_string(msg.status));
    return true;
  };
  vel_comp::SetChatSessionLinks(links);
  vel_comp::SetClassroomCommandHandler([](const std::string& sender, const std::string& attach) {
    Record("lobby:" + sender + ":" + attach);
  });
  // The factory only constructs the window and leaves creating, placing and showing it to the
  // caller. The record of the making lets a test see that later requests for the same team reuse
  // the first window.
  vel_comp::SetTeamNotifyFormFactory([](const std::string& tid) -> vel_comp::WindowEx* {
    Record("request_window_made:" + tid);
    return new TestTeamNotifyForm(tid);
  });

  // Each observer turns its arguments into one record, with flags written as 1 or 0, so a step can
  // be checked by comparing strings, including the order in which observers and windows were told.
  vel_comp::TeamService* teams = vel_comp::TeamService::GetInstance();
  // The registrations last for the whole program.
  teams->RegAddTeam([](const std::string& tid, const std::string& name, vel::VELTeamType) {
    Record("add_team:" + tid + ":" + name);
  });
  teams->RegRemoveTeam([](const std::string& tid) { Record("remove_team:" + tid); });
  teams->RegAddTeamMember([](const std::string& tid, const vel::TeamMemberProperty& member) {
    Record("add_member:" + tid + ":" + member.GetAccountID());
  });
  teams->RegRemoveTeamMember([](const std::string& tid, const std::string& uid) {
    Record("remove_member:" + tid + ":" + uid);
  });
  teams->RegChangeTeamInfo([](const vel::TeamInfo& info) {
    Record("team_info:" + info.GetTeamID() + ":" + info.GetName());
  });
  teams->RegChangeTeamAdmin([](const std::string& tid, const std::string& uid, bool admin) {
    Record("admin:" + tid + ":" + uid + ":" + (admin ? "1" : "0"));
  });
  teams->RegSetTeamOwner([](const std::string& tid, const std::string& uid) { Record("owner:" + tid + ":" + uid); });
  teams->RegMuteTeamMember([](const std::string& tid, const std::string& uid, bool mute) {
    Record("mute:" + tid + ":" + uid + ":" + (mute ? "1" : "0"));
  });
}

// The texts of the toasts open now; they are closed after reading.
std::vector<std::wstring> TakeToastTexts() {
  // Call it on the UI thread. A toast whose content control is not found adds no text but is
  // closed all the same. The texts come in the order the windows are found, which need not be the
  // order of showing.
  std::vector<std::wstring> texts;
  for (HWND hwnd : app_test::FindUiThreadWindows(vel_comp::Toast::kClassName)) {
    if (ui::Window* toast = app_test::ToolkitWindow(hwnd)) {
      if (auto* content = dynamic_cast<ui::RichEdit*>(toast->FindControl(L"content")))
        texts.push_back(content->GetText());
    }
    ::DestroyWindow(hwnd);
  }
  return texts;
}

class TeamCallbackTest : public ::testing::Test {
 protected:
  // One sign-in serves all tests of the suite. If the service is down or the lesson login fails,
  // me_ stays empty and SetUp then fails each test with a reason.
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("svcteam");
    app_test::EnsureProductToolkit();
    vel::SDKConfig config;
    config.use_private_server = true;
    config.default_link_address = {Service().link};
    ASSERT_TRUE(vel::Client::Init(Service().app_key, "Velmora", "", config));
    const Json::Value login = localcloud::testing::LessonLogin(lesson_.teacher, "velmora01", lesson_.id);
    ASSERT_TRUE(login["RST"].asBool());
    // Set before the SDK sign-in starts, so that TearDownTestSuite also cleans up after a sign-in
    // that did not finish.
    me_ = login["ACCID"].asString();
    bool signed_in = false;
    RunOnUiThread([&] {
      // The order matters: account, links and observers first, then the two SDK callbacks, then
      // the login. Events may follow the login at once and need all of these in place.
      LoginSession::GetInstance()->SetLoginInfo(me_, "", "");
      InstallLinksAndObservers();
      vel::Team::RegTeamEventCb(&OnTeamEventCallback);
      vel::SysMsg::RegSysmsgCb(&OnReceiveSysmsgCallback);
      vel::Client::Login(Service().app_key, me_, login["TOKEN"].asString(), [&](const vel::LoginRes& res) {
        // Success reports of earlier steps are ignored: only step 3 with a success code sets the
        // flag. An error at any step leaves it false, and the wait below then runs out.
        if (res.login_step == 3 || res.res_code != vel::kVELResSuccess) signed_in = res.res_code == vel::kVELResSuccess;
      });
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return signed_in; }));
  }

  // The SDK's data folder of the account, made by its sign-in.
  static void TearDownTestSuite() {
    if (me_.empty()) return;
    // The path is taken while the SDK is still up, and the folder is removed only after Cleanup,
    // when the SDK has been shut down and no longer works in it.
    const std::wstring folder = GetUserAppDataDir(me_);
    vel::Client::Cleanup();
    app_test::RemoveFolder(folder);
  }

  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a missing service is reported by
    // its cause and not by a row of timeouts.
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty()) << "the teacher did not sign in";
  }

  void TearDown() override {
    // Closes whatever the test left open. A window that stayed would receive the events of the
    // next test; the test of the dropped command, for one, relies on no lobby being open.
    RunOnUiThread([] {
      TakeToastTexts();
      for (vel_comp::WindowEx* window : vel_comp::WindowsManager::GetInstance()->GetAllWindows())
        ::DestroyWindow(window->GetHWND());
    });
  }

  // The index from which WaitFor looks.
  size_t Mark() {
    // Take the mark before the action under test: a record written between the action and a later
    // mark would be missed. The size is read on the UI thread because the log belongs to it.
    size_t size = 0;
    RunOnUiThread([&] { size = Records().size(); });
    return size;
  }
  // Waits for a record with the given start after |from|; the whole record.
  std::string WaitFor(const std::string& start, size_t from) {
    // Stays empty when the wait runs out, so a caller comparing with the expected record sees the
    // failure as a difference. If several records match, the first one after |from| is returned.
    std::string found;
    app_test::WaitOnUiThreadUntil([&] {
      for (size_t i = from; i < Records().size(); ++i) {
        if (Records()[i].compare(0, start.size(), start) == 0) {
          found = Records()[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<std::string> Since(size_t from, const std::string& start = "") {
    // Copies what is there now and does not wait. Call WaitFor first for the last record expected,
    // then compare the whole sequence with this.
    std::vector<std::string> found;
    RunOnUiThread([&] {
      for (size_t i = from; i < Records().size(); ++i) {
        if (Records()[i].compare(0, start.size(), start) == 0) found.push_back(Records()[i]);
      }
    });
    return found;
  }
  // Looks the team up in the service's cache on the UI thread. |info| is filled only when the team
  // is found and otherwise keeps its old content.
  bool Cached(const std::string& tid, vel::TeamInfo* info = nullptr) {
    bool cached = false;
    RunOnUiThread([&] {
      for (const vel::TeamInfo& team : vel_comp::TeamService::GetInstance()->GetCachedTeams()) {
        if (team.GetTeamID() != tid) continue;
        cached = true;
        if (info) *info = team;
      }
    });
    return cached;
  }

  // Static because they are filled once in SetUpTestSuite, while gtest makes a new fixture object
  // for each test.
  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
};

localcloud::testing::TestLesson TeamCallbackTest::lesson_;
std::string TeamCallbackTest::me_;

// The peer's calls hand over their inbox as user_data, and the result is queued there for the test
// thread to wait on. A null team id is stored as an empty string.
void VEL_CALL OnPeerTeamResult(int code, int notification_id, const char* tid, const char*, const char*,
                               const void* user_data) {
  Json::Value r(Json::objectValue);
  r["kind"] = "team_result";
  r["code"] = code;
  r["id"] = notification_id;
  r["tid"] = tid ? tid : "";
  static_cast<localcloud::testing::Inbox*>(const_cast<void*>(user_data))->Add(r);
}

// The acknowledgement comes as JSON text and is stored parsed, so that the sender can read its
// "rescode" directly.
void VEL_CALL OnPeerCustomAck(const char* result, const void* user_data) {
  Json::Value r(Json::objectValue);
  r["kind"] = "custom_ack";
  r["result"] = localcloud::testing::ParseText(result);
  static_cast<localcloud::testing::Inbox*>(const_cast<void*>(user_data))->Add(r);
}

// Calls a team function of the peer's library by name and returns its result code, or -1 if no
// answer comes in time. The pointer type is taken from vel_team_leave_async, so only functions
// with exactly that signature may be named here.
int PeerTeamCall(Standin& peer, const char* function, const std::string& tid) {
  // Taken before the call, so that the result of an earlier call still in the inbox is not
  // mistaken for this one.
  const size_t mark = peer.inbox.Size();
  peer.Vel<decltype(&vel_team_leave_async)>(function)(tid.c_str(), "", OnPeerTeamResult, &peer.inbox);
  const Json::Value result = peer.inbox.WaitForKind("team_result", localcloud::testing::kEventWaitMs, mark);
  return result.isNull() ? -1 : result["code"].asInt();
}

TEST_F(TeamCallbackTest, TeamEventsFromTheCloudKeepTheServiceAndObserversCurrent) {
  // The steps build on each other: s3 is removed, s2 leaves, and s1 stays to be muted, to become
  // the owner and to dismiss the team. Each step takes a new mark, so it cannot be satisfied by
  // records of the step before.
  const std::string s1 = "svcteam_s", s2 = "svcteam_s2", s3 = "svcteam_s3";

  // Created: the team is cached and announced.
  size_t mark = Mark();
  RunOnUiThread([] {
    vel::TeamInfo info;
    info.SetName("svc team");
    info.SetType(vel::kVELTeamTypeAdvanced);
    info.SetBeInviteMode(1);  // invited accounts join at once
    // The same function is also registered for team events, so answers to own requests and notices
    // from the cloud take one path. A failed ASSERT here leaves only the lambda; the test itself
    // stops below, when no record has come.
    ASSERT_TRUE(vel::Team::CreateTeamAsync(info, {}, "", &OnTeamEventCallback));
  });
  const std::string added = WaitFor("add_team:", mark);
  ASSERT_FALSE(added.empty());
  // "add_team:" is 9 characters long, so the id runs from index 9 to the next ":". In
  // "add_team:123:svc team" that colon is at 12, which gives 12 - 9 = 3 characters, "123".
  const std::string tid = added.substr(9, added.find(':', 9) - 9);
  EXPECT_EQ("add_team:" + tid + ":svc team", added);
  vel::TeamInfo cached;
  ASSERT_TRUE(Cached(tid, &cached));
  EXPECT_EQ("svc team", cached.GetName());
  RunOnUiThread([&] { EXPECT_EQ(1, vel_comp::TeamService::GetInstance()->GetTeamType(tid)); });

  // Three invited: one member query each, each ending in one member notice.
  mark = Mark();
  RunOnUiThread([&] { ASSERT_TRUE(vel::Team::InviteAsync(tid, {s1, s2, s3}, "welcome", &OnTeamEventCallback)); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    size_t count = 0;
    // Adds 1 for each record that starts with "add_member:". The wait is for all three, since
    // WaitFor would return at the first.
    for (size_t i = mark; i < Records().size(); ++i) count += Records()[i].rfind("add_member:", 0) == 0;
    return count >= 3;
  }));
  std::vector<std::string> members = Since(mark, "add_member:");
  // The member queries may be answered in any order, so the records are sorted before comparing.
  std::sort(members.begin(), members.end());
  EXPECT_EQ((std::vector<std::string>{"add_member:" + tid + ":" + s1, "add_member:" + tid + ":" + s2,
                                      "add_member:" + tid + ":" + s3}),
            members);
  // The start covers both remove_team and remove_member: inviting must not cause either.
  EXPECT_TRUE(Since(mark, "remove_").empty());
  EXPECT_TRUE(Cached(tid));

  // One removed by the owner.
  mark = Mark();
  RunOnUiThread([&] { ASSERT_TRUE(vel::Team::KickAsync(tid, {s3}, &OnTeamEventCallback)); });
  EXPECT_EQ("remove_member:" + tid + ":" + s3, WaitFor("remove_member:", mark));
  EXPECT_TRUE(Cached(tid));

  // One leaves by itself: the cloud's notice reaches the owner.
  Standin leaver("svcteam_leaver");
  ASSERT_TRUE(leaver.Init(Service().link));
  // The leaver signs in as s2 over its own library instance, so the teacher's side learns of the
  // leaving only through the cloud.
  ASSERT_EQ(200, leaver.SignIn(s2, lesson_.id));
  mark = Mark();
  ASSERT_EQ(200, PeerTeamCall(leaver, "vel_team_leave_async", tid));
  EXPECT_EQ("remove_member:" + tid + ":" + s2, WaitFor("remove_member:", mark));
  EXPECT_TRUE(Cached(tid));

  // Renamed: the open session box re-reads the team, the service asks online.
  mark = Mark();
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetTeamID(tid);
    info.SetName("renamed team");
    ASSERT_TRUE(vel::Team::UpdateTeamInfoAsync(tid, info, &OnTeamEventCallback));
  });
  // The box is told when the event arrives, while the new name reaches the cache only after the
  // service's own query has been answered. That is why the name is waited for separately.
  EXPECT_EQ("box_team_info:" + tid, WaitFor("box_team_info:", mark));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return vel_comp::TeamService::GetInstance()->GetTeamName(tid) == L"renamed team"; }));
  ASSERT_TRUE(Cached(tid, &cached));
  EXPECT_EQ("renamed team", cached.GetName());

  // A member muted.
  mark = Mark();
  RunOnUiThread([&] { ASSERT_TRUE(vel::Team::MuteMemberAsync(tid, s1, true, &OnTeamEventCallback)); });
  EXPECT_EQ("mute:" + tid + ":" + s1 + ":1", WaitFor("mute:", mark));
  EXPECT_TRUE(Cached(tid));

  // Handed over.
  mark = Mark();
  RunOnUiThread([&] { ASSERT_TRUE(vel::Team::TransferTeamAsync(tid, s1, &OnTeamEventCallback)); });
  // From here on s1 owns the team, so the dismissal has to come from a peer signed in as s1. The
  // teacher is still a member and the team stays cached.
  EXPECT_EQ("owner:" + tid + ":" + s1, WaitFor("owner:", mark));
  EXPECT_TRUE(Cached(tid));

  // Dismissed by the new owner: gone from the cache, observers told.
  Standin owner("svcteam_owner");
  ASSERT_TRUE(owner.Init(Service().link));
  ASSERT_EQ(200, owner.SignIn(s1, lesson_.id));
  mark = Mark();
  ASSERT_EQ(200, PeerTeamCall(owner, "vel_team_dismiss_async", tid));
  EXPECT_EQ("remove_team:" + tid, WaitFor("remove_team:", mark));
  EXPECT_FALSE(Cached(tid));
}

// One row: an event with its id, result code and accounts, and the full sequence of records it
// must cause. An empty sequence means that nothing may happen.
struct DispatchCase {
  const char* what;
  int notification_id;
  int code;
  std::vector<std::string> ids;
  std::vector<std::string> expected;  // records, in order, with "$" for the team id
};

TEST_F(TeamCallbackTest, DispatchTableForEventsTheCloudDoesNotSend) {
  const std::string tid = "dispatch_team";
  RunOnUiThread([&] {
    // Must be open before the rows run: the rows for changed nicks and queried members expect a
    // record from this window between those of the member query and the session box.
    TestTeamInfoForm* info_window = new TestTeamInfoForm(tid);
    ASSERT_TRUE(info_window->CreateAndShow());
  });
  // Removal shows the pattern: ids {"other", me_} give one remove_member each, then remove_team,
  // because the account itself is among them. Code 803 on the same id gives nothing. For id 2000
  // the code decides too: 810 adds the team and opens its box, 404 does neither.
  const std::vector<DispatchCase> cases = {
      {"the user removed: members first, then the team", 1, 200, {"other", me_},
       {"remove_member:$:other", "remove_member:$:" + me_, "remove_team:$"}},
      {"the user left", 2, 200, {me_}, {"remove_member:$:" + me_, "remove_team:$"}},
      {"a failed removal does nothing", 1, 803, {"other"}, {}},
      {"managers added", 7, 200, {"a", "b"}, {"admin:$:a:1", "admin:$:b:1"}},
      {"managers removed", 8, 200, {"a"}, {"admin:$:a:0"}},
      {"an application sent", 2000, 810, {}, {"add_team:$:dispatch", "open_box:1:keep:$"}},
      {"an application answered elsewhere", 2000, 404, {}, {}},
      {"joined through an invitation", 2001, 200, {}, {"add_team:$:dispatch", "open_box:1:keep:$"}},
      {"a team created that waits", 1000, 810, {}, {"add_team:$:dispatch"}},
      {"other nicks", 1002, 200, {"a"}, {"my_member_info:$", "info_window_members:$", "box_members:$"}},
      {"members queried", 2004, 200, {}, {"my_member_info:$", "info_window_members:$", "box_members:$"}},
      {"an application approved", 5, 200, {"a"}, {"add_team:$:dispatch", "box_members:$"}},
      {"self muted", 2008, 200, {me_}, {"mute:$:" + me_ + ":1"}},
      {"an unknown id", 4711, 200, {"a"}, {}},
  };
  for (const DispatchCase& c : cases) {
    const size_t mark = Mark();
    RunOnUiThread([&] {
      vel_comp::TeamService::GetInstance()->InvokeRemoveTeam(tid);  // each case starts uncached
      // Uncaching the team may itself notify the observers, so the log is cut back to the mark.
      // Both happen in the same UI task as the event, which leaves only the event's own records
      // after the mark.
      Records().resize(mark);
      vel::TeamEvent event;
      event.notification_id = c.notification_id;
      event.res_code = vel::VELResCode(c.code);
      event.team_id = tid;
      event.ids.assign(c.ids.begin(), c.ids.end());
      event.opt = true;
      vel::TeamInfo info;
      info.SetTeamID(tid);
      info.SetName("dispatch");
      info.SetType(vel::kVELTeamTypeAdvanced);
      info.SetValid(true);
      info.SetMemberValid(true);
      // Called directly with a hand-made event and team info, so the cloud takes no part and each
      // row depends only on its values.
      UITeamEventCallback(event, tid, info);
    });
    std::vector<std::string> expected;
    for (std::string record : c.expected) {
      // Replaces every "$", searching from the start each time: "admin:$:a:1" becomes
      // "admin:dispatch_team:a:1". The loop ends only because the team id itself contains no "$".
      for (size_t at = record.find('$'); at != std::string::npos; at = record.find('$')) record.replace(at, 1, tid);
      expected.push_back(record);
    }
    // Compares the complete sequence, so a surplus record or a changed order fails as well; the
    // row's text names the case.
    EXPECT_EQ(expected, Since(mark)) << c.what;
  }
}

// For a team request the team stands in the receiver field and the person in the sender field. The
// message id follows from the type, 1003 for type 3, so the requests in one test have different
// ids.
vel::SysMessage Request(int type, const std::string& tid, const std::string& from, int unread) {
  vel::SysMessage msg;
  msg.type = type;
  msg.receiver_accid = tid;
  msg.sender_accid = from;
  msg.id = 1000 + type;
  msg.total_unread_count = unread;
  return msg;
}

TEST_F(TeamCallbackTest, TeamRequestsReachTheRequestWindowAtTheBottomRight) {
  const std::string tid = "request_team";
  RunOnUiThread([] { ASSERT_TRUE((new TestTeamEventForm())->CreateAndShow()); });
  const size_t mark = Mark();
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetTeamID(tid);
    info.SetType(vel::kVELTeamTypeAdvanced);
    // Runs after the mark, yet the expected list holds no add_team record, so the test also
    // requires that this call announces nothing here.
    vel_comp::TeamService::GetInstance()->InvokeAddTeam(tid, info);
    OnReceiveSysmsgCallback(Request(0, tid, "applicant", 1));
    OnReceiveSysmsgCallback(Request(1, tid, "manager", 2));
    OnReceiveSysmsgCallback(Request(2, tid, "inviter", 3));
    OnReceiveSysmsgCallback(Request(3, tid, "decliner", 4));
    OnReceiveSysmsgCallback(Request(5, tid, "friend", 5));  // counted only
    OnReceiveSysmsgCallback(Request(6, tid, "gone", 6));    // deleted, nothing else
  });
  // The last record expected. The message of type 6 must leave none, and an "unread:6" would make
  // the comparison below fail.
  ASSERT_FALSE(WaitFor("unread:5", mark).empty());
  // Each request is counted first, then goes to the team's window, then to the event list. The
  // window is made once, for the first request. A declined invitation also gives remove_member
  // between its window and list records.
  EXPECT_EQ((std::vector<std::string>{
                "unread:1", "request_window_made:" + tid, "request_window:" + tid + ":apply:applicant",
                "event_item:0:applicant:top", "unread:2", "request_window:" + tid + ":apply_rejected:manager",
                "event_item:1:manager:top", "unread:3", "request_window:" + tid + ":invite:inviter",
                "event_item:2:inviter:top", "unread:4", "request_window:" + tid + ":invite_rejected:decliner",
                "remove_member:" + tid + ":decliner", "event_item:3:decliner:top", "unread:5"}),
            Since(mark));
  RunOnUiThread([&] {
    vel_comp::WindowEx* window =
        vel_comp::WindowsManager::GetInstance()->GetWindow(L"TeamNotifyForm", vbase::UTF8ToUTF16(tid));
    ASSERT_NE(nullptr, window);
    EXPECT_NE(nullptr, dynamic_cast<TestTeamNotifyForm*>(window));
    EXPECT_EQ(window, ShowTeamNotifyForm(tid));  // the open one, not another
    RECT rc;
    ::GetWindowRect(window->GetHWND(), &rc);
    // The work area leaves out the taskbar, so the window has to end at its right and bottom edges
    // and not at those of the screen.
    const RECT work = app_test::WorkAreaOf(window->GetHWND());
    EXPECT_EQ(work.right, rc.right);
    EXPECT_EQ(work.bottom, rc.bottom);
    EXPECT_TRUE(::IsWindowVisible(window->GetHWND()));
  });
}

TEST_F(TeamCallbackTest, CustomNotificationsFromAPeer) {
  RunOnUiThread([] {
    ASSERT_TRUE((new TestTeamEventForm())->CreateAndShow());
    ASSERT_TRUE((new TestLobby())->CreateAndShow());
  });
  Standin peer("svcteam_notifier");
  ASSERT_TRUE(peer.Init(Service().link));
  peer.Vel<decltype(&vel_sysmsg_reg_custom_notification_ack_cb)>("vel_sysmsg_reg_custom_notification_ack_cb")(
      "", OnPeerCustomAck, &peer.inbox);
  ASSERT_EQ(200, peer.SignIn("svcteam_s3", lesson_.id));
  const std::string from = peer.account;
  // Sends one note to the teacher and waits for its acknowledgement before returning, so
  // successive notes leave in order. A negative save_flag and an empty apns leave their fields
  // out, which lets the receiving side apply its defaults.
  auto send = [&](const std::string& attach, int save_flag, const std::string& apns) {
    Json::Value note(Json::objectValue);
    note["to_account"] = me_;
    note["msg_type"] = 100;
    note["attach"] = attach;
    note["client_msg_id"] = vel::Tool::GetUuid();
    if (save_flag >= 0) note["custom_save_flag"] = save_flag;
    if (!apns.empty()) note["custom_apns_text"] = apns;
    const size_t at = peer.inbox.Size();
    peer.Vel<decltype(&vel_sysmsg_send_custom_notification)>("vel_sysmsg_send_custom_notification")(
        localcloud::protocol::ToCompactJson(note).c_str(), "");
    ASSERT_EQ(200, peer.inbox.WaitForKind("custom_ack", localcloud::testing::kEventWaitMs, at)["result"]["rescode"].asInt());
  };
  // Kept in one string because the records are compared with it character by character: the attach
  // must come through unchanged.
  const std::string command = R"({"type":10,"data":{"room_id":"30901","command":1}})";

  // A typing notice and a classroom command: handed on, neither stored nor shown.
  size_t mark = Mark();
  // The plain note is sent last and serves as the end mark. Once its item is in the list, the two
  // notes before it have been handled, and the sequence shows that they were neither stored nor
  // listed.
  send(R"({"id":"1"})", -1, "");
  send(command, 0, "");
  send("hello there", -1, "");
  ASSERT_FALSE(WaitFor("custom_item:", mark).empty());
  std::vector<std::wstring> toasts;
  RunOnUiThread([&] { toasts = TakeToastTexts(); });
  EXPECT_EQ((std::vector<std::string>{"box_writing:" + from + ":" + from + ":{\"id\":\"1\"}",
                                      "lobby:" + from + ":" + command,
                                      "stored:" + from + ":hello there:status0",
                                      "custom_item:" + from + ":hello there:top"}),
            Since(mark));
  EXPECT_EQ(std::vector<std::wstring>{vbase::UTF8ToUTF16(me_ + " 收到 " + from + " 发的自定义通知: hello there")},
            toasts);

  // Saved for later: never a command, always kept and shown whole.
  mark = Mark();
  // The same command as before, and the lobby is still open; only the save flag differs. With 1 it
  // is stored and listed, and no lobby record may appear.
  send(command, 1, "");
  ASSERT_FALSE(WaitFor("custom_item:", mark).empty());
  RunOnUiThread([&] { toasts = TakeToastTexts(); });
  EXPECT_EQ((std::vector<std::string>{"stored:" + from + ":" + command + ":status0",
                                      "custom_item:" + from + ":" + command + ":top"}),
            Since(mark));
  EXPECT_EQ(std::vector<std::wstring>{vbase::UTF8ToUTF16(me_ + " 收到 " + from + " 发的自定义通知: " + command)},
            toasts);

  // The push text, else the content of an attach with an id, is what shows.
  for (const auto& c : {std::make_pair(std::string(R"({"id":"2","content":"课堂通知"})"), std::string()),
                        std::make_pair(std::string("plain"), std::string("推送文字"))}) {
    mark = Mark();
    send(c.first, -1, c.second);
    ASSERT_FALSE(WaitFor("custom_item:", mark).empty());
    RunOnUiThread([&] { toasts = TakeToastTexts(); });
    const std::string shown = c.second.empty() ? "课堂通知" : c.second;
    EXPECT_EQ(std::vector<std::wstring>{vbase::UTF8ToUTF16(me_ + " 收到 " + from + " 发的自定义通知: " + shown)},
              toasts);
  }
}

TEST_F(TeamCallbackTest, TeamNotesAndOwnCopiesAreKeptAndShownCommandsWithoutLobbyDropped) {
  RunOnUiThread([] { ASSERT_TRUE((new TestTeamEventForm())->CreateAndShow()); });
  const size_t mark = Mark();
  std::vector<std::wstring> toasts;
  RunOnUiThread([&] {
    vel::SysMessage team_note;
    // The attach is the one that counts as a typing notice when the type is 100. Here it must be
    // stored and shown, which makes the type the deciding value.
    team_note.type = 101;  // to a team: never a typing notice or a command
    team_note.receiver_accid = "team9";
    team_note.sender_accid = "bob";
    team_note.attach = R"({"id":"1"})";
    vel::SysMessage command;  // no lobby open: dropped
    command.type = 100;
    command.receiver_accid = me_;
    command.sender_accid = "teacher";
    command.attach = R"({"type":10,"data":{"room_id":"1"}})";
    // Goes first, so that the two later items prove it was passed over: the expected sequence
    // begins with the team note.
    OnReceiveSysmsgCallback(command);
    OnReceiveSysmsgCallback(team_note);
    vel::SysMessage synced;
    synced.type = 100;
    synced.receiver_accid = "carl";
    synced.sender_accid = me_;
    synced.attach = "from my other device";
    // The stored record of this message is expected with status3, while the team note, which
    // leaves the field alone, is expected with status0.
    synced.feature = 3;
    OnReceiveSysmsgCallback(synced);
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    return std::count_if(Records().begin() + mark, Records().end(),
                         [](const std::string& r) { return r.rfind("custom_item:", 0) == 0; }) == 2;
  }));
  RunOnUiThread([&] { toasts = TakeToastTexts(); });
  EXPECT_EQ((std::vector<std::string>{"stored:bob:{\"id\":\"1\"}:status0", "custom_item:bob:{\"id\":\"1\"}:top",
                                      "stored:" + me_ + ":from my other device:status3",
                                      "custom_item:" + me_ + ":from my other device:top"}),
            Since(mark));
  // Windows are not found in the order they were shown, so both lists are sorted before comparing.
  std::sort(toasts.begin(), toasts.end());
  std::vector<std::wstring> expected = {L"team9 收到 bob 发的自定义通知: {\"id\":\"1\"}",
                                        vbase::UTF8ToUTF16("carl 收到 " + me_ + " 发的自定义通知: from my other device")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, toasts);
}

TEST_F(TeamCallbackTest, AnInvitationFromTheCloudOpensTheRequestWindow) {
  Standin inviter("svcteam_inviter");
  ASSERT_TRUE(inviter.Init(Service().link));
  ASSERT_EQ(200, inviter.SignIn("svcteam_s2", lesson_.id));
  Json::Value info(Json::objectValue);
  info["name"] = "invitation";
  info["type"] = 1;  // invitations wait for an answer
  // Both marks are taken before the call, because the result for the inviter and the invitation
  // for the teacher travel separately and may arrive in either order.
  const size_t at = inviter.inbox.Size();
  const size_t mark = Mark();
  inviter.Vel<decltype(&vel_team_create_team_async)>("vel_team_create_team_async")(
      localcloud::protocol::ToCompactJson(info).c_str(), ("[\"" + me_ + "\"]").c_str(), "join us", "",
      OnPeerTeamResult, &inviter.inbox);
  // The team id is known only from the inviter's result. If that does not come, the id is empty
  // and the assertion below stops the test. An invitation that arrived earlier is still found, as
  // WaitFor looks back to the mark.
  const std::string tid = inviter.inbox.WaitForKind("team_result", localcloud::testing::kEventWaitMs, at)["tid"].asString();
  ASSERT_FALSE(tid.empty());
  EXPECT_EQ("request_window:" + tid + ":invite:svcteam_s2", WaitFor("request_window:", mark));
  RunOnUiThread([&] {
    vel_comp::WindowEx* window =
        vel_comp::WindowsManager::GetInstance()->GetWindow(L"TeamNotifyForm", vbase::UTF8ToUTF16(tid));
    ASSERT_NE(nullptr, window);
    RECT rc;
    ::GetWindowRect(window->GetHWND(), &rc);
    EXPECT_EQ(app_test::WorkAreaOf(window->GetHWND()).bottom, rc.bottom);
  });
}

// The element whose "id" attribute is |id|, searched depth first.
const TiXmlElement* FindById(const TiXmlElement* element, const char* id) {
  // Checks an element, then everything below it, then its next sibling. Without an element, as
  // below a leaf, the loop does not run and null is returned, which ends the recursion.
  for (; element; element = element->NextSiblingElement()) {
    const char* value = element->Attribute("id");
    if (value && std::string(value) == id) return element;
    if (const TiXmlElement* found = FindById(element->FirstChildElement(), id)) return found;
  }
  return nullptr;
}

std::string TextOf(const TiXmlElement* element) {
  // A missing element and one without leading text both give an empty string, so a failed lookup
  // shows up as a difference in the comparison and not as a crash.
  return element && element->GetText() ? element->GetText() : "";
}

TEST_F(TeamCallbackTest, TheLocationMapPageIsWellFormedAndShowsTheEscapedName) {
  std::wstring page_path;
  RunOnUiThread([&] { page_path = GetCurrentUserDataDir() + L"map_marker.html"; });
  // If the user's data folder were empty, the path would be the bare file name and the page would
  // land in the current directory.
  ASSERT_NE(L"map_marker.html", page_path);
  // The bubble calls it on the misc thread; this program has none, so the
  // page is written and not opened.
  vel_comp::OpenLocationMap("<b>Home</b> 100% & more", "", "30.25,120.5,15");
  // The page is read and its file deleted before any check on it, so a failing check leaves no
  // file behind.
  const std::string page = app_test::ReadTextFile(page_path);
  ::DeleteFileW(page_path.c_str());
  ASSERT_FALSE(page.empty());
  EXPECT_NE(std::string::npos, page.find("width: 100%"));  // the template's own "%" stays
  // Needed besides the parse below: "<b>Home</b>" is balanced, so it would also be well-formed if
  // it had been written without escaping.
  EXPECT_EQ(std::string::npos, page.find("<b>"));
  TiXmlDocument document;
  document.Parse(page.c_str());
  ASSERT_FALSE(document.Error()) << document.ErrorDesc() << " at row " << document.ErrorRow();
  const TiXmlElement* root = document.RootElement();
  // The parser turns the entities back into characters, so the original text is compared. The name
  // is split at its first space: "<b>Home</b>" is the title and "100% & more" the description.
  EXPECT_EQ("<b>Home</b>", TextOf(FindById(root, "title")));
  EXPECT_EQ("100% & more", TextOf(FindById(root, "description")));
  EXPECT_EQ("30.25,120.5,15", TextOf(FindById(root, "coordinates")));
}

}  // namespace
}  // namespace service_test
