/*
 * Adds a lasting on/off state to a button. Activation and the "selected" attribute both end in
 * Selected, which stores the flag, notifies the window and repaints. The paint methods branch on
 * that flag: while it is off they defer to the button, while it is on they use the selected
 * colours kept here and the selected images in the inherited image store. Because Selected is
 * virtual, a derived class can add its own rules to both routes.
 */
#ifndef UI_CONTROL_CHECK_BOX_H_
#define UI_CONTROL_CHECK_BOX_H_

#include "ui/control/button.h"

namespace ui {

// A button with a selected flag and its own images, colours and text colour
// while selected.
template <typename Base>
class CheckBoxTemplate : public ButtonTemplate<Base> {
 public:
  CheckBoxTemplate() { selected_state_colors_.SetControl(this); }

  // Replaces the button's version, so toggling raises a select or unselect event and no click. It
  // also works without a window; Selected then changes the flag without notifying.
  void Activate() override {
    if (!this->IsActivatable()) return;
    Selected(!selected_, true);
  }

  Image* GetEstimateImage() override {
    if (!this->bk_image_.image_attribute.file.empty()) return &this->bk_image_;
    // The first image that has a file is returned: the background image, then the plain state
    // images from normal to disabled, then the selected ones. A control with nothing but a
    // selected hot image still gets that one.
    for (StateImageType kind : {kStateImageBk, kStateImageSelectedBk}) {
      for (ControlStateType state : {kControlStateNormal, kControlStateHot, kControlStatePushed,
                                     kControlStateDisabled}) {
        Image& image = this->state_images_.GetImage(kind, state);
        if (!image.image_attribute.file.empty()) return &image;
      }
    }
    return nullptr;
  }

  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    static const wchar_t* const kStates[] = {L"normal", L"hot", L"pushed", L"disabled"};
    if (name == L"selected") {
      Selected(value == L"true", true);
      return;
    }
    if (name == L"selectedtextcolor") {
      SetSelectedTextColor(value);
      return;
    }
    for (int i = 0; i < 4; ++i) {
      // The index doubles as the enum value, so kStates must list the words in the order of
      // ControlStateType. For "selectedhotimage", i = 1 gives the word "hot", and the image is
      // stored for that state.
      ControlStateType state = static_cast<ControlStateType>(i);
      std::wstring word = kStates[i];
      if (name == L"selected" + word + L"image") {
        SetSelectedStateImage(state, value);
        return;
      }
      if (name == L"selectedfore" + word + L"image") {
        SetSelectedForeStateImage(state, value);
        return;
      }
      if (name == L"selected" + word + L"color") {
        SetSelectedStateColor(state, value);
        return;
      }
    }
    ButtonTemplate<Base>::SetAttribute(name, value);
  }

  void PaintStatusColor(HDC dc) override {
    if (!selected_) {
      ButtonTemplate<Base>::PaintStatusColor(dc);
      return;
    }
    selected_state_colors_.PaintStatusColor(dc, this->paint_rect_, this->state_);
  }

  void PaintStatusImage(HDC dc) override {
    if (!selected_) {
      ButtonTemplate<Base>::PaintStatusImage(dc);
      return;
    }
    this->state_images_.PaintStatusImage(dc, kStateImageSelectedBk, this->state_);
    this->state_images_.PaintStatusImage(dc, kStateImageSelectedFore, this->state_);
  }

  void PaintText(HDC dc) override {
    if (!selected_) {
      ButtonTemplate<Base>::PaintText(dc);
      return;
    }
    std::wstring text = this->GetText();
    if (text.empty()) return;
    // Hover and press do not change the text colour while selected. An empty selected colour falls
    // back to the normal one, and the disabled colour overrides both.
    std::wstring color = selected_text_color_.empty()
                             ? this->GetStateTextColor(kControlStateNormal)
                             : selected_text_color_;
    if (!this->IsEnabled()) color = this->GetStateTextColor(kControlStateDisabled);
    RenderHelper::DrawText(dc, this->TextRect(), text, GlobalResources::GetTextColorValue(color),
                           this->font_, this->text_style_, 255, false);
  }

  virtual void Selected(bool selected, bool send_event) {
    // An unchanged value returns early, so repeated calls raise no duplicate events.
    if (selected == selected_) return;
    selected_ = selected;
    if (this->window_ && send_event) {
      // The handler may destroy this control; the weak flag, taken beforehand, tells whether
      // members may still be touched.
      std::weak_ptr<vbase::WeakFlag> alive = this->GetWeakFlag();
      this->window_->SendNotify(this, selected_ ? kEventSelect : kEventUnSelect);
      if (alive.expired()) return;
    }
    this->Invalidate();
  }
  bool IsSelected() const { return selected_; }

  void SetSelectedStateImage(ControlStateType state, const std::wstring& image) {
    this->state_images_.SetImage(kStateImageSelectedBk, state, image);
    this->ArrangeOrInvalidate();
  }
  void SetSelectedForeStateImage(ControlStateType state, const std::wstring& image) {
    this->state_images_.SetImage(kStateImageSelectedFore, state, image);
    this->ArrangeOrInvalidate();
  }
  std::wstring GetSelectedStateColor(ControlStateType state) const {
    return selected_state_colors_.GetColor(state);
  }
  void SetSelectedStateColor(ControlStateType state, const std::wstring& color) {
    selected_state_colors_[state] = color;
    this->Invalidate();
  }
  std::wstring GetSelectedTextColor() const { return selected_text_color_; }
  void SetSelectedTextColor(const std::wstring& color) {
    selected_text_color_ = color;
    this->Invalidate();
  }

 protected:
  bool selected_ = false;
  std::wstring selected_text_color_;
  StateColorMap selected_state_colors_;
};

typedef CheckBoxTemplate<Control> CheckBox;
typedef CheckBoxTemplate<Box> CheckBoxBox;

}  // namespace ui

#endif  // UI_CONTROL_CHECK_BOX_H_
