/*
 * Chooses and paints the colour and the images that fit a control's interaction state. A
 * StateImageMap groups images by type and passes each request to one StateImage, which holds a
 * record per state and draws through its control's DrawImage. While the control has a hot fade,
 * normal and hot are blended by its hot alpha; otherwise a state without a colour or image falls
 * back to another one. Image painting needs SetControl first.
 */
#include "ui/core/control_state.h"

#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/render/render_helper.h"

namespace ui {

std::wstring StateColorMap::GetColor(ControlStateType state) const {
  auto it = colors_.find(state);
  return it == colors_.end() ? std::wstring() : it->second;
}

void StateColorMap::PaintStatusColor(HDC dc, const RECT& paint_rect, ControlStateType state) {
  // Normal and hot take the same path here: the hot alpha alone decides how much of the hot colour
  // covers the normal one, so the state change itself causes no jump.
  if (control_ && control_->HasHotFade() &&
      (state == kControlStateNormal || state == kControlStateHot) && HasHotColor()) {
    std::wstring normal = GetColor(kControlStateNormal);
    if (!normal.empty()) RenderHelper::FillColorByName(dc, paint_rect, normal);
    int hot_alpha = control_->GetHotAlpha();
    if (hot_alpha > 0) {
      RenderHelper::FillColorByName(dc, paint_rect, GetColor(kControlStateHot),
                                    static_cast<BYTE>(hot_alpha));
    }
    return;
  }
  // The order of these tests lets fallbacks chain: with only a normal colour set, pushed becomes
  // hot here and normal on the next line. Disabled goes straight to normal.
  if (state == kControlStatePushed && GetColor(state).empty()) state = kControlStateHot;
  if (state == kControlStateHot && GetColor(state).empty()) state = kControlStateNormal;
  if (state == kControlStateDisabled && GetColor(state).empty()) state = kControlStateNormal;
  std::wstring color = GetColor(state);
  if (!color.empty()) {
    RenderHelper::FillColor(dc, paint_rect, GlobalResources::GetTextColorValue(color));
  }
}

// A record can exist with an empty string, because lookups by [] create it, so finding the key is
// not enough.
bool StateImage::HasHotImage() const {
  auto it = images_.find(kControlStateHot);
  return it != images_.end() && !it->second.image_attribute.image_string.empty();
}

bool StateImage::PaintStatusImage(HDC dc, ControlStateType state, const std::wstring& modifier) {
  if (!control_) return false;
  if (control_->HasHotFade() && (state == kControlStateNormal || state == kControlStateHot)) {
    Image& normal = images_[kControlStateNormal];
    Image& hot = images_[kControlStateHot];
    const double a = control_->GetHotAlpha() / 255.0;
    const ImageAttribute& na = normal.image_attribute;
    const ImageAttribute& ha = hot.image_attribute;
    // Both states show the same picture, so it is drawn once with a mixed fade. With hot alpha 51,
    // a is 0.2; fades of 200 for hot and 101 for normal give 40 + 80.8, cut to 120.
    if (na.file == ha.file && ::EqualRect(&na.source, &ha.source)) {
      int fade = static_cast<int>(ha.fade * a + na.fade * (1 - a));
      return control_->DrawImage(dc, hot, modifier, fade);
    }
    bool drawn = control_->DrawImage(dc, normal, modifier);
    int hot_fade = static_cast<int>(ha.fade * control_->GetHotAlpha() / 255);
    // The hot image is drawn before drawn is tested, so a successful normal image never skips it.
    return control_->DrawImage(dc, hot, modifier, hot_fade) || drawn;
  }
  if (state == kControlStatePushed &&
      images_[kControlStatePushed].image_attribute.image_string.empty()) {
    state = kControlStateHot;
    images_[kControlStateHot].image_attribute.fade = 255;
  }
  if (state == kControlStateHot && images_[kControlStateHot].image_attribute.image_string.empty()) {
    state = kControlStateNormal;
  }
  if (state == kControlStateDisabled &&
      images_[kControlStateDisabled].image_attribute.image_string.empty()) {
    state = kControlStateNormal;
  }
  return control_->DrawImage(dc, images_[state], modifier);
}

Image* StateImage::GetEstimateImage() {
  // The first record with a file wins, normal before the others. The pointer refers to the record
  // inside the map, which keeps ownership.
  for (ControlStateType state : {kControlStateNormal, kControlStateHot, kControlStatePushed,
                                 kControlStateDisabled}) {
    auto it = images_.find(state);
    if (it != images_.end() && !it->second.image_attribute.file.empty()) return &it->second;
  }
  return nullptr;
}

void StateImage::ClearCache() {
  for (auto& entry : images_) entry.second.ClearCache();
}

void StateImageMap::SetControl(Control* control) {
  for (StateImageType type :
       {kStateImageBk, kStateImageFore, kStateImageSelectedBk, kStateImageSelectedFore}) {
    // Indexing creates the four groups, so later finds by these types succeed.
    state_images_[type].SetControl(control);
  }
}

void StateImageMap::SetImage(StateImageType type, ControlStateType state,
                             const std::wstring& image_string) {
  state_images_[type][state].SetImageString(image_string);
}

std::wstring StateImageMap::GetImageString(StateImageType type, ControlStateType state) {
  // Asking for an unset state leaves an empty record behind, which is why this method cannot be
  // const.
  return state_images_[type][state].image_attribute.image_string;
}

bool StateImageMap::HasHotImage() const {
  for (const auto& entry : state_images_) {
    if (entry.second.HasHotImage()) return true;
  }
  return false;
}

bool StateImageMap::PaintStatusImage(HDC dc, StateImageType type, ControlStateType state,
                                     const std::wstring& modifier) {
  auto it = state_images_.find(type);
  if (it == state_images_.end()) return false;
  return it->second.PaintStatusImage(dc, state, modifier);
}

Image* StateImageMap::GetEstimateImage() {
  // Only the background group takes part in size estimation.
  auto it = state_images_.find(kStateImageBk);
  return it == state_images_.end() ? nullptr : it->second.GetEstimateImage();
}

void StateImageMap::ClearCache() {
  for (auto& entry : state_images_) entry.second.ClearCache();
}

}  // namespace ui
