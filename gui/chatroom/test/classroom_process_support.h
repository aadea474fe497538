// What the classroom's tests across client programs read of a driven
// client beside its windows: its log, and whose camera a picture shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Starts |account|'s client of |lesson| from |copy| with |rig|'s microphone
// and speaker of |member|; the client is kept in |clients|.
app_test::RemoteClient* LaunchWithRigDevices(app_test::SoundRig* rig, app_test::ClientCopy* copy,
                                             std::vector<std::unique_ptr<app_test::RemoteClient>>* clients,
                                             const char* lesson, const std::string& account,
                                             const std::string& member);

}  // namespace classroom_test
}  // namespace vel_chatroom
