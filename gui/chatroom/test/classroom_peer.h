// What the classroom's scenario tests share: a member of the class on its
// own copy of the stand-in libraries (teacher, student or outsider), the
// classroom command texts, and waiting for a condition.
#pragma once

#include <json/json.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/test/login_test_support.h"
#include "localcloud/libs/test/standin_harness.h"

namespace vel_chatroom {
namespace classroom_test {

const int kLongWaitRounds = 4000;  // 40 s in steps of 10 ms

bool WaitUntil(const std::function<bool()>& done, int rounds = kLongWaitRounds);
// Progress on the test's output, so that a stuck step shows.
void Step(int step);
// A command envelope as the classroom writes it.
std::string Command(int64_t room_id, int command, const std::vector<std::string>* uids = nullptr);

// The classroom program of this test: its SDK started against the
// fixture's service through |relay|, its login flow on |backend|. Call
// with ASSERT_NO_FATAL_FAILURE from SetUp.
void StartProgram(std::unique_ptr<app_test::RecordingHttpRelay>* relay,
                  app_test::KeepAliveBackend* backend);
// Destroys every window of the program and its boxes of |box_classes|,
// gives the login flow its own backend back and ends the relay.
void StopProgram(std::initializer_list<const wchar_t*> box_classes,
                 std::unique_ptr<app_test::RecordingHttpRelay>* relay);

class Peer {
 public:
  Peer(const std::string& name, int64_t room_id);

  // Signs |account| in for |lesson| and, with |enter|, enters the room.
  bool Start(const std::string& account, const std::string& lesson, bool enter);
  // Enters the room after a Start without it; true when entered.
  bool Enter();
  // Uploads the picture at |path| and makes it the head image of the signed
  // in account's card; true when both were done.
  bool SetHeadImage(const std::string& path);
  void SendRoom(int msg_type, const std::string& attach);
  void SendNotification(const std::string& to, const std::string& attach);
  void Exit();
  // Rewrites the room's extension with |ext| (the creator's right), with a
  // notification to every member carrying it.
  void UpdateRoomExt(const std::string& ext);
  // Mutes or unmutes the whole room (a creator's or manager's right); the
  // service tells every member.
  void MuteRoom(bool muted);
  // Creates the class's audio/video room the way a student's lobby does;
  // the result code (200, or 417 when it exists).
  int CreateVChatRoom();
  // From now on the calls that ring this account are noted.
  void ListenForCalls();
  // Answers the first call that rang (accepting or refusing it); false when
  // none rang within the wait or the answer was not sent.
  bool AnswerCall(bool accept);
  // The first custom notification whose attachment is |attach|; null after 10 s.
  Json::Value WaitForNotification(const std::string& attach);

  localcloud::testing::Inbox& inbox() { return standin_.inbox; }
  localcloud::testing::Inbox notes;  // received system messages

 private:
  int64_t room_id_;
  localcloud::testing::Standin standin_;
};

}  // namespace classroom_test
}  // namespace vel_chatroom
