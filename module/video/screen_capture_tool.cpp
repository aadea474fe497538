/*
 * Lets the user drag a frame to choose a region, and composes a fixed-size I420 picture from the
 * screen or the camera at a steady interval. Mouse handlers turn a hit on the frame into a drag
 * mode, and MoveRegion applies the movement, hands the region to the grabber and lays the frame
 * out again. StartCapture posts Job::Tick to the capture thread, where it fetches a source
 * picture, centres it through ComposeFrame and stores the result. The window side and the tick
 * share the Job and touch its fields under its lock, while region_ and the drag state stay with
 * the window.
 */
#include "module/video/screen_capture_tool.h"

#include <algorithm>

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "capture/track_cursor.h"
#include "libyuv/planar_functions.h"
#include "module/video/video_frame_store.h"
#include "module/video/video_manager.h"
#include "ui/core/control.h"

namespace vel_comp {

namespace {

// Mid-grey in every I420 plane.
const uint8_t kGrey = 0x80;

// A control that was not found counts as not hit, so a skin without one of the handles still
// works.
bool Contains(ui::Control* control, POINT point) {
  if (!control) return false;
  const RECT rc = control->GetPos();
  return ::PtInRect(&rc, point) != FALSE;
}

}  // namespace

ScreenCaptureTool::ScreenCaptureTool() = default;

ScreenCaptureTool::~ScreenCaptureTool() { StopCapture(); }

void ScreenCaptureTool::InitWindow() {
  track_box_ = FindControl(L"track_box");
  track_nw_ = FindControl(L"track_NW");
  track_t_ = FindControl(L"track_T");
  track_ne_ = FindControl(L"track_NE");
  track_l_ = FindControl(L"track_L");
  track_r_ = FindControl(L"track_R");
  track_sw_ = FindControl(L"track_SW");
  track_b_ = FindControl(L"track_B");
  track_se_ = FindControl(L"track_SE");

  virtual_width_ = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  virtual_height_ = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  virtual_left_ = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  virtual_top_ = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  // The region starts 100 pixels inside the virtual screen: for 1920 x 1080 it is 100, 100 to
  // 1820, 980.
  region_ = RECT{kMinRegionSize, kMinRegionSize, virtual_width_ - kMinRegionSize,
                 virtual_height_ - kMinRegionSize};
  int dx = 0;
  int dy = 0;
  // With zero movement and no drag under way this changes no edge; it is called to place the track
  // box around the initial region.
  MoveRegion(&dx, &dy);
  {
    vbase::ScopedLock lock(job_->lock);
    // MoveRegion has just switched the region on, so it is switched off again here; this must stay
    // after that call.
    job_->grabber.SetUseRegion(false);
    job_->grabber.SetRegion(region_);
  }

  HWND hwnd = GetHWND();
  ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                      ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  // The window grows by the shadow's margins on each side, so that the part inside the shadow
  // covers the virtual screen.
  RECT shadow = {0, 0, 0, 0};
  if (IsShadowAttached()) shadow = GetShadowMargin();
  ::SetWindowPos(hwnd, HWND_TOPMOST, virtual_left_ - shadow.left, virtual_top_ - shadow.top,
                 virtual_width_ + shadow.left + shadow.right,
                 virtual_height_ + shadow.top + shadow.bottom, SWP_NOACTIVATE);
}

LRESULT ScreenCaptureTool::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETCURSOR && drag_mode_ != 0) return TRUE;  // the drag cursor stays
  // The frame is closed by the classroom only, never from the keyboard.
  if (message == WM_KEYDOWN && wparam == VK_ESCAPE) return 0;
  if (message == WM_SYSKEYDOWN && wparam == VK_F4) return 0;
  return WindowEx::HandleMessage(message, wparam, lparam);
}

LRESULT ScreenCaptureTool::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Marking the message as handled without closing anything swallows the close request.
  handled = true;
  return 0;
}

int ScreenCaptureTool::HitTest(POINT point) const {
  if (!Contains(track_box_, point)) return kTrackNone;
  const std::pair<ui::Control*, int> handles[] = {
      {track_nw_, kTrackTopLeft},  {track_t_, kTrackTop},       {track_ne_, kTrackTopRight},
      {track_l_, kTrackLeft},      {track_r_, kTrackRight},     {track_sw_, kTrackBottomLeft},
      {track_b_, kTrackBottom},    {track_se_, kTrackBottomRight}};
  // The handles are tried before the move result, since they lie within the box and would
  // otherwise start a move. A point outside the box has already been turned away.
  for (const auto& handle : handles) {
    if (Contains(handle.first, point)) return handle.second;
  }
  return kTrackMove;
}

