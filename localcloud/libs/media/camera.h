// The system's cameras through Media Foundation: the list (friendly name and
// symbolic link of each video capture device) and a camera that captures
// through a source reader into I420 frames of the asked size on a thread of
// its own. Media Foundation is loaded when needed, so a system without it
// (Windows N editions, a bare Wine) simply has no cameras.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace localcloud::media {

struct CameraInfo {
  std::string name;  // UTF-8
  std::string link;  // the symbolic link, UTF-8: the camera's path
};

struct CameraList {
  // The cameras present now; empty without Media Foundation or a camera.
  static std::vector<CameraInfo> List();
  static bool Has(const std::string& link);
};

class Camera {
 public:
  // On the camera's thread: one I420 frame of the asked size.
  using FrameHook = std::function<void(const uint8_t* i420, size_t size, int width, int height)>;
  // On the camera's thread, once, when the camera stops by itself (unplugged,
  // failed); not after the owner's destruction began.
  using LostHook = std::function<void()>;

  // Opens the camera with this symbolic link for width x height (even
  // sides) at most |fps| frames a second and starts capturing; null when it
  // cannot be opened or offers no picture format that converts to I420.
  static std::unique_ptr<Camera> Open(const std::string& link, int width, int height, int fps, FrameHook on_frame,
                                      LostHook on_lost);
  ~Camera();  // stops capturing and waits for the thread
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

 private:
  struct Reader;
  Camera() = default;
  void Run();

  std::unique_ptr<Reader> reader_;
  FrameHook on_frame_;
  LostHook on_lost_;
  int width_ = 0;
  int height_ = 0;
  int interval_ms_ = 0;
  std::atomic<bool> stopping_{false};
  HANDLE thread_ = nullptr;
};

}  // namespace localcloud::media
