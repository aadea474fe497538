#include "benchmarks/classroom_bench.h"

#include <algorithm>
#include <cstdio>

#include "app/test/app_test_support.h"
#include "localcloud/libs/include/localcloud/vel_vchat_api.h"

namespace classroom_bench {

const char kLesson[] = "hbench";
const char kTeacher[] = "hbench_t";
const char* const kStudents[3] = {"hbench_s1", "hbench_s2", "hbench_s3"};
const char kLatecomer[] = "hbench_s4";
const app_test::RemoteWindow kClassroom{L"ChatroomForm", L""};

const char kPassword[] = "velmora01";

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const double end = NowMs() + timeout_ms;
  while (NowMs() < end) {
    if (done())
      return true;
    ::Sleep(20);
  }
  // One last test after the deadline catches a condition that came true during the final sleep; a
  // timeout of 0 still gets this one check.
  return done();
}

Json::Value Member::Act(const std::string& name, const Json::Value& args) {
  Json::Value reply = client.Action(name, args);
  // A refused action becomes null, and reading a field of null gives false or 0, so polls such as
  // Act("board_state")["joined"].asBool() simply try again.
  if (!reply["ok"].asBool())
    return Json::Value();
  return reply;
}

Class::Class() = default;

Class::~Class() {
  // The data folders (logs) of the clients, asked while they run; they go
  // once the processes have ended with their remote clients.
  std::vector<std::wstring> folders = folders_;
  for (auto& member : members_)
    folders.push_back(member->client.UserDataFolder(member->account));
  if (latecomer_)
    folders.push_back(latecomer_->client.UserDataFolder(latecomer_->account));
  members_.clear();
  latecomer_.reset();
  for (const std::wstring& folder : folders) {
    if (!folder.empty())
      app_test::RemoveFolder(folder);
  }
}

namespace {

void VEL_CALL OnRoomCreated(int code, int64_t, const char*, const void* user_data) {
  Json::Value record(Json::objectValue);
  // Must match the kind CreateVChatRoom waits for, or that wait runs its full 10 seconds and
  // yields -1.
  record["kind"] = "vchat_room";
  record["code"] = code;
  static_cast<localcloud::testing::Inbox*>(const_cast<void*>(user_data))->Add(record);
}

}  // namespace

int Class::CreateVChatRoom() {
  const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf(kLesson);
  localcloud::testing::Standin standin(std::string(kLatecomer) + "_room");
  if (!standin.Init(localcloud::testing::Service().link) || standin.SignIn(kLatecomer, kLesson) != 200)
    return -1;
  standin.Vel<decltype(&vel_vchat_init)>("vel_vchat_init")("");
  standin.Vel<decltype(&vel_vchat_create_room)>("vel_vchat_create_room")(
      std::to_string(lesson.room_id).c_str(), "", "", OnRoomCreated, &standin.inbox);
  const Json::Value result = standin.inbox.WaitForKind("vchat_room", 10000);
  return result.isNull() ? -1 : result["code"].asInt();
}

// Needs copy_, which Start creates, so StartLatecomer can only follow Start.
bool Class::Enter(Member* member) {
  if (!member->client.LaunchLesson(copy_.get(), member->account, kPassword, kLesson, false)) {
    std::printf("  %s could not sign in\n", member->account.c_str());
    return false;
  }
  if (!app_test::RemoteClient::WaitUntil([&] { return member->client.HasWindow(kClassroom); }, 90000)) {
    std::printf("  %s's classroom did not open\n", member->account.c_str());
    return false;
  }
  return true;
}

bool Class::Start() {
  // The audio/video room exists before anybody enters: a student's lobby
  // makes it (here the latecomer's account on the stand-in libraries, which
  // then sign out), so the teacher can come first and open the board.
  const int created = CreateVChatRoom();
  // An existing room serves as well, so 417 passes; -1 (no sign-in, or no answer in time) stops
  // here before any client is launched.
  if (created != 200 && created != 417) {
    std::printf("  the audio/video room could not be created (%d)\n", created);
    return false;
  }
  copy_.reset(new app_test::ClientCopy());
  // The order is relied on by teacher() and student(i): student(0) is members_[1], the account
  // kStudents[0].
  for (const char* account : {kTeacher, kStudents[0], kStudents[1], kStudents[2]}) {
    members_.emplace_back(new Member);
    members_.back()->account = account;
  }
  for (Member* member : members()) {
    if (!Enter(member))
      return false;
  }
  // Runs after all four have entered, since the first classroom cannot list four before the last
  // arrives. The limit is per client, so four slow ones may take 360 seconds.
  for (Member* member : members()) {
    const bool listed = app_test::RemoteClient::WaitUntil(
        [&] { return member->client.Children(kClassroom, L"online_members_list").size() == 4; }, 90000);
    if (!listed) {
      std::printf("  %s's classroom does not list the class\n", member->account.c_str());
      return false;
    }
  }
  // Every board joined.
  for (Member* member : members()) {
    const bool joined = app_test::RemoteClient::WaitUntil(
        [&] { return member->Act("board_state")["joined"].asBool(); }, 60000);
    if (!joined) {
      std::printf("  %s's board did not join\n", member->account.c_str());
      return false;
    }
  }
  return true;
}

bool Class::StartLatecomer() {
  latecomer_.reset(new Member);
  latecomer_->account = kLatecomer;
  // On failure latecomer_ stays set, so its data folder is still collected later.
  if (!Enter(latecomer_.get()))
    return false;
  return app_test::RemoteClient::WaitUntil(
      [&] { return latecomer_->Act("board_state")["joined"].asBool(); }, 60000);
}

void Class::EndLatecomer() {
  // Asked before the reset, which destroys the client that knows the path.
  if (latecomer_)
    folders_.push_back(latecomer_->client.UserDataFolder(latecomer_->account));
  latecomer_.reset();
}

// The pointers stay owned by members_ and are valid only while the Class lives.
std::vector<Member*> Class::members() {
  std::vector<Member*> all;
  for (auto& member : members_)
    all.push_back(member.get());
  return all;
}

}  // namespace classroom_bench
