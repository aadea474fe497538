// The local service delivers at least once: a batch of what waited while
// this program's link was down comes again after the next sign-in when
// its acknowledgement never reached the service (here the service refuses
// the acknowledgement, then the link drops). What comes again shows, rings,
// counts, mentions and keeps its recall notice once. And what the user
// wrote on another device counts as no unread message.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "app/test/app_test_support.h"
#include "gui/session/at_me_view.h"
#include "gui/session/callback/session_callback.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/merge_item.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/session_test_support.h"
#include "localcloud/libs/test/talk_peer.h"
#include "module/service/session_util.h"
#include "base/util/unicode_conversion.h"
#include "sdk/client.h"
#include "sdk/team.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using app_test::WaitOnUiThreadUntil;
using localcloud::testing::Service;
using session_test::Box;
using session_test::Form;
using session_test::Rows;
using Peer = localcloud::testing::TalkPeer;

// Waits long enough for the library's relinks, which wait 0.5 s and more
// between their attempts.
const int kRelinkRounds = 3000;

// Counts the new-message sounds: every ring starts by stopping its MCI
// window. Watches the UI thread's MCI windows while it lives; UI thread only.
class RingCounter {
 public:
  RingCounter() {
    Stops() = 0;
    for (HWND hwnd : app_test::FindUiThreadWindows(L"MCIWndClass")) {
      Originals().push_back(
          {hwnd, reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Count)))});
    }
  }
  ~RingCounter() {
    for (const auto& original : Originals())
      ::SetWindowLongPtrW(original.first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original.second));
    Originals().clear();
  }
  static bool Installed() { return !Originals().empty(); }
  static int& Stops() {
    static int stops = 0;
    return stops;
  }

 private:
  static std::vector<std::pair<HWND, WNDPROC>>& Originals() {
    static std::vector<std::pair<HWND, WNDPROC>> originals;
    return originals;
  }
  static LRESULT CALLBACK Count(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MCI_STOP) ++Stops();
    for (const auto& original : Originals()) {
      if (original.first == hwnd) return ::CallWindowProcW(original.second, hwnd, message, wparam, lparam);
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

// Successful sign-ins of the library's own relinks, and the drops of the
// link, from its callbacks.
int& Relinks() {
  static int relinks = 0;
  return relinks;
}
int& Drops() {
  static int drops = 0;
  return drops;
}

class SessionRedeliveryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    lesson_ = localcloud::testing::LessonOf("redeliver");
    me_ = session_test::SignInForChat(lesson_.teacher, lesson_.id);
    if (me_.empty()) return;
    RunOnUiThread([] {
      vel::Client::RegAutoReloginCb([](const vel::LoginRes& res) {
        if (res.res_code == vel::kVELResSuccess) ++Relinks();
      });
      vel::Client::RegDisconnectCb([] { ++Drops(); });
      SessionManager::GetInstance();  // its ring exists from now on
    });
  }

  static void TearDownTestSuite() {
    if (!me_.empty()) session_test::SignOut(me_);
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty());
  }

  void TearDown() override {
    localcloud::testing::FailRequests(me_, "ack", 0);
    localcloud::testing::CutLink(me_, false);
    session_test::CloseSessionWindows();
  }

  // Drops this program's link and returns once the library has signed in
  // again; |while_down| runs while the link is down.
  void Relink(const std::function<void()>& while_down) {
    int relinks = 0, drops = 0;
    RunOnUiThread([&] {
      relinks = Relinks();
      drops = Drops();
    });
    ASSERT_TRUE(localcloud::testing::CutLink(me_, true));
    // The service has let go of the link once the library saw it drop.
    ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Drops() > drops; }, 1000));
    while_down();
    ASSERT_TRUE(localcloud::testing::CutLink(me_, false));
    ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Relinks() > relinks; }, kRelinkRounds));
  }

  // The chat of |id| open in a minimised window, as the user left it.
  static void OpenMinimised(int type, const std::string& id) {
    RunOnUiThread([&] { SessionManager::GetInstance()->OpenSessionBox(type, false, id); });
    ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Box(id) != nullptr; }));
    RunOnUiThread([] { ::ShowWindow(Form()->GetHWND(), SW_MINIMIZE); });
  }

  static int Unread(const std::string& id) {
    MergeItem* item = Form() ? Form()->FindMergeItem(vbase::UTF8ToUTF16(id)) : nullptr;
    return item ? item->unread() : -1;
  }

  static localcloud::testing::TestLesson lesson_;
  static std::string me_;
};

localcloud::testing::TestLesson SessionRedeliveryTest::lesson_;
std::string SessionRedeliveryTest::me_;

