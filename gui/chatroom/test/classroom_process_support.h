// What the classroom's tests across client programs read of a driven
// client beside its windows: its log, and whose camera a picture shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"

namespace vel_chatroom {
namespace classroom_test {

// The client's log of |account|; empty when it cannot be read.
std::string LogOf(app_test::RemoteClient* client, const std::string& account);
// Waits until |line| stands in that log.
bool LogHas(app_test::RemoteClient* client, const std::string& account, const std::string& line);
// How often |line| stands in that log.
int LogCount(app_test::RemoteClient* client, const std::string& account, const std::string& line);
// The sender and frame number of the test pattern that the picture shows;
// false when it shows none.
bool FrameOf(app_test::RemoteClient* client, const app_test::RemoteWindow& classroom, const wchar_t* picture,
             uint32_t* sender, uint32_t* counter);
// Whether the picture shows a frame of |account|'s camera.
bool ShowsFrameOf(app_test::RemoteClient* client, const app_test::RemoteWindow& classroom,
                  const wchar_t* picture, const std::string& account);

// A class whose members' clients have the sound rig's devices. A failure
// keeps the rig's recordings in |failed_folder| beside the program.
class ClassroomSoundTest : public ::testing::Test {
 protected:
  ClassroomSoundTest(const char* lesson, const wchar_t* failed_folder)
      : lesson_(lesson), failed_folder_(failed_folder) {}
  void SetUp() override;
  void TearDown() override;

  // Starts |account|'s client (from |copy|, else the test's own copy) with
  // the rig's microphone and speaker of |member|.
  app_test::RemoteClient* Launch(const std::string& account, const std::string& member,
                                 app_test::ClientCopy* copy = nullptr);

  app_test::SoundRig rig_;
  std::unique_ptr<app_test::ClientCopy> copy_;
  std::vector<std::unique_ptr<app_test::RemoteClient>> clients_;

 private:
  const char* lesson_;
  const wchar_t* failed_folder_;
};

}  // namespace classroom_test
}  // namespace vel_chatroom