LRESULT ScreenCaptureTool::OnLButtonDown(UINT, WPARAM, LPARAM lparam, bool& handled) {
  // The coordinates are signed, as a virtual screen can extend left of or above the origin: the
  // word 0xFFFB must become -5, not 65531.
  const POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  last_point_ = point;
  const int hit = HitTest(point);
  if (hit != kTrackNone) {
    drag_mode_ = hit;
    SetTrackCursor(hit);
  }
  handled = false;
  return 0;
}

LRESULT ScreenCaptureTool::OnMouseMove(UINT, WPARAM, LPARAM lparam, bool& handled) {
  const POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (drag_mode_ != 0) {
    int dx = point.x - last_point_.x;
    int dy = point.y - last_point_.y;
    MoveRegion(&dx, &dy);
    // The reference point advances by the movement that MoveRegion really applied, not by the
    // mouse's. If an 80 pixel pull is cut to 50, the remaining 30 stay pending, so the edge does
    // not move back until the cursor has returned to it.
    last_point_.x += dx;
    last_point_.y += dy;
    SetTrackCursor(drag_mode_);
  } else {
    const int hit = HitTest(point);
    if (hit != kTrackNone) SetTrackCursor(hit);
  }
  handled = false;
  return 0;
}

LRESULT ScreenCaptureTool::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
  if (drag_mode_ != 0) {
    drag_mode_ = 0;
    SetTrackCursor(kTrackNone);
  }
  handled = false;
  return 0;
}

// Takes the wanted movement and writes back what was applied. A corner mode passes two of the four
// edge tests, one per axis; a move shifts the whole rectangle and keeps its size. An axis the mode
// does not use keeps its delta unchanged. The region is published and the box laid out even when
// no edge moved.
void ScreenCaptureTool::MoveRegion(int* dx, int* dy) {
  const int mode = drag_mode_;
  if (mode == kTrackMove) {
    ::OffsetRect(&region_, *dx, *dy);
  } else {
    if (mode == kTrackLeft || mode == kTrackTopLeft || mode == kTrackBottomLeft) {
      // The edge moves freely while at least 100 pixels remain. For a region from 100 to 250 and a
      // dx of 80 only 70 would remain, so left stops at 150 and dx becomes 50. The other three
      // edges work the same way.
      if (region_.right - region_.left - *dx > kMinRegionSize - 1) {
        region_.left += *dx;
      } else {
        const int left = region_.right - kMinRegionSize;
        *dx = left - region_.left;
        region_.left = left;
      }
    }
    if (mode == kTrackRight || mode == kTrackTopRight || mode == kTrackBottomRight) {
      if (region_.right + *dx - region_.left > kMinRegionSize - 1) {
        region_.right += *dx;
      } else {
        const int right = region_.left + kMinRegionSize;
        *dx = right - region_.right;
        region_.right = right;
      }
    }
    if (mode == kTrackTop || mode == kTrackTopRight || mode == kTrackTopLeft) {
      if (region_.bottom - region_.top - *dy > kMinRegionSize - 1) {
        region_.top += *dy;
      } else {
        const int top = region_.bottom - kMinRegionSize;
        *dy = top - region_.top;
        region_.top = top;
      }
    }
    if (mode == kTrackBottom || mode == kTrackBottomRight || mode == kTrackBottomLeft) {
      if (region_.bottom + *dy - region_.top > kMinRegionSize - 1) {
        region_.bottom += *dy;
      } else {
        const int bottom = region_.top + kMinRegionSize;
        *dy = bottom - region_.bottom;
        region_.bottom = bottom;
      }
    }
  }
  {
    // The capture thread reads the grabber's region during a tick, so the rectangle and its switch
    // change together under the lock.
    vbase::ScopedLock lock(job_->lock);
    job_->grabber.SetRegion(region_);
    job_->grabber.SetUseRegion(true);
  }
  if (track_box_) {
    // Margins count inwards from each window edge: on a 1920 wide screen a region from 100 to 1820
    // gives 73 on the left and 1920 - 1847 = 73 on the right.
    track_box_->SetMargin(RECT{region_.left - kTrackMargin, region_.top - kTrackMargin,
                               virtual_width_ - (region_.right + kTrackMargin),
                               virtual_height_ - (region_.bottom + kTrackMargin)});
  }
}

RECT ScreenCaptureTool::GetRegion() { return region_; }

void ScreenCaptureTool::SetFrameStore(std::shared_ptr<VideoFrameStore> store) {
  // A tick holds this lock throughout, so a frame in progress still goes to the earlier store and
  // the next one to the new store.
  vbase::ScopedLock lock(job_->lock);
  job_->frame_store = std::move(store);
}

