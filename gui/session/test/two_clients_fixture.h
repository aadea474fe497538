// A chat between this program, signed in as a test lesson's teacher with the
// real session windows, and the driven client program signed in as the
// lesson's student, against the local service. Each test names its lesson;
// the driven client and both sign-ins end with the test.
#ifndef GUI_SESSION_TEST_TWO_CLIENTS_FIXTURE_H_
#define GUI_SESSION_TEST_TWO_CLIENTS_FIXTURE_H_

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <string>

#include "app/test/app_test_support.h"
#include "app/test/driven/remote_client.h"
#include "gui/session/test/session_test_support.h"

namespace vel_comp {
namespace session_test {

class TwoClientsTest : public ::testing::Test {
 protected:
  // The driven client's classroom window: its start and its end.
  static app_test::RemoteWindow RemoteClassroom() { return app_test::RemoteWindow{L"ChatroomForm", L""}; }

  // Signs this program in as |lesson|'s teacher and starts the student's
  // client; the other way round when |here_as_student|.
  void StartLesson(const char* lesson, bool here_as_student = false) {
    ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
    lesson_ = localcloud::testing::LessonOf(lesson);
    const std::string& here = here_as_student ? lesson_.student : lesson_.teacher;
    remote_account_ = here_as_student ? lesson_.teacher : lesson_.student;
    me_ = SignInForChat(here, lesson_.id);
    ASSERT_FALSE(me_.empty());
    ASSERT_TRUE(remote_.LaunchLesson(&copy_, remote_account_, "velmora01", lesson_.id, false));
    ASSERT_TRUE(app_test::RemoteClient::WaitUntil([&] { return remote_.HasWindow(RemoteClassroom()); }));
    remote_data_ = remote_.UserDataFolder(remote_account_);
  }

  // The student opens its chat with this program's user (the client has no
  // user path to a first chat).
  void RemoteOpensChatWithMe() {
    Json::Value open;
    open["id"] = me_;
    open["type"] = 0;
    ASSERT_TRUE(remote_.Action("session_open", open)["ok"].asBool());
    ASSERT_TRUE(app_test::RemoteClient::WaitUntil(
        [&] { return remote_.HasWindow(app_test::RemoteWindow{L"SesssionForm", L"SesssionForm"}); }));
  }

  void TearDown() override {
    CloseSessionWindows();
    if (!me_.empty()) SignOut(me_);
    if (remote_.Running()) {
      remote_.Close(RemoteClassroom());
      if (!remote_.WaitForExit(10000)) ::TerminateProcess(remote_.process(), 1);
      remote_.WaitForExit(5000);
    }
    if (!remote_data_.empty()) app_test::RemoveFolder(remote_data_);
  }

  localcloud::testing::TestLesson lesson_;
  std::string me_;
  std::string remote_account_;
  app_test::ClientCopy copy_;
  app_test::RemoteClient remote_;
  std::wstring remote_data_;
};

}  // namespace session_test
}  // namespace vel_comp

#endif  // GUI_SESSION_TEST_TWO_CLIENTS_FIXTURE_H_
