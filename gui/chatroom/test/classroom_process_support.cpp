/*
 * Reads what a driven client shows in its log and camera pictures, and runs clients with sound
 * devices for a test. The log helpers build on LogOf, which reads the whole file anew at each
 * call; ShowsFrameOf builds on FrameOf, which decodes a captured test pattern. ClassroomSoundTest
 * owns its clients from Launch until TearDown.
 */
#include <winsock2.h>  // first: the link code needs it before windows.h

#include "gui/chatroom/test/classroom_process_support.h"

#include "app/test/app_test_support.h"
#include "gui/video/test/call_test_support.h"
#include "localcloud/libs/test/standin_harness.h"
#include "localcloud/libs/vel/vchat_pattern.h"

namespace vel_chatroom {
namespace classroom_test {

using app_test::RemoteClient;

std::string LogOf(RemoteClient* client, const std::string& account) {
  const std::wstring folder = client->UserDataFolder(account);
  return folder.empty() ? std::string() : app_test::ReadTextFile(folder + L"log.txt");
}

bool LogHas(RemoteClient* client, const std::string& account, const std::string& line) {
  return RemoteClient::WaitUntil([&] { return LogOf(client, account).find(line) != std::string::npos; });
}

// Counts matches anywhere in the text, overlapping ones too, since each search resumes one
// character after the last match began: "aa" stands twice in "aaa".
int LogCount(RemoteClient* client, const std::string& account, const std::string& line) {
  const std::string log = LogOf(client, account);
  int count = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    ++count;
  return count;
}

bool FrameOf(RemoteClient* client, const app_test::RemoteWindow& classroom, const wchar_t* picture,
             uint32_t* sender, uint32_t* counter) {
  return call_test::DecodeCapturedPicture(client->Capture(classroom, picture), false, 4, sender, counter);
}

bool ShowsFrameOf(RemoteClient* client, const app_test::RemoteWindow& classroom, const wchar_t* picture,
                  const std::string& account) {
  uint32_t sender = 0, counter = 0;
  return FrameOf(client, classroom, picture, &sender, &counter) &&
         sender == localcloud::vchat_pattern::SenderId(account);
}

void ClassroomSoundTest::SetUp() {
  ASSERT_TRUE(localcloud::testing::Service().ok) << "the local service fixture is not running";
  copy_.reset(new app_test::ClientCopy());
}

void ClassroomSoundTest::TearDown() {
  clients_.clear();
  if (HasFailure()) rig_.Keep(app_test::ProgramFolder() + failed_folder_);
}

// The devices are added before their environment is read, and the environment is set before the
// launch. Failed expectations do not stop the method, so the returned pointer is not null even for
// a client that did not start; it stays valid until TearDown clears clients_.
RemoteClient* ClassroomSoundTest::Launch(const std::string& account, const std::string& member,
                                         app_test::ClientCopy* copy) {
  EXPECT_TRUE(rig_.AddDevices(member)) << member;
  clients_.emplace_back(new RemoteClient());
  RemoteClient* client = clients_.back().get();
  client->SetLinuxEnvironment(rig_.EnvironmentOf(member));
  EXPECT_TRUE(client->LaunchLesson(copy ? copy : copy_.get(), account, "velmora01", lesson_, false)) << account;
  return client;
}

}  // namespace classroom_test
}  // namespace vel_chatroom