void ScreenCaptureTool::StartCapture(int mode, HWND window) {
  {
    vbase::ScopedLock lock(job_->lock);
    job_->mode = mode;
    if (mode == kCaptureScreen) {
      job_->output_width = 1280;
      job_->output_height = 720;
      // A null window leaves the source chosen earlier through SetCaptureWnd in place.
      if (window) job_->grabber.SetSourceWindow(window);
    } else {
      job_->output_width = 640;
      job_->output_height = 480;
    }
    job_->capturing = true;
  }
  // An earlier repeating task is cancelled first, so that a second start does not leave two tasks
  // ticking side by side.
  capture_task_flag_.Cancel();
  // The task captures this shared pointer rather than the tool, which keeps the Job alive for as
  // long as the task exists.
  std::shared_ptr<Job> job = job_;
  vbase::ThreadManager::PostRepeatedTask(
      kThreadScreenCapture, capture_task_flag_.ToWeakCallback([job] { job->Tick(); }),
      vbase::TimeDelta::FromMilliseconds(kCaptureIntervalMs), vbase::ThreadManager::kRepeatForever);
}

void ScreenCaptureTool::SetCaptureWnd(HWND window, bool area) {
  if (!window) return;
  {
    vbase::ScopedLock lock(job_->lock);
    job_->grabber.SetSourceWindow(window);
    job_->grabber.SetUseRegion(area);
    job_->grabber.SetRegion(region_);
  }
  // The frame is shown without activation, so that the shared window keeps the focus. The check
  // covers calls made while the tool has no window.
  if (::IsWindow(GetHWND())) ::ShowWindow(GetHWND(), area ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void ScreenCaptureTool::StopCapture() {
  // Cancelling comes first to hold back further ticks; taking the lock then waits for one already
  // running, and the cleared flag turns away a tick that was still waiting for the lock.
  capture_task_flag_.Cancel();
  vbase::ScopedLock lock(job_->lock);
  job_->capturing = false;
}

void ScreenCaptureTool::Job::Tick() {
  vbase::ScopedLock hold(lock);
  if (!capturing) return;
  const size_t frame_size = static_cast<size_t>(output_width) * output_height * 3 / 2;
  // The whole buffer is refilled on each tick, so a smaller picture leaves no remains of the
  // previous one around it. At 1280 x 720 that is 1,382,400 bytes.
  output.assign(frame_size, kGrey);
  source.resize(frame_size);
  // These go in as the output size and are passed to ComposeFrame as the store leaves them.
  int width = output_width;
  int height = output_height;
  int64_t time_stamp = 0;
  bool have_source = false;
  if (mode == kCaptureScreen) {
    grabber.CaptureFrame();
    have_source = grabber.frame_store()->GetVideoFrame(&time_stamp, source.data(), source.size(), &width,
                                                       &height, false, false, std::string());
  } else {
    have_source = VideoManager::GetInstance()->frame_store()->GetVideoFrame(
        &time_stamp, source.data(), source.size(), &width, &height, false, false, std::string());
  }
  if (have_source) ComposeFrame(source.data(), width, height);
  // The frame is stored even without a source picture; it is then plain grey.
  if (frame_store) {
    frame_store->AddVideoFrame(true, output.data(), output.size(), output_width, output_height, std::string(),
                               VideoFrameStore::kFrameI420);
  }
}

void ScreenCaptureTool::Job::ComposeFrame(const uint8_t* source_frame, int width, int height) {
  width = std::min(width, output_width);
  height = std::min(height, output_height);
  if (width <= 0 || height <= 0) return;
  int x = (output_width - width) / 2;
  int y = (output_height - height) / 2;
  // Offsets are rounded down to even numbers because one chroma sample covers 2 x 2 luma pixels. A
  // 1276 x 718 picture in 1280 x 720 gets x = 2 and y = 1, which becomes 0; an odd offset would
  // shift colour against brightness.
  x = std::max(0, x - x % 2);
  y = std::max(0, y - y % 2);
  const int half_out = output_width / 2;
  uint8_t* out_y = output.data();
  // The planes follow each other without gaps: at 1280 x 720, U starts at byte 921,600 and V at
  // 1,152,000.
  uint8_t* out_u = out_y + output_width * output_height;
  uint8_t* out_v = out_u + half_out * (output_height / 2);
  const uint8_t* src_y = source_frame;
  const uint8_t* src_u = src_y + width * height;
  const uint8_t* src_v = src_u + (width / 2) * (height / 2);
  libyuv::I420Copy(src_y, width, src_u, width / 2, src_v, width / 2,
                   out_y + y * output_width + x, output_width,
                   out_u + (y / 2) * half_out + x / 2, half_out,
                   out_v + (y / 2) * half_out + x / 2, half_out, width, height);
}

}  // namespace vel_comp
