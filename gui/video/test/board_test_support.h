// What the board tests share: the toolkit started with the product's skins
// on the test's UI thread, and a window holding one board layer inside an
// area of a given size, with mouse messages routed to the layer as the
// classroom routes them.
#ifndef GUI_VIDEO_TEST_BOARD_TEST_SUPPORT_H_
#define GUI_VIDEO_TEST_BOARD_TEST_SUPPORT_H_

#include <windows.h>

#include <string>
#include <vector>

#include "app/windows_manager/window_ex.h"
#include "gui/video/board_layer_control.h"

namespace board_test {

// Starts the toolkit once with "themes\default\" beside the test program.
void EnsureProductToolkit();
// Switches the product's theme and string table to English, or back to
// Chinese, for the windows opened next (from the test's thread).
void UseProductLanguage(bool english);

// Pumps the UI thread's messages until |done| holds (about 10 s at most).
bool PumpUntil(const std::function<bool()>& done);

class BoardWindow : public vel_comp::WindowEx {
 public:
  // The layer lies in an area of |width| x |height| with an opaque
  // background colour |area_argb| (0xAARRGGBB).
  BoardWindow(int width, int height, DWORD area_argb);

  std::wstring GetWindowClassName() const override { return L"BoardTestWindow"; }
  std::wstring GetWindowId() const override { return id_; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  // Creates and shows the window and waits for its first paint.
  bool Open();
  // Lays out and paints now.
  void Repaint();
  // A client pixel as last painted (0xRRGGBB).
  DWORD PixelAt(int x, int y) const;

  ui::BoardLayerControl* layer = nullptr;
  std::vector<ui::MultiBoardOpInfo> emitted;

 private:
  int width_;
  int height_;
  std::wstring id_;
};

}  // namespace board_test

#endif  // GUI_VIDEO_TEST_BOARD_TEST_SUPPORT_H_
