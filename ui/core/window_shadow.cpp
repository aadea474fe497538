/*
 * Builds the box that draws the shadow around a skin's root, and takes its band away while the
 * window is maximized. SetMaximized changes the box that WrapRoot made, so it does nothing before
 * WrapRoot has run; both keep margin_ equal to the box's padding.
 */
#include "ui/core/window_shadow.h"

#include "ui/core/box.h"

namespace ui {

namespace {

const wchar_t kShadowImage[] = L"file='../public/bk/bk_shadow.png' corner='30,30,30,30'";

}  // namespace

RECT WindowShadow::GetMargin() const { return attached_ ? margin_ : RECT{0, 0, 0, 0}; }

Box* WindowShadow::WrapRoot(Box* skin_root) {
  if (!attached_) return skin_root;
  shadow_box_ = new Box(new Layout());
  shadow_box_->GetLayout()->SetPadding(margin_);
  int width = skin_root->GetFixedWidth();
  // A negative fixed size passes through unchanged; a real one grows by both bands, so 300 becomes
  // 300 + 14 + 14 = 328.
  if (width >= 0) width += margin_.left + margin_.right;
  int height = skin_root->GetFixedHeight();
  if (height >= 0) height += margin_.top + margin_.bottom;
  shadow_box_->SetFixedWidth(width, false);
  shadow_box_->SetFixedHeight(height);
  skin_root->SetBorderRound(SIZE{kContentRound, kContentRound});
  skin_root->Invalidate();
  shadow_box_->Add(skin_root);
  shadow_box_->SetBkImage(kShadowImage);
  return shadow_box_;
}

void WindowShadow::SetMaximized(bool maximized) {
  if (!attached_ || !shadow_box_) return;
  const LONG band = maximized ? 0 : kShadowWidth;
  const LONG round = maximized ? 0 : kContentRound;
  margin_ = RECT{band, band, band, band};
  shadow_box_->GetLayout()->SetPadding(margin_);
  if (Control* content = shadow_box_->GetItemAt(0)) {
    content->SetBorderRound(SIZE{round, round});
    content->Invalidate();
  }
}

}  // namespace ui
