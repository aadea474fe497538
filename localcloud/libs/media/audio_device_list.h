// The system's sound devices as Windows lists them (winmm, over WASAPI on
// Windows and over Wine's drivers): their names, in the system's order. A
// device is opened again by its name, since the numbers change as devices
// come and go.
#pragma once

#include <string>
#include <vector>

namespace localcloud::media {

struct AudioDeviceList {
  static std::vector<std::string> CaptureNames();
  static std::vector<std::string> RenderNames();
  // The device's number for winmm, or -1 when no device has that name now.
  static int CaptureIndex(const std::string& name);
  static int RenderIndex(const std::string& name);
};

}  // namespace localcloud::media
