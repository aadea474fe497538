// Builds, lays out and paints a window of 1,000 controls, then times one
// relayout plus repaint of the whole window (goal: under 16 ms, one frame).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/core/box.h"
#include "benchmarks/window_benchmark_util.h"
#include "ui/core/global_resources.h"
#include "ui/core/window_impl_base.h"
#include "ui/render/render_helper.h"

namespace {

using benchmark_util::Milliseconds;
using benchmark_util::Now;
using benchmark_util::PumpPending;

// 50 rows of 20 make the 1,000 controls. MakeSkin and the lookup in main both loop over these two
// constants, so the skin and the count stay in step.
const int kRows = 50;
const int kColumns = 20;
// Must stay above zero, since main reads the first, middle and last entry of each list of runs.
const int kRuns = 40;

// The folder and file named here must match the path main writes the skin to, and that file must
// exist before Create is called.
class BenchmarkForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"UiLayoutBenchmark"; }
  std::wstring GetSkinFolder() override { return L"ui_benchmark"; }
  std::wstring GetSkinFile() override { return L"thousand.xml"; }
};

// 50 rows of 20 controls with colours, borders and an image on every fifth.
std::string MakeSkin() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<Window size=\"1000,700\">\n<VBox bkcolor=\"white\" padding=\"4,4,4,4\">\n";
  for (int row = 0; row < kRows; ++row) {
    xml += "<HBox height=\"12\" childmargin=\"2\" margin=\"0,0,0,1\">";
    for (int column = 0; column < kColumns; ++column) {
      // Names run from c0_0 to c49_19. main rebuilds them to find the controls, so a change of the
      // pattern belongs in both places.
      std::string name = "c" + std::to_string(row) + "_" + std::to_string(column);
      // Columns 0, 5, 10 and 15 get the image, 200 controls in all. Of the other 16 in a row, the
      // odd columns are blue and the even ones light gray.
      if (column % 5 == 0) {
        xml += "<Control name=\"" + name +
               "\" bkimage=\"file='../public/checkbox/check_yes.png' dest='0,0,10,10'\"/>";
      } else {
        xml += "<Control name=\"" + name + "\" bkcolor=\"" +
               (column % 2 ? "blue" : "lightgray") +
               "\" bordercolor=\"darkgray\" bordersize=\"1\"/>";
      }
    }
    xml += "</HBox>\n";
  }
  xml += "</VBox>\n</Window>\n";
  return xml;
}

}  // namespace

int main() {
  ui::GlobalResources::Startup(ui::GlobalResources::GetExecutableDirectory() + L"themes\\default",
                               nullptr);
  std::wstring folder = ui::GlobalResources::GetResourcePath() + L"ui_benchmark";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  std::string skin = MakeSkin();
  // CREATE_ALWAYS replaces the skin of an earlier run. The share mode of 0 keeps others from
  // opening the file while this handle is open, so it is closed before the form is created.
  HANDLE file = ::CreateFileW((folder + L"\\thousand.xml").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, skin.data(), static_cast<DWORD>(skin.size()), &written, nullptr);
  ::CloseHandle(file);

  // The clock starts after the skin is written, so the build time leaves out generating and saving
  // it.
  LONGLONG build_start = Now();
  BenchmarkForm* form = new BenchmarkForm();
  HWND hwnd = form->Create(nullptr, L"benchmark", WS_POPUP, 0, true, RECT{0, 0, 0, 0});
  if (!hwnd) {
    std::printf("the benchmark window could not be created\n");
    return 1;
  }
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::SendMessageW(hwnd, WM_PAINT, 0, 0);
  double build_ms = Milliseconds(Now() - build_start);
  PumpPending();

  // A count below 1,000 means the timings below belong to a smaller tree; it is only printed and
  // does not change the exit code.
  int controls = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (form->FindControl(L"c" + std::to_wstring(row) + L"_" + std::to_wstring(column))) {
        ++controls;
      }
    }
  }

  std::vector<double> runs;
  for (int i = 0; i < kRuns; ++i) {
    // Messages left over from the previous run are handled before the clock starts, so they are
    // not charged to this one.
    PumpPending();
    LONGLONG start = Now();
    form->GetRoot()->ArrangeSelf();
    ::SendMessageW(hwnd, WM_PAINT, 0, 0);
    runs.push_back(Milliseconds(Now() - start));
  }
  // Sorting puts the best run first and the worst last. With 40 runs the printed median is entry
  // 20, the upper of the two middle values, not their average.
  std::sort(runs.begin(), runs.end());

  // The toolkit's share: relayout and paint of the tree into a 32-bit bitmap
  // of the window's size, without the hand-over to the screen.
  RECT client;
  ::GetClientRect(hwnd, &client);
  HDC memory_dc = ::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  HBITMAP bitmap = ui::RenderHelper::CreateDib32(memory_dc, client.right, client.bottom, &bits);
  // The previous bitmap is kept to be selected back later, because GDI does not delete a bitmap
  // that is still selected into a device context.
  HGDIOBJ old_bitmap = ::SelectObject(memory_dc, bitmap);
  std::vector<double> tree_runs;
  for (int i = 0; i < kRuns; ++i) {
    PumpPending();
    LONGLONG start = Now();
    form->GetRoot()->ArrangeSelf();
    form->GetRoot()->SetPos(client);
    // Wipes the last run's pixels at four bytes each, 2,800,000 bytes for a 1000 by 700 client
    // area; this cost is part of the timed run.
    memset(bits, 0, static_cast<size_t>(client.right) * client.bottom * 4);
    form->GetRoot()->Paint(memory_dc, client);
    tree_runs.push_back(Milliseconds(Now() - start));
  }
  std::sort(tree_runs.begin(), tree_runs.end());
  ::SelectObject(memory_dc, old_bitmap);
  ui::RenderHelper::DeleteDib32(bitmap);
  ::DeleteDC(memory_dc);

  std::printf("controls built: %d\n", controls);
  std::printf("build + first layout and paint: %.1f ms\n", build_ms);
  std::printf("relayout + repaint of the control tree (%d runs): median %.2f ms, best %.2f ms, "
              "worst %.2f ms (goal: under 16 ms)\n",
              kRuns, tree_runs[tree_runs.size() / 2], tree_runs.front(), tree_runs.back());
  std::printf("the same as one WM_PAINT, including the layered window's update on the "
              "screen (%d runs): median %.2f ms, best %.2f ms, worst %.2f ms\n",
              kRuns, runs[runs.size() / 2], runs.front(), runs.back());
  ::DestroyWindow(hwnd);
  PumpPending();
  return 0;
}
