// The screenshot feature's speed goals, measured in one run:
//  1. GaussBlur of a 1920x1080 picture (goal 30 ms), with the SSE2 path
//     against the plain path (goal: at least 2x);
//  2. from the screenshot button's call (CaptureManager::StartCapture) to
//     the frozen desktop painted in the capture window (goal 300 ms; the
//     window covers the virtual screen, reported with its size);
//  3. a 4000x3000 JPEG with an EXIF rotation opened in the image viewer
//     and painted fitted (goal 300 ms), and each zoom step painted (goal
//     30 ms).
// Prints medians and ratios to the goals.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "app/thread_ids.h"
#include "app/worker_threads.h"
#include "benchmarks/window_benchmark_util.h"
#include "capture/capture_manager.h"
#include "capture/capture_window.h"
#include "capture/image_view.h"
#include "capture/image_view_form.h"
#include "capture/test/picture_files.h"
#include "capture/image_filters.h"

namespace {

using benchmark_util::Milliseconds;
using benchmark_util::Now;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BenchGaussBlur() {
  const int width = 1920, height = 1080;
  std::vector<uint8_t> picture(width * height * 4);
  std::mt19937 random(7);
  for (auto& b : picture) b = static_cast<uint8_t>(random());
  std::vector<double> plain, sse2;
  for (int round = 0; round < 9; ++round) {
    for (bool vectorised : {false, true}) {
      std::vector<uint8_t> work = picture;
      const LONGLONG start = Now();
      GaussBlur(width, height, width * 4, 10.0f, work.data(), work.data(), vectorised);
      (vectorised ? sse2 : plain).push_back(Milliseconds(Now() - start));
    }
  }
  const double plain_ms = Median(plain), sse2_ms = Median(sse2);
  std::printf("GaussBlur 1920x1080 (SSE2 path): %.1f ms median, goal 30 ms (%.2f of goal)\n", sse2_ms,
              sse2_ms / 30.0);
  std::printf("GaussBlur 1920x1080 (plain path): %.1f ms median; SSE2 speed-up %.2fx, goal 2x (%.2f of goal)\n",
              plain_ms, plain_ms / sse2_ms, (plain_ms / sse2_ms) / 2.0);
}

void BenchCaptureStart() {
  app_test::EnsureUiThread();
  app_test::EnsureProductToolkit();
  app_test::TempFolder folder;
  std::vector<double> times;
  for (int round = 0; round < 7; ++round) {
    double elapsed = 0;
    app_test::RunOnUiThread([&] {
      const LONGLONG start = Now();
      CaptureManager::GetInstance()->StartCapture(folder.path(), L"", nullptr);
      CaptureWindow* window = CaptureManager::GetInstance()->GetCaptureWindow();
      if (!window)
        return;
      // Painted: the window's paint has run for its whole client area.
      ::RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      elapsed = Milliseconds(Now() - start);
      ::DestroyWindow(window->GetHWND());
    });
    times.push_back(elapsed);
  }
  const double ms = Median(times);
  std::printf("Screenshot start to frozen desktop painted (%dx%d): %.1f ms median, goal 300 ms (%.2f of goal)\n",
              ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN), ms, ms / 300.0);
}

void BenchImageViewer() {
  app_test::TempFolder folder;
  const std::wstring photo = folder.path() + L"photo.jpg";
  capture_test::WriteJpegWithOrientation(photo, 4000, 3000, 6);
  std::vector<double> opens, steps, sharp;
  for (int round = 0; round < 5; ++round) {
    app_test::RunOnUiThread([&] {
      const LONGLONG start = Now();
      ImageViewManager::GetInstance()->ShowImageViewForm(photo, true, false, L"");
      ImageViewForm* form = ImageViewManager::GetInstance()->GetForm();
      ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      opens.push_back(Milliseconds(Now() - start));
      UiImageView* view = form->GetImageView();
      for (int i = 0; i < 8; ++i) {
        const LONGLONG step = Now();
        view->Zoom(i < 4 ? 0 : 1);
        ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        steps.push_back(Milliseconds(Now() - step));
      }
    });
    // At 100% the whole photo is decoded off the UI thread while the
    // coarser pixels show: the time until the sharp picture is painted.
    LONGLONG sharp_start = 0;
    app_test::RunOnUiThread([&] {
      ImageViewForm* form = ImageViewManager::GetInstance()->GetForm();
      sharp_start = Now();
      form->GetImageView()->SetNormalScale();
      ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    });
    app_test::WaitOnUiThreadUntil([&] {
      ImageViewForm* form = ImageViewManager::GetInstance()->GetForm();
      if (form->GetImageView()->IsRefining()) return false;
      ::RedrawWindow(form->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return true;
    }, 10000);
    sharp.push_back(Milliseconds(Now() - sharp_start));
    app_test::RunOnUiThread([] { ::DestroyWindow(ImageViewManager::GetInstance()->GetForm()->GetHWND()); });
  }
  const double open_ms = Median(opens), step_ms = Median(steps);
  std::sort(steps.begin(), steps.end());
  std::printf("4000x3000 JPEG opened fitted in the viewer: %.1f ms median, goal 300 ms (%.2f of goal)\n", open_ms,
              open_ms / 300.0);
  std::printf("Viewer zoom step painted: %.1f ms median, %.1f ms worst, goal 30 ms (%.2f of goal)\n", step_ms,
              steps.back(), step_ms / 30.0);
  std::printf("Viewer at 100%%, the whole photo decoded and painted sharp: %.1f ms median (no goal)\n",
              Median(sharp));
}

}  // namespace

int main() {
  std::printf("CPU level %d\n", GetCpuLevel());
  BenchGaussBlur();
  BenchCaptureStart();
  // The program's misc thread, where the viewer decodes large photos finer.
  MiscThread misc(kThreadGlobalMisc, "Global Misc Thread");
  misc.Start();
  BenchImageViewer();
  app_test::StopUiThread();
  misc.Stop();
  return 0;
}
