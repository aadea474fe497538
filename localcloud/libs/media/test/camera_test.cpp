// The system's cameras through Media Foundation, on a machine that may have
// none (Wine here has no camera, and may have no working Media Foundation):
// the list comes back, whatever it holds, and a camera that is not there
// does not open; neither crashes or hangs.
#include <gtest/gtest.h>

#include <string>

#include "localcloud/libs/media/camera.h"

namespace localcloud::media {
namespace {

TEST(CameraTest, TheListNamesEachCameraByItsLinkAndACameraNotThereDoesNotOpen) {
  const std::vector<CameraInfo> cameras = CameraList::List();
  for (const CameraInfo& camera : cameras) {
    EXPECT_FALSE(camera.link.empty()) << camera.name;
    EXPECT_TRUE(CameraList::Has(camera.link)) << camera.name;
  }
  std::printf("cameras listed: %zu\n", cameras.size());

  const std::string absent = "\\\\?\\usb#vid_0000&pid_0000&mi_00#0&00000000&0&0000#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global";
  EXPECT_FALSE(CameraList::Has(absent));
  EXPECT_FALSE(CameraList::Has(""));
  int frames = 0, lost = 0;
  const auto count_frame = [&](const uint8_t*, size_t, int, int) { ++frames; };
  const auto count_lost = [&] { ++lost; };
  struct Case {
    const char* why;
    std::string link;
    int width, height, fps;
  } cases[] = {
      {"no such camera", absent, 640, 480, 15},
      {"no link", "", 640, 480, 15},
      {"no size", absent, 0, 0, 15},
      {"no rate", absent, 640, 480, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Camera::Open(c.link, c.width, c.height, c.fps, count_frame, count_lost), nullptr) << c.why;
  }
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace localcloud::media
