// The screen-share tool: a transparent, topmost frame window over the whole
// virtual screen whose frame ("track_box" with eight handles) the teacher
// drags to choose the shared area, and a repeating task on the
// screen-capture thread that composes every 60 ms one I420 frame (1280 x 720
// of the screen, or 640 x 480 of the camera) centred on mid-grey and stores
// it as the local frame of the store it was given.
#ifndef MODULE_VIDEO_SCREEN_CAPTURE_TOOL_H_
#define MODULE_VIDEO_SCREEN_CAPTURE_TOOL_H_

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "base/callback/weak_callback.h"
#include "base/synchronization/lock.h"
#include "module/video/screen_capture.h"

namespace ui {
class Control;
}

namespace vel_comp {

class VideoFrameStore;

class ScreenCaptureTool : public WindowEx, public virtual vbase::SupportWeakCallback {
 public:
  // Modes of StartCapture.
  enum CaptureMode { kCaptureCamera = 0, kCaptureScreen = 1 };
  // Every tick composes one frame.
  static const int kCaptureIntervalMs = 60;
  // The region never gets narrower or lower than this.
  static const int kMinRegionSize = 100;
  // The frame and its handles lie this far outside the region.
  static const int kTrackMargin = 27;

  ScreenCaptureTool();
  ~ScreenCaptureTool() override;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return L"ScreenCaptureTool"; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"video"; }
  std::wstring GetSkinFile() override { return L"screen_tool.xml"; }
  std::wstring GetWindowId() const override { return L"ScreenCaptureTool"; }

  // Where composed frames go; the capture keeps the store while it runs.
  void SetFrameStore(std::shared_ptr<VideoFrameStore> store);
  void StartCapture(int mode, HWND window);
  // What to grab: the window's client area, or with |area| the framed
  // region of it (the frame window is shown only then).
  void SetCaptureWnd(HWND window, bool area);
  // Returns once a tick in progress has stored its frame; later ticks do
  // nothing.
  void StopCapture();

  // The framed region, in the tool window's client coordinates.
  RECT GetRegion();
  int HitTest(POINT point) const;

 private:
  // What a capture tick uses. The repeating task on the screen-capture
  // thread holds it: a tick that passed its flag check just as the window
  // went still works on live memory, takes the lock and finds the capture
  // stopped.
  struct Job {
    void Tick();
    // Centres a w x h I420 picture in the output buffer.
    void ComposeFrame(const uint8_t* source, int width, int height);

    vbase::Lock lock;
    bool capturing = false;  // set by StartCapture, cleared by StopCapture
    int mode = -1;
    int output_width = 1280;
    int output_height = 720;
    ScreenCapture grabber;
    std::shared_ptr<VideoFrameStore> frame_store;
    // Working buffers of one tick, reused.
    std::vector<uint8_t> output;
    std::vector<uint8_t> source;
  };

  void MoveRegion(int* dx, int* dy);

  std::shared_ptr<Job> job_ = std::make_shared<Job>();
  vbase::WeakCallbackFlag capture_task_flag_;
  RECT region_ = {0, 0, 0, 0};
  int drag_mode_ = 0;
  ui::Control* track_box_ = nullptr;
  ui::Control* track_nw_ = nullptr;
  ui::Control* track_t_ = nullptr;
  ui::Control* track_ne_ = nullptr;
  ui::Control* track_l_ = nullptr;
  ui::Control* track_r_ = nullptr;
  ui::Control* track_sw_ = nullptr;
  ui::Control* track_b_ = nullptr;
  ui::Control* track_se_ = nullptr;
  int virtual_width_ = 0;
  int virtual_height_ = 0;
  int virtual_left_ = 0;
  int virtual_top_ = 0;
  POINT last_point_ = {0, 0};
};

}  // namespace vel_comp

#endif  // MODULE_VIDEO_SCREEN_CAPTURE_TOOL_H_