TEST_F(SessionRedeliveryTest, ABatchDeliveredAgainAfterARelinkShowsRingsCountsAndMentionsOnce) {
  Peer zhou("redeliv_p1");
  ASSERT_TRUE(zhou.Start("redeliv_s1", lesson_.id));
  std::string tid;
  RunOnUiThread([&] {
    vel::TeamInfo info;
    info.SetName("复习小组");
    info.SetType(vel::kVELTeamTypeNormal);
    vel::Team::CreateTeamAsync(info, {"redeliv_s1"}, "", [&tid](const vel::TeamEvent& event) {
      if (event.res_code == vel::kVELResSuccess) tid = event.team_id;
    });
  });
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return !tid.empty(); }, 1000));
  ASSERT_NO_FATAL_FAILURE(OpenMinimised(1, tid));
  std::unique_ptr<RingCounter> rings;
  RunOnUiThread([&] { rings.reset(new RingCounter()); });
  ASSERT_TRUE(RingCounter::Installed());

  // Two messages while the link is down, one mentioning the user; the
  // service keeps them and refuses their batch's acknowledgement.
  Json::Value to_me;
  to_me["is_force_push"] = 1;
  to_me["force_push_list"] = "[\"" + me_ + "\"]";
  std::string mention_id, plain_id;
  Json::Value plain;
  ASSERT_NO_FATAL_FAILURE(Relink([&] {
    mention_id = zhou.SendText(1, tid, "@老师 第五题对吗？", 0, to_me)["client_msg_id"].asString();
    plain = zhou.SendText(1, tid, "我算的是 42");
    plain_id = plain["client_msg_id"].asString();
    ASSERT_TRUE(localcloud::testing::FailRequests(me_, "ack", 500));
  }));
  ASSERT_TRUE(WaitOnUiThreadUntil(
      [&] { return Box(tid)->FindBubble(mention_id) && Box(tid)->FindBubble(plain_id); }, kRelinkRounds));
  RunOnUiThread([&] {
    EXPECT_EQ(2, Unread(tid));
    EXPECT_EQ(1u, Box(tid)->at_me_view()->record_count());
    EXPECT_TRUE(SessionManager::GetInstance()->GetMentionFlag(tid));
    EXPECT_EQ(1, RingCounter::Stops()) << "one ring for the batch";
    // The user looks at the chat, then minimises it again.
    ::ShowWindow(Form()->GetHWND(), SW_RESTORE);
    ::SetForegroundWindow(Form()->GetHWND());
  });
  ASSERT_TRUE(WaitOnUiThreadUntil(
      [&] { return Unread(tid) == 0 && !SessionManager::GetInstance()->GetMentionFlag(tid); }, 1000));
  RunOnUiThread([] {
    ::ShowWindow(Form()->GetHWND(), SW_MINIMIZE);
    RingCounter::Stops() = 0;
  });

  // The link drops before any acknowledgement arrived: after the relink
  // the same batch comes again, and then a new message.
  ASSERT_NO_FATAL_FAILURE(Relink([] { ASSERT_TRUE(localcloud::testing::FailRequests(me_, "ack", 0)); }));
  const std::string next_id = zhou.SendText(1, tid, "下一题呢？")["client_msg_id"].asString();
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Box(tid)->FindBubble(next_id) != nullptr; }, kRelinkRounds));
  RunOnUiThread([&] {
    SessionBox* box = Box(tid);
    ASSERT_EQ(3u, box->bubbles_in_order().size());
    EXPECT_EQ(1, Unread(tid)) << "only the new message is unread";
    EXPECT_EQ(1u, box->at_me_view()->record_count());
    EXPECT_FALSE(SessionManager::GetInstance()->GetMentionFlag(tid));
    EXPECT_EQ(1, RingCounter::Stops()) << "one ring, for the new message";
  });

  // A recall comes twice the same way: one notice, in the list and in the
  // message log.
  ASSERT_NO_FATAL_FAILURE(Relink([&] {
    ASSERT_EQ(200, zhou.Recall(plain));
    ASSERT_TRUE(localcloud::testing::FailRequests(me_, "ack", 500));
  }));
  const std::wstring notice = vbase::UTF8ToUTF16(TalkCallback::RecallNoticeId("redeliv_s1", plain_id));
  auto notices = [&] {
    const std::vector<std::wstring> rows = Rows(Box(tid));
    return std::count(rows.begin(), rows.end(), notice);
  };
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return notices() == 1; }, kRelinkRounds));
  RunOnUiThread([&] { EXPECT_EQ(nullptr, Box(tid)->FindBubble(plain_id)); });
  ASSERT_NO_FATAL_FAILURE(Relink([] { ASSERT_TRUE(localcloud::testing::FailRequests(me_, "ack", 0)); }));
  const std::string last_id = zhou.SendText(1, tid, "撤回了，算错了")["client_msg_id"].asString();
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Box(tid)->FindBubble(last_id) != nullptr; }, kRelinkRounds));
  RunOnUiThread([&] { EXPECT_EQ(1, notices()); });
  int logged = 0;
  for (const vel::IMMessage& msg : session_test::LocalHistory(tid, vel::kVELSessionTypeTeam)) {
    Json::Value attach;
    if (StringToJson(msg.attach, attach) && attach.isObject() &&
        attach["comment"].asString() == "is_recall_notification")
      ++logged;
  }
  EXPECT_EQ(1, logged);
  RunOnUiThread([&] { rings.reset(); });
}

// What the user wrote on the phone shows in the chat open here, but is no
// unread message; the peer's answer is.
TEST_F(SessionRedeliveryTest, OwnMessagesFromAnotherDeviceAreNotUnread) {
  Peer ben("redeliv_p2");
  ASSERT_TRUE(ben.Start("redeliv_s2", lesson_.id));
  Peer phone("redeliv_phone");
  ASSERT_TRUE(phone.Start(me_, lesson_.id, 1));
  ASSERT_NO_FATAL_FAILURE(OpenMinimised(0, "redeliv_s2"));
  const std::string own_id = phone.SendText(0, "redeliv_s2", "在路上，五分钟到")["client_msg_id"].asString();
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Box("redeliv_s2")->FindBubble(own_id) != nullptr; }, 1000));
  RunOnUiThread([&] { EXPECT_EQ(0, Unread("redeliv_s2")); });
  const std::string reply_id = ben.SendText(0, me_, "好的")["client_msg_id"].asString();
  ASSERT_TRUE(WaitOnUiThreadUntil([&] { return Box("redeliv_s2")->FindBubble(reply_id) != nullptr; }, 1000));
  RunOnUiThread([&] { EXPECT_EQ(1, Unread("redeliv_s2")); });
}

}  // namespace
}  // namespace vel_comp
