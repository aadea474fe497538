// Fills a list with 10,000 rows and times one scroll step: the list's layout
// plus the paint of the window (goal: under 16 ms, one frame). The window
// draws its shadow apart and is painted by copying what changed; with
// --layered it keeps the shadow in a layered window, as before.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/box/list_box.h"
#include "benchmarks/window_benchmark_util.h"
#include "ui/core/global_resources.h"
#include "ui/core/window_impl_base.h"
#include "ui/render/render_helper.h"

namespace {

using benchmark_util::Milliseconds;
using benchmark_util::Now;
using benchmark_util::PumpPending;

// Writes a small skin to disk, builds a window from it, fills the list and then times scroll steps
// in three loops. The first loop drives the window through WM_PAINT, the second paints the control
// tree into an off-screen bitmap with and without a relayout, and the third times the position
// change and the layout separately. The loops share one list and carry its scroll position on from
// one to the next, so their order decides which rows are on view.
const int kRows = 10000;
const int kRowHeight = 30;
// The loops make four series of 40 steps, 160 * 30 = 4,800 px in total, far short of the 300,000
// px that the rows take up, so the list does not run into its end.
const int kRuns = 40;

const char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,600" shadowattached="true">
  <VListBox name="list" bkcolor="white" vscrollbar="true"/>
</Window>
)";

class BenchmarkForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"ListScrollBenchmark"; }
  // Folder and file name must match the path that main writes the skin to.
  std::wstring GetSkinFolder() override { return L"ui_benchmark"; }
  std::wstring GetSkinFile() override { return L"list_scroll.xml"; }
};

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one run; with 40 runs
// the median is index 20, the upper of the two middle values.
void Report(const char* what, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  std::printf("%s (%d runs): median %.2f ms, best %.2f ms, worst %.2f ms (goal: under 16 ms)\n",
              what, static_cast<int>(runs.size()), runs[runs.size() / 2], runs.front(),
              runs.back());
}

}  // namespace

int main(int argc, char** argv) {
  const bool layered = argc > 1 && std::strcmp(argv[1], "--layered") == 0;
  ui::GlobalResources::Startup(ui::GlobalResources::GetExecutableDirectory() + L"themes\\default",
                               nullptr);
  std::wstring folder = ui::GlobalResources::GetResourcePath() + L"ui_benchmark";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  // The skin has to be on disk before the form is created. CREATE_ALWAYS replaces a copy left by
  // an earlier run.
  HANDLE file = ::CreateFileW((folder + L"\\list_scroll.xml").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, kSkin, static_cast<DWORD>(std::strlen(kSkin)), &written, nullptr);
  ::CloseHandle(file);

  BenchmarkForm* form = new BenchmarkForm();
  form->SetSeparateShadow(!layered);
  HWND hwnd = form->Create(nullptr, L"list benchmark", WS_POPUP, 0, true, RECT{0, 0, 0, 0});
  if (!hwnd) {
    std::printf("the benchmark window could not be created\n");
    return 1;
  }
  // The cast gives null both when no control has that name and when it is not a ListBox.
  ui::ListBox* list = dynamic_cast<ui::ListBox*>(form->FindControl(L"list"));
  if (!list) {
    std::printf("the benchmark list is missing\n");
    return 1;
  }
  LONGLONG fill_start = Now();
  for (int i = 0; i < kRows; ++i) {
    ui::ListContainerElement* row = new ui::ListContainerElement();
    row->SetFixedHeight(kRowHeight);
    row->SetText(L"row " + std::to_wstring(i));
    row->SetBkColor(i % 2 ? L"bk_listitem_hovered" : L"white");
    row->SetAttribute(L"textpadding", L"10,0,10,0");
    list->Add(row);
  }
  double fill_ms = Milliseconds(Now() - fill_start);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // SendMessageW returns after the window procedure has handled the message, so the clock covers
  // the whole paint; a posted message would return at once.
  LONGLONG first_start = Now();
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  double first_ms = Milliseconds(Now() - first_start);
  PumpPending();

  RECT client;
  ::GetClientRect(hwnd, &client);
  // The same rectangle goes back into SetPos at each step, so the scroll position is what changes
  // between layouts, not the list's size.
  RECT list_rect = list->GetPos();

  // One step as the wheel makes it: new position, the list laid out again,
  // the window painted and handed to the screen.
  std::vector<double> window_runs;
  for (int i = 0; i < kRuns; ++i) {
    // Messages left from the previous step are handled before the clock starts, so they don't
    // count towards this one.
    PumpPending();
    LONGLONG start = Now();
    list->SetScrollPos(SIZE{0, list->GetScrollPos().cy + kRowHeight});
    list->SetPos(list_rect);
    ::SendMessageW(hwnd, WM_PAINT, 0, 0);
    window_runs.push_back(Milliseconds(Now() - start));
  }

  // The toolkit's share: the same step painted into a bitmap of the window's
  // size, without the hand-over to the screen.
  HDC memory_dc = ::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = ui::RenderHelper::CreateDib32(memory_dc, client.right, client.bottom, &bits);
  // The former bitmap is kept to be selected back at the end, because a bitmap can't be deleted
  // while a device context holds it.
  HGDIOBJ old_bitmap = ::SelectObject(memory_dc, bitmap);
  std::vector<double> tree_runs;
  std::vector<double> paint_only_runs;
  for (int i = 0; i < kRuns; ++i) {
    PumpPending();
    LONGLONG start = Now();
    list->SetScrollPos(SIZE{0, list->GetScrollPos().cy + kRowHeight});
    list->SetPos(list_rect);
    // Clearing is part of the timed step. At 4 bytes a pixel, a 400 by 600 client area would be
    // 960,000 bytes.
    std::memset(bits, 0, static_cast<size_t>(client.right) * client.bottom * 4);
    form->GetRoot()->Paint(memory_dc, client);
    tree_runs.push_back(Milliseconds(Now() - start));

    // A second step with its own clock leaves out SetPos and the clearing, and paints over the
    // previous picture.
    start = Now();
    list->SetScrollPos(SIZE{0, list->GetScrollPos().cy + kRowHeight});
    form->GetRoot()->Paint(memory_dc, client);
    paint_only_runs.push_back(Milliseconds(Now() - start));
  }
  std::vector<double> position_runs, layout_runs;
  // Nothing is painted here: the clock is restarted between the two calls to split a step into its
  // position and layout parts.
  for (int i = 0; i < kRuns; ++i) {
    LONGLONG start = Now();
    list->SetScrollPos(SIZE{0, list->GetScrollPos().cy + kRowHeight});
    position_runs.push_back(Milliseconds(Now() - start));
    start = Now();
    list->SetPos(list_rect);
    layout_runs.push_back(Milliseconds(Now() - start));
  }
  ::SelectObject(memory_dc, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory_dc);

  std::printf("rows: %d, scroll range %ld px\n", list->GetCount(),
              static_cast<long>(list->GetScrollRange().cy));
  std::printf("filling the list: %.1f ms; first layout and paint: %.1f ms\n", fill_ms, first_ms);
  Report("scroll step: layout of the list + paint of the control tree", tree_runs);
  Report("  of which the new position", position_runs);
  Report("  of which the layout of the list", layout_runs);
  Report("scroll step without relayout (position + paint only)", paint_only_runs);
  // The label follows the mode the window reports, not the command-line flag.
  Report(form->IsLayeredWindow() ? "scroll step as one WM_PAINT, including the layered window's update"
                                 : "scroll step as one WM_PAINT, including the copy to the window",
         window_runs);
  ::DestroyWindow(hwnd);
  PumpPending();
  return 0;
}
