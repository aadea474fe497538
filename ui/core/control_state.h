#ifndef UI_CORE_CONTROL_STATE_H_
#define UI_CORE_CONTROL_STATE_H_

#include <windows.h>

#include <map>
#include <string>

#include "ui/image/image.h"

namespace ui {

class Control;

enum ControlStateType {
  kControlStateNormal = 0,
  kControlStateHot = 1,
  kControlStatePushed = 2,
  kControlStateDisabled = 3,
};

enum StateImageType {
  kStateImageBk = 0,
  kStateImageFore = 1,
  kStateImageSelectedBk = 2,
  kStateImageSelectedFore = 3,
};

// A control's colour name per interaction state.
class StateColorMap {
 public:
  void SetControl(Control* control) { control_ = control; }
  std::wstring& operator[](ControlStateType state) { return colors_[state]; }
  std::wstring GetColor(ControlStateType state) const;
  bool HasHotColor() const { return !GetColor(kControlStateHot).empty(); }
  void PaintStatusColor(HDC dc, const RECT& paint_rect, ControlStateType state);

 private:
  Control* control_ = nullptr;
  std::map<ControlStateType, std::wstring> colors_;
};

// A control's image per interaction state, for one kind of state image.
class StateImage {
 public:
  void SetControl(Control* control) { control_ = control; }
  Image& operator[](ControlStateType state) { return images_[state]; }
  bool HasHotImage() const;
  bool PaintStatusImage(HDC dc, ControlStateType state, const std::wstring& modifier);
  // The first image of the normal, hot, pushed, disabled states that names a file.
  Image* GetEstimateImage();
  void ClearCache();

 private:
  Control* control_ = nullptr;
  std::map<ControlStateType, Image> images_;
};

// The four kinds of state images of a control.
class StateImageMap {
 public:
  void SetControl(Control* control);
  void SetImage(StateImageType type, ControlStateType state, const std::wstring& image_string);
  std::wstring GetImageString(StateImageType type, ControlStateType state);
  Image& GetImage(StateImageType type, ControlStateType state) {
    return state_images_[type][state];
  }
  bool HasHotImage() const;
  bool PaintStatusImage(HDC dc, StateImageType type, ControlStateType state,
                        const std::wstring& modifier = L"");
  Image* GetEstimateImage();
  void ClearCache();

 private:
  std::map<StateImageType, StateImage> state_images_;
};

}  // namespace ui

#endif  // UI_CORE_CONTROL_STATE_H_
