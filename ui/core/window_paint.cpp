// Painting of a toolkit window: the whole control tree goes into one 32-bit
// offscreen bitmap, whose alpha channel is repaired before it reaches the
// screen (GDI leaves alpha 0 in the pixels it touches).
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/animation/animation_manager.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/screen_metrics.h"
#include "ui/core/window.h"
#include "ui/render/dib_painter.h"

namespace ui {

namespace {

const int kAutoSizeProbe = 99999;

}  // namespace

// Rounds of placing in one layout: placing a node may ask for more, which
// the next round places; a node asking again each time it is placed would
// otherwise hold the paint for good.
const int kMaxArrangeRounds = 64;

void Window::QueueArrange(PlaceHolder* node) {
  auto it = arrange_queue_.find(node);
  // An expired entry at this address was a node since deleted.
  if (it != arrange_queue_.end() && !it->second.expired()) return;
  arrange_queue_[node] = node->GetWeakFlag();
}

bool Window::LocateInTree(PlaceHolder* node, int* depth, bool* shown) const {
  *depth = 0;
  *shown = true;
  PlaceHolder* top = node;
  for (PlaceHolder* at = node; at; at = at->GetHolder()) {
    if (!at->IsVisible()) *shown = false;
    ++*depth;
    top = at;
  }
  return root_ && top == static_cast<PlaceHolder*>(root_);
}

void Window::ArrangeQueued() {
  // Ancestors first: placing a box places what it holds. A node inside a
  // hidden box stays kept until the box shows; one gone, placed already or
  // out of this window's tree is forgotten.
  for (int round = 0; round < kMaxArrangeRounds && !arrange_queue_.empty(); ++round) {
    std::vector<std::pair<int, PlaceHolder*>> shown_nodes;
    for (auto it = arrange_queue_.begin(); it != arrange_queue_.end();) {
      PlaceHolder* node = it->first;
      int depth = 0;
      bool shown = false;
      if (it->second.expired() || !node->NeedsArrange() || node->GetWindow() != this ||
          !LocateInTree(node, &depth, &shown)) {
        it = arrange_queue_.erase(it);
        continue;
      }
      if (shown) shown_nodes.emplace_back(depth, node);
      ++it;
    }
    if (shown_nodes.empty()) return;
    std::stable_sort(shown_nodes.begin(), shown_nodes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : shown_nodes) {
      PlaceHolder* node = entry.second;
      // Placing an earlier one may have placed, hidden or deleted this one.
      auto it = arrange_queue_.find(node);
      if (it == arrange_queue_.end() || it->second.expired()) continue;
      int depth = 0;
      bool shown = false;
      if (!node->NeedsArrange() || node->GetWindow() != this || !LocateInTree(node, &depth, &shown)) {
        arrange_queue_.erase(it);
        continue;
      }
      if (!shown) continue;
      arrange_queue_.erase(it);
      node->SetPos(node->GetPos(true));
    }
  }
}

void Window::Invalidate(const RECT& rc) {
  if (!hwnd_ || building_while_painting_ > 0 || ::IsRectEmpty(&rc)) return;
  // The system sends a layered window no paint for what is invalid: it
  // paints the areas itself, each apart, so that a row added at the foot of
  // a list and the list's scroll bar do not repaint all the rows between.
  // A window whose shadow is drawn apart does the same.
  if (PaintsAreasApart()) {
    AddRepaintArea(rc);
    RequestPaint();
    return;
  }
  // Invalid rectangles are gathered and handed to the system once, when the
  // window paints: a relayout invalidates every control, and each system
  // call is a round trip to the Wine server. One posted WM_PAINT brings the
  // paint; a layered window is not sent one for its invalid region anyway.
  ::UnionRect(&pending_invalid_, &pending_invalid_, &rc);
  RequestPaint();
}

void Window::SetArrange(bool arrange) {
  if (arrange && building_while_painting_ > 0) return;
  layout_pending_ = arrange;
  if (arrange) RequestPaint();
}

void Window::RequestPaint() {
  if (!hwnd_ || paint_posted_) return;
  paint_posted_ = true;
  ::PostMessageW(hwnd_, WM_PAINT, kOwnPaintRequest, 0);
}

void Window::FlushInvalidRect() {
  paint_posted_ = false;
  if (::IsRectEmpty(&pending_invalid_)) return;
  ::InvalidateRect(hwnd_, &pending_invalid_, FALSE);
  pending_invalid_ = RECT{0, 0, 0, 0};
}

void Window::SetWindowAlpha(int alpha) {
  if (!root_) return;
  window_alpha_ = alpha;
  if (shadow_window_) {
    ApplySeparateAlpha(alpha);
    return;
  }
  Invalidate(root_->GetPos(true));
}

void Window::SetRenderOffset(POINT offset) {
  render_offset_ = offset;
  if (root_) Invalidate(root_->GetPos(true));
}

void Window::PlayShowAnimation() {
  if (!root_ || GlobalResources::GetWindowsMajorVersion() < 6) return;
  AnimationPlayer* player = root_->GetAnimationManager().SetFadeAlpha(true);
  window_alpha_ = 0;
  if (shadow_window_) ApplySeparateAlpha(0);
  player->SetCallback(
      vbase::BindWeakMember(&Window::SetWindowAlpha, this, std::placeholders::_1));
  root_->SetFadeVisible(true);
}

void Window::AutoSizeToRoot() {
  SIZE size = root_->EstimateSize(SIZE{kAutoSizeProbe, kAutoSizeProbe});
  if (size.cx < root_->GetMinWidth()) size.cx = root_->GetMinWidth();
  if (root_->GetMaxWidth() >= 0 && size.cx > root_->GetMaxWidth()) size.cx = root_->GetMaxWidth();
  if (size.cy < root_->GetMinHeight()) size.cy = root_->GetMinHeight();
  // The maximum height bounds whatever its sign, as in the layouts.
  if (size.cy > root_->GetMaxHeight()) size.cy = root_->GetMaxHeight();
  RECT window_rect;
  ::GetWindowRect(hwnd_, &window_rect);
  ::MoveWindow(hwnd_, window_rect.left, window_rect.top, size.cx, size.cy, TRUE);
}

void Window::Paint(bool own_request) {
  if (::IsIconic(hwnd_)) {
    FlushInvalidRect();
    PAINTSTRUCT ps;
    ::BeginPaint(hwnd_, &ps);
    ::EndPaint(hwnd_, &ps);
    return;
  }
  if (layout_pending_ && root_ && root_->NeedsArrange() &&
      (root_->GetFixedWidth() == kSizeAuto || root_->GetFixedHeight() == kSizeAuto)) {
    AutoSizeToRoot();
  }

  RECT client;
  ::GetClientRect(hwnd_, &client);
  // The layout comes first: what it moves is invalidated into this paint
  // rather than into one more.
  if (layout_pending_) {
    layout_pending_ = false;
    if (!::IsRectEmpty(&client) && root_) {
      if (root_->NeedsArrange()) {
        root_->SetPos(client);
        if (offscreen_dc_) ::DeleteDC(offscreen_dc_);
        DibPainter::DeleteBitmap(offscreen_bitmap_);
        offscreen_dc_ = nullptr;
        offscreen_bitmap_ = nullptr;
        offscreen_bits_ = nullptr;
      } else {
        ArrangeQueued();
      }
      if (show_animation_pending_) {
        show_animation_pending_ = false;
        PlayShowAnimation();
      }
    }
  }

  FlushInvalidRect();
  RECT update = {0, 0, 0, 0};
  // A window that paints areas apart onto the picture it keeps has nothing
  // to ask the system when it asked for the paint itself: what the system
  // finds invalid comes with the system's own WM_PAINT.
  const bool own_areas_only = own_request && PaintsAreasApart() && offscreen_bitmap_;
  if (!own_areas_only) ::GetUpdateRect(hwnd_, &update, FALSE);
  // A veiled window is shown by its next paint while visible, whether or
  // not anything changed (its picture may be whole from a paint while hidden).
  const bool unveil = veiled_ && ::IsWindowVisible(hwnd_);
  if (::IsRectEmpty(&update) && !show_animation_pending_ && scroll_repaint_.empty() && !unveil) return;

  RECT window_rect;
  ::GetWindowRect(hwnd_, &window_rect);
  const SIZE screen = ScreenMetrics::PrimaryScreenSize();
  const int screen_width = screen.cx;
  const int screen_height = screen.cy;
  // The part of a window hanging off the screen was never invalidated.
  if (window_rect.left < 0 && update.left == -window_rect.left) update.left = client.left;
  if (window_rect.top < 0 && update.top == -window_rect.top) update.top = client.top;
  if (window_rect.right > screen_width && update.right == screen_width - window_rect.left) {
    update.right = client.right;
  }
  if (window_rect.bottom > screen_height && update.bottom == screen_height - window_rect.top) {
    update.bottom = client.bottom;
  }

  // Only what the system found invalid needs its paint begun and ended:
  // areas painted apart are presented through a context of their own, and
  // each of the two calls, with the caret hidden and shown around them, is
  // a round trip to the Wine server on every new row of a chat.
  const bool system_invalid = !::IsRectEmpty(&update);
  PAINTSTRUCT ps = {};
  if (system_invalid) ::BeginPaint(hwnd_, &ps);

  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (!paint_dc_) paint_dc_ = ::GetDC(hwnd_);
  if (!offscreen_bitmap_ && width > 0 && height > 0) {
    offscreen_dc_ = ::CreateCompatibleDC(paint_dc_);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = width * height * 4;
    offscreen_bitmap_ =
        ::CreateDIBSection(paint_dc_, &info, DIB_RGB_COLORS, &offscreen_bits_, nullptr, 0);
    DibPainter::RegisterBitmap(offscreen_bitmap_, true);
    alpha_painting_ = !IsShadowAttached();
    update = client;
  }
  if (!offscreen_bitmap_ || !offscreen_bits_ || !root_) {
    if (system_invalid) ::EndPaint(hwnd_, &ps);
    return;
  }
  RECT clipped;
  if (!::IntersectRect(&clipped, &update, &client)) clipped = RECT{0, 0, 0, 0};
  update = clipped;

  // Clear the dirty part; the rest keeps the previous paint.
  DWORD* pixels = static_cast<DWORD*>(offscreen_bits_);
  for (int y = update.top; y < update.bottom; ++y) {
    DWORD* row = pixels + static_cast<size_t>(height - 1 - y) * width;
    std::fill(row + update.left, row + update.right, 0u);
  }

  HGDIOBJ old_bitmap = ::SelectObject(offscreen_dc_, offscreen_bitmap_);
  HRGN saved_clip = ::CreateRectRgn(0, 0, 0, 0);
  bool had_clip = ::GetClipRgn(offscreen_dc_, saved_clip) == 1;
  POINT origin;
  ::GetWindowOrgEx(offscreen_dc_, &origin);
  RECT device_update = update;
  ::OffsetRect(&device_update, -origin.x, -origin.y);
  HRGN update_region = ::CreateRectRgnIndirect(&device_update);
  ::ExtSelectClipRgn(offscreen_dc_, update_region, RGN_AND);
  ::SetWindowOrgEx(offscreen_dc_, origin.x + render_offset_.x, origin.y + render_offset_.y,
                   nullptr);
  root_->Paint(offscreen_dc_, update);
  ::SetWindowOrgEx(offscreen_dc_, origin.x, origin.y, nullptr);

  RepairAlpha(update);
  RECT presented = update;
  std::vector<RECT> painted_apart;
  PaintScrolledAreas(update, &presented, &painted_apart);

  if (layered_) {
    UpdateLayeredArea(presented, POINT{window_rect.left, window_rect.top}, SIZE{width, height});
  } else {
    if (system_invalid) {
      ::BitBlt(ps.hdc, update.left, update.top, update.right - update.left, update.bottom - update.top,
               offscreen_dc_, update.left, update.top, SRCCOPY);
    }
    // The paint's own context shows only what the system found invalid. A
    // context kept from before the window was last layered or not may no
    // longer reach the screen: one is taken for these.
    if (!painted_apart.empty()) {
      HDC window_dc = ::GetDC(hwnd_);
      for (const RECT& area : painted_apart) {
        ::BitBlt(window_dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 offscreen_dc_, area.left, area.top, SRCCOPY);
      }
      ::ReleaseDC(hwnd_, window_dc);
    }
  }
  if (unveil) ShowOrdinary();
  if (system_invalid) ::EndPaint(hwnd_, &ps);
  if (shadow_window_) {
    // Wine raises a window the X server exposes, without a word to it: the
    // shadow goes back beneath it.
    if (!::IsRectEmpty(&ps.rcPaint)) FollowWithShadow();
    const RECT margin = GetShadowMargin();
    const bool band = margin.left > 0 || margin.top > 0 || margin.right > 0 || margin.bottom > 0;
    if (band && !::IsZoomed(hwnd_) && shadow_window_->NeedsPicture(SIZE{width, height})) {
      const RECT content = {margin.left, margin.top, width - margin.right, height - margin.bottom};
      shadow_window_->SetPicture(offscreen_bits_, SIZE{width, height}, content,
                                 kContentCornerCut);
      shadow_window_->Follow(true);
    }
  }

  ::SelectObject(offscreen_dc_, old_bitmap);
  ::SelectClipRgn(offscreen_dc_, had_clip ? saved_clip : nullptr);
  ::DeleteObject(saved_clip);
  ::DeleteObject(update_region);
}

void Window::UpdateLayeredArea(const RECT& dirty, POINT position, SIZE size) {
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(window_alpha_), AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO info = {};
  info.cbSize = sizeof(info);
  info.pptDst = &position;
  info.psize = &size;
  info.hdcSrc = offscreen_dc_;
  info.pptSrc = &source;
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  // The system keeps the picture it was given last: once it has a whole one
  // of this size and alpha, only the area painted now is copied and
  // blended. A whole update costs several times the painting itself.
  const bool whole = !layered_picture_valid_ || size.cx != layered_size_.cx ||
                     size.cy != layered_size_.cy || window_alpha_ != layered_alpha_;
  info.prcDirty = whole ? nullptr : &dirty;
  bool updated = ::UpdateLayeredWindowIndirect(hwnd_, &info) != FALSE;
  if (!updated && info.prcDirty) {
    info.prcDirty = nullptr;
    updated = ::UpdateLayeredWindowIndirect(hwnd_, &info) != FALSE;
  }
  layered_picture_valid_ = updated;
  layered_size_ = size;
  layered_alpha_ = window_alpha_;
}

void Window::RepairAlpha(const RECT& update) {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  BYTE* bits = static_cast<BYTE*>(offscreen_bits_);
  // Makes the pixels of |area| opaque, row by row; |columns| narrows each
  // row y to the columns [first, last) it repairs.
  auto make_opaque = [&](const RECT& area, auto&& columns) {
    RECT rc;
    if (!::IntersectRect(&rc, &area, &client)) return;
    for (int y = rc.top; y < rc.bottom; ++y) {
      BYTE* row = bits + static_cast<size_t>(height - 1 - y) * width * 4;
      int first = rc.left, last = rc.right;
      columns(y, &first, &last);
      for (int x = first; x < last; ++x) row[x * 4 + 3] = 255;
    }
  };

  RECT area;
  RECT padding_pos = root_->GetPaddingPos();
  if (IsShadowAttached() && render_offset_.x == 0 && render_offset_.y == 0) {
    if (!::IntersectRect(&area, &update, &padding_pos)) return;
    RECT padding = root_->GetLayout()->GetPadding();
    const int pl = padding.left + 1, pt = padding.top + 1;
    const int pr = padding.right + 1, pb = padding.bottom + 1;
    RECT root_rect = root_->GetPos(true);
    // Everything but the four corner pixels of the content, which keep the
    // alpha of the round corners.
    make_opaque(area, [&](int y, int* first, int* last) {
      if (y >= pt && y < root_rect.bottom - pb) return;  // the whole row
      *first = std::max(*first, pl);
      *last = std::min(*last, static_cast<int>(root_rect.right - pr));
    });
    return;
  }
  const RECT& fix = alpha_fix_corner_;
  if (fix.left <= 0 && fix.top <= 0 && fix.right <= 0 && fix.bottom <= 0) return;
  RECT inner = {padding_pos.left + fix.left, padding_pos.top + fix.top,
                padding_pos.right - fix.right, padding_pos.bottom - fix.bottom};
  if (!::IntersectRect(&area, &update, &inner)) return;
  make_opaque(area, [](int, int*, int*) {});
}

}  // namespace ui
