/*
 * Runs the toolkit's start-up and language switch on the UI thread, and hosts one board layer in a
 * popup window whose skin is built from the requested size. Mouse messages reach the layer first
 * and then the base window, and the operations the layer draws collect in emitted. Open has to
 * succeed before pixels are read, because PixelAt looks into the window's paint bitmap.
 */
#include "gui/video/test/board_test_support.h"

#include "app/test/app_test_support.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace board_test {

void EnsureProductToolkit() {
  // Read and written only inside the UI-thread lambda, so it needs no lock.
  static bool started = false;
  app_test::RunOnUiThread([] {
    if (started) return;
    started = true;
    ui::GlobalResources::Startup(app_test::ProgramFolder() + L"themes\\default\\", nullptr);
  });
}

void UseProductLanguage(bool english) {
  app_test::RunOnUiThread([english] {
    const std::wstring folder = app_test::ProgramFolder();
    ui::GlobalResources::SetResourcePath(folder + (english ? L"themes\\enus\\" : L"themes\\default\\"));
    ui::MutiLanSupport::GetInstance()->LoadStringTable(
        folder + (english ? L"lang\\en_US\\gdstrings.ini" : L"lang\\zh_CN\\gdstrings.ini"));
  });
}

bool PumpUntil(const std::function<bool()>& done) {
  return app_test::WaitOnUiThreadUntil(done);
}

BoardWindow::BoardWindow(int width, int height, DWORD area_argb)
    : width_(width), height_(height) {
  // Numbers the windows, so that each gets an id of its own: board_1, board_2 and so on.
  static int count = 0;
  id_ = L"board_" + std::to_wstring(++count);
  wchar_t color[16];
  swprintf(color, 16, L"#%08X", static_cast<unsigned>(area_argb));
  // The skin's bkcolor refers to this name, so the colour is registered before the window is
  // created.
  ui::GlobalResources::AddTextColor(L"board_test_area", color);
}

std::wstring BoardWindow::GetSkinFile() {
  const std::wstring w = std::to_wstring(width_);
  const std::wstring h = std::to_wstring(height_);
  return L"<Window shadowattached=\"false\" size=\"" + w + L"," + h + L"\"><Box name=\"area\" width=\"" + w +
         L"\" height=\"" + h + L"\" bkcolor=\"board_test_area\"><BoardLayer name=\"layer\"/></Box></Window>";
}

ui::Control* BoardWindow::CreateControl(const std::wstring& tag) {
  if (tag == L"BoardLayer") return new ui::BoardLayerControl();
  return nullptr;
}

void BoardWindow::InitWindow() {
  layer = dynamic_cast<ui::BoardLayerControl*>(FindControl(L"layer"));
  // The callback holds this window's address, so the window must outlive the layer's use of it.
  if (layer) layer->draw_op_callback = [this](ui::MultiBoardOpInfo op) { emitted.push_back(op); };
}

LRESULT BoardWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // The cast to short keeps the sign of positions left of or above the client area: 0xFFFB becomes
  // -5, not 65531.
  const int x = static_cast<short>(LOWORD(lparam));
  const int y = static_cast<short>(HIWORD(lparam));
  if (layer) {
    switch (message) {
      case WM_LBUTTONDOWN:
        layer->OnLButtonDown(x, y);
        break;
      case WM_MOUSEMOVE:
        layer->OnMouseMove(x, y);
        break;
      case WM_LBUTTONUP: {
        // Button-up takes a point relative to the layer, unlike the other two calls: with the
        // layer at (10,20), client (15,26) becomes (5,6).
        const RECT rc = layer->GetPos();
        layer->OnLButtonUp(POINT{x - rc.left, y - rc.top});
        break;
      }
      default:
        break;
    }
  }
  return WindowEx::HandleMessage(message, wparam, lparam);
}

bool BoardWindow::Open() {
  HWND hwnd = Create(nullptr, L"board", WS_POPUP, 0, false, RECT{60, 60, 60 + width_, 60 + height_});
  if (!hwnd) return false;
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  Repaint();
  return GetBackgroundBits() != nullptr;
}

void BoardWindow::Repaint() {
  ::InvalidateRect(GetHWND(), nullptr, FALSE);
  ::UpdateWindow(GetHWND());
}

DWORD BoardWindow::PixelAt(int x, int y) const {
  RECT client;
  ::GetClientRect(GetHWND(), &client);
  const DWORD* bits = static_cast<const DWORD*>(GetBackgroundBits());
  // No painted pixel can equal this value, since real ones are masked to 24 bits.
  if (!bits || x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0xFFFFFFFF;
  // Rows are stored bottom up: in a client area 100 high, y = 0 is row 99.
  return bits[(client.bottom - 1 - y) * client.right + x] & 0x00FFFFFF;
}

}  // namespace board_test
