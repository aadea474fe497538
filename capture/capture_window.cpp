/*
 * Covers all monitors with a topmost window showing a frozen desktop, lets the user drag out a
 * selection and annotate it, and sends or saves the result. The mouse handlers follow state_ from
 * no selection through dragging to selected, and a right click leads back. The corners x1_ to y2_
 * decide where frame, tool bars and size tip go. Sending and saving both take their picture from
 * ComposeAndCrop, and result_path_ carries a sent file to the final message. SetSendInfo has to
 * run before the window is created, because InitWindow measures its text.
 */
#include "capture/capture_window.h"

#include <gdiplus.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>

#include "app/modal_wnd/file_dialog_ex.h"
#include "base/file/file_util.h"
#include "base/log/log.h"
#include "base/time/time.h"
#include "base/util/string_printf.h"
#include "base/util/unicode_conversion.h"
#include "capture/capture_edit.h"
#include "capture/capture_manager.h"
#include "capture/color_palette.h"
#include "capture/track_cursor.h"
#include "capture/zoom_image.h"
#include "ui/control/label.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace {

const int kNear = 3;  // pixels of tolerance around the frame's edges

// Paints the frozen desktop from memory (scaled to the window when the
// desktop was grabbed at a DPI scale), so nothing of it is written to disk.
class CaptureBackground : public ui::Control {
 public:
  explicit CaptureBackground(const CaptureWindow* window) : window_(window) {}
  void PaintBkImage(HDC dc) override {
    HBITMAP bitmap = window_->GetDesktopBitmap();
    // Without a grabbed desktop the control's normal background is painted.
    if (!bitmap) {
      ui::Control::PaintBkImage(dc);
      return;
    }
    BITMAP info = {};
    ::GetObjectW(bitmap, sizeof(info), &info);
    HDC memory = ::CreateCompatibleDC(dc);
    // A bitmap can be selected into one device context at a time. It is released again below, or
    // ComposeAndCrop could not select the same desktop bitmap.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // The desktop fills the whole control; a paint of part of it (the
    // selection moved, a handle repainted) copies only that part.
    const RECT rc = GetPos();
    const RECT& part = paint_rect_;
    // Equal sizes map pixel to pixel. At 125 percent a 1920-pixel-wide control has a
    // 2400-pixel-wide bitmap, and the whole picture is scaled down instead.
    if (info.bmWidth == rc.right - rc.left && info.bmHeight == rc.bottom - rc.top) {
      ::BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, memory,
               part.left - rc.left, part.top - rc.top, SRCCOPY);
    } else {
      ::SetStretchBltMode(dc, HALFTONE);
      ::StretchBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, memory, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }

 private:
  // Borrowed from the window that created this control; the bitmap it hands out stays the window's
  // and must not be deleted here.
  const CaptureWindow* window_;
};

// The tolerance counts on both sides: an edge at 100 is near for 97 to 103.
bool Near(int a, int b) { return std::abs(a - b) <= kNear; }

std::wstring LangText(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// The width of a text in a font of the global table (labels measure only
// once laid out).
int MeasureTextWidth(const std::wstring& text, int font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, ui::GlobalResources::GetFont(font));
  SIZE size = {0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return size.cx;
}

// Drops the last character, both halves of a surrogate pair together.
void DropLastCharacter(std::wstring& text) {
  if (text.empty())
    return;
  const wchar_t last = text.back();
  text.pop_back();
  // Code points above U+FFFF take two units, a high one (D800 to DBFF) followed by a low one (DC00
  // to DFFF). Removing just the low one would leave invalid text.
  if (last >= 0xDC00 && last <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
    text.pop_back();
}

}  // namespace

// Applies one mouse step to the raw drag corners. A move shifts by the difference from the
// previous point, so (10,10) to (15,12) adds 5 and 2; edges and corners jump to the point itself.
// The corners may cross, leaving left greater than right, until they are sorted elsewhere.
void TrackRect(RECT& rect, POINT point, POINT previous, int hit_code) {
  switch (hit_code) {
    case vel_comp::kTrackNone: rect = RECT{point.x, point.y, point.x, point.y}; break;
    case vel_comp::kTrackMove: ::OffsetRect(&rect, point.x - previous.x, point.y - previous.y); break;
    case vel_comp::kTrackLeft: rect.left = point.x; break;
    case vel_comp::kTrackRight: rect.right = point.x; break;
    case vel_comp::kTrackTop: rect.top = point.y; break;
    case vel_comp::kTrackBottom: rect.bottom = point.y; break;
    case vel_comp::kTrackTopRight: rect.right = point.x; rect.top = point.y; break;
    case vel_comp::kTrackTopLeft: rect.left = point.x; rect.top = point.y; break;
    case vel_comp::kTrackBottomRight: rect.right = point.x; rect.bottom = point.y; break;
    case vel_comp::kTrackBottomLeft: rect.left = point.x; rect.bottom = point.y; break;
    default: break;
  }
}

// The bitmap stays the caller's. GDI+ must have been started, and the encoder lookup must find
// PNG, or nothing is written.
bool SavePngFile(HBITMAP bitmap, const std::wstring& path) {
  if (!bitmap || path.empty())
    return false;
  // FromHBITMAP can return an object that failed to load, hence the status check as well as the
  // null check. The image is destroyed on return, before callers delete the bitmap under it.
  std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
  CLSID encoder;
  if (!image || image->GetLastStatus() != Gdiplus::Ok || !vel_comp::GetImageEncoderClsid(L"image/png", &encoder))
    return false;
  return image->Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

CaptureWindow::CaptureWindow(const std::wstring& user_data_folder) : user_data_folder_(user_data_folder) {}

CaptureWindow::~CaptureWindow() {
  if (desktop_bitmap_)
    ::DeleteObject(desktop_bitmap_);
}

// InitWindow also passes this function to the color palette as its control factory, so tags used
// there must be resolved here too.
ui::Control* CaptureWindow::CreateControl(const std::wstring& tag) {
  if (tag == L"CaptureEdit")
    return new CCaptureEdit();
  if (tag == L"ColorBlock")
    return new CColorBlock();
  if (tag == L"BrushBlock")
    return new CBrushBlock();
  if (tag == L"CaptureBackground")
    return new CaptureBackground(this);
  return nullptr;
}

void CaptureWindow::SetSendInfo(const std::wstring& text) {
  if (text.empty())
    return;
  std::wstring kept = LangText(L"STRING_CAPTUREFORM_SENDINFO");
  // The slot is replaced by hand instead of through a format call, so percent signs in the
  // caller's text stay literal.
  const size_t slot = kept.find(L"%s");
  if (slot == std::wstring::npos)
    kept += text;
  else
    kept.replace(slot, 2, text);
  // The label's budget: characters plus UTF-8 bytes at most 128.
  size_t bytes = vbase::UTF16ToUTF8(kept).size();
  if (kept.size() + bytes > 128) {
    kept.resize(std::min<size_t>(kept.size(), 64));
    // After a cut to 64, bytes still counts the longer text, so the sum exceeds 128 and the loop
    // runs at least once. That removes half a surrogate pair left by the cut. Fifty characters of
    // three bytes each cost 200 and shrink to 32, which cost 32 + 96 = 128.
    while (!kept.empty() && kept.size() + bytes > 128) {
      DropLastCharacter(kept);
      bytes = vbase::UTF16ToUTF8(kept).size();
    }
    kept += L"...";
  }
  send_info_ = kept;
}

void CaptureWindow::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventAll,
                                vbase::BindWeakMember(&CaptureWindow::OnBubbledEvent, this, std::placeholders::_1));
  // The virtual screen spans all monitors. Its origin is negative when a monitor lies left of or
  // above the primary one, so screen positions need screen_x_ and screen_y_ subtracted to become
  // window positions.
  screen_width_ = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screen_height_ = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  screen_x_ = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  screen_y_ = ::GetSystemMetrics(SM_YVIRTUALSCREEN);

  // The scale is a percentage of 96 DPI: 120 gives 125 and 144 gives 150. If the value is absent,
  // not a DWORD or not positive, dpi_scale_ keeps its earlier value.
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"CONTROL PANEL\\DESKTOP\\WINDOWMETRICS", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD dpi = 0;
    DWORD size = sizeof(dpi);
    DWORD type = 0;
    if (::RegQueryValueExW(key, L"AppliedDPI", nullptr, &type, reinterpret_cast<BYTE*>(&dpi), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && static_cast<int>(dpi) > 0)
      dpi_scale_ = static_cast<int>(dpi) * 100 / 96;
    ::RegCloseKey(key);
  }

  capture_edit_ = dynamic_cast<CCaptureEdit*>(FindControl(L"capture_edit"));
  // ResetTools clears the option buttons by this list, and OnBubbledEvent maps the same names to
  // tools. A new tool has to be added in both places.
  option_names_ = {L"rectangle_option", L"ellipse_option", L"line_option",  L"brush_option",
                   L"arrow_option",     L"text_option",    L"mosaic_option", L"gauss_option"};
  toolbar_button_ = dynamic_cast<ui::Box*>(FindControl(L"toolbar_button"));
  if (toolbar_button_) {
    palette_ = CColorPalette::Create(true, [this](const std::wstring& tag) { return CreateControl(tag); });
    toolbar_button_->Add(palette_);
    palette_->InitControl();
    palette_->SetFadeVisible(false);
    if (capture_edit_)
      capture_edit_->SetPalette(palette_);
  }

  // Room needed by the send label: a 100-pixel text with a left margin of 10 makes the label 140
  // wide and the buttons' box 150 wider.
  int extra = 0;
  auto* send_info = dynamic_cast<ui::Label*>(FindControl(L"send_info"));
  if (send_info && !send_info_.empty()) {
    send_info->SetText(send_info_);
    const int width = MeasureTextWidth(send_info_, 0);
    send_info->SetFixedWidth(width + 40);
    extra = width + 40 + send_info->GetMargin().left;
  }
  if (toolbar_button_) {
    // The buttons' box grows by the label, so the send button stays inside.
    toolbar_width_ = toolbar_button_->GetFixedWidth() + extra;
    toolbar_button_->SetFixedWidth(toolbar_width_);
  }
  auto* send_info2 = dynamic_cast<ui::Label*>(FindControl(L"send_info2"));
  if (send_info2 && !send_info_.empty()) {
    send_info2->SetText(send_info_);
    toolbar2_width_ = MeasureTextWidth(send_info_, 0) + 16;
  }
  if (auto* tip_head = dynamic_cast<ui::Label*>(FindControl(L"tip_head")))
    tip_head->SetText(LangText(L"STRING_CAPTUREFORM_SIZEINFO"));
  if (auto* tip_size = dynamic_cast<ui::Label*>(FindControl(L"tip_size")))
    tip_size->SetText(L"(0*0)");

  // Grabbed before the window is stretched over the screen below, so the window does not cover
  // what it should show.
  GrabDesktop();
  UpdateToolbar(false);
  UpdateSizeTip();

  ::SetWindowLongW(GetHWND(), GWL_EXSTYLE, ::GetWindowLongW(GetHWND(), GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  ::SetWindowPos(GetHWND(), HWND_TOPMOST, screen_x_, screen_y_, screen_width_, screen_height_, SWP_NOACTIVATE);
  // Measures the client area, so it has to follow the SetWindowPos that gives the window its full
  // size.
  LayoutSelectFrame(GetSelectRect());
  ::SetForegroundWindow(GetHWND());
  ::SetActiveWindow(GetHWND());
}

void CaptureWindow::GrabDesktop() {
  const int s = dpi_scale_;
  // Window units are turned into grabbed pixels: 1920 at a scale of 125 becomes 2400.
  const int width = s * screen_width_ / 100;
  const int height = s * screen_height_ / 100;
  HDC display = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC memory = ::CreateCompatibleDC(display);
  // Made from the display context, because a fresh memory context holds a monochrome bitmap and a
  // compatible one would be monochrome too.
  HBITMAP bitmap = ::CreateCompatibleBitmap(display, width, height);
  if (bitmap) {
    // CAPTUREBLT brings layered windows, such as translucent ones, into the picture.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, display, s * screen_x_ / 100, s * screen_y_ / 100, SRCCOPY | CAPTUREBLT);
    ::SelectObject(memory, old);
  }
  ::DeleteDC(memory);
  ::DeleteDC(display);
  if (desktop_bitmap_)
    ::DeleteObject(desktop_bitmap_);
  // Null when the bitmap could not be created. The background then paints its normal image and
  // ComposeAndCrop returns null.
  desktop_bitmap_ = bitmap;
  if (ui::Control* background = FindControl(L"bg_panel"))
    background->Invalidate();
}

// Sorts the two corners and cuts them to the client area: (300,200) and (100,50) become left 100,
// top 50, right 300, bottom 200.
RECT CaptureWindow::NormalizeSelectRect(int x1, int y1, int x2, int y2) const {
  RECT rect = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(GetHWND(), &client);
  rect.left = std::max(rect.left, client.left);
  rect.top = std::max(rect.top, client.top);
  rect.right = std::min(rect.right, client.right);
  rect.bottom = std::min(rect.bottom, client.bottom);
  return rect;
}

// Tells which part of the selection lies under the point. The order of the tests matters, since
// one point can satisfy several of them.
int CaptureWindow::HitTest(const RECT& rect, POINT point) const {
  // The bar may lie inside the selection when there is no room elsewhere, so it is tested first;
  // otherwise a press on a button would move the selection.
  if (toolbar_button_ && toolbar_button_->IsVisible()) {
    const RECT bar = toolbar_button_->GetPos();
    if (point.x >= bar.left && point.x <= bar.right && point.y >= bar.top && point.y <= bar.bottom)
      return vel_comp::kTrackNone;
  }
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  const int x = point.x, y = point.y;
  // Corners come before edges. With the top left corner at (100,100), the point (102,99) is also
  // near the left and the top edge and would resize one side only.
  if (Near(x, l) && Near(y, t)) return vel_comp::kTrackTopLeft;
  if (Near(x, r) && Near(y, t)) return vel_comp::kTrackTopRight;
  if (Near(x, l) && Near(y, b)) return vel_comp::kTrackBottomLeft;
  if (Near(x, r) && Near(y, b)) return vel_comp::kTrackBottomRight;
  const bool in_x = l <= x && x <= r;
  const bool in_y = t <= y && y <= b;
  if (Near(x, l) && in_y) return vel_comp::kTrackLeft;
  if (in_x && Near(y, t)) return vel_comp::kTrackTop;
  if (Near(x, r) && in_y) return vel_comp::kTrackRight;
  if (in_x && Near(y, b)) return vel_comp::kTrackBottom;
  if (in_x && in_y) return vel_comp::kTrackMove;
  return vel_comp::kTrackNone;
}

RECT CaptureWindow::GetControlPos(const wchar_t* name) const {
  ui::Control* control = FindControl(name);
  return control ? control->GetPos() : RECT{0, 0, 0, 0};
}

// Takes a rectangle in window coordinates and turns it into a margin inside the parent: left 110
// in a parent starting at 10 gives a margin of 100. A size whose flag is false is left as the
// control has it.
void CaptureWindow::PlaceFloating(ui::Control* control, const RECT& rect, bool set_width, bool set_height) {
  if (!control)
    return;
  RECT parent = {0, 0, 0, 0};
  if (control->GetParent())
    parent = control->GetParent()->GetPos();
  if (set_width)
    control->SetFixedWidth(rect.right - rect.left);
  if (set_height)
    control->SetFixedHeight(rect.bottom - rect.top);
  control->SetMargin(RECT{rect.left - parent.left, rect.top - parent.top, 0, 0});
}

void CaptureWindow::LayoutSelectFrame(const RECT& rect) {
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(GetHWND(), &client);
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  int left_width = l - client.left, top_height = t - client.top;
  int right_width = client.right - r, bottom_height = client.bottom - b;
  // One dimension is enough: a selection with no height but some width still shows its frame.
  const bool non_empty = r - l > 0 || b - t > 0;
  // Right and bottom belong to the selection, so the panels beside it start one pixel later. With
  // a client width of 1000 and r at 299, the right panel gets 700 pixels, 300 to 999. An empty
  // selection skips this, and left and right widths then add up to the full client width.
  if (non_empty) {
    --right_width;
    --bottom_height;
  }
  auto size_panel = [this](const wchar_t* name, int size, bool width) {
    ui::Control* panel = FindControl(name);
    if (!panel)
      return;
    // A selection reaching client.right gives -1 here; such a size is not set, and the panel is
    // hidden.
    if (size >= 0) {
      if (width)
        panel->SetFixedWidth(size);
      else
        panel->SetFixedHeight(size);
    }
    panel->SetFadeVisible(size > 0);
  };
  size_panel(L"left_panel", left_width, true);
  size_panel(L"top_panel", top_height, false);
  size_panel(L"right_panel", right_width, true);
  size_panel(L"bottom_panel", bottom_height, false);

  // A width or height of -1 keeps the control's own size, as the handles need. With an empty
  // selection all of these controls are hidden and not moved.
  auto place = [this, non_empty](const wchar_t* name, int x, int y, int width, int height, bool visible) {
    ui::Control* control = FindControl(name);
    if (!control)
      return;
    control->SetFadeVisible(non_empty && visible);
    if (non_empty && visible)
      PlaceFloating(control, RECT{x, y, x + width, y + height}, width >= 0, height >= 0);
  };
  place(L"track_left_line", l, t, 1, b - t, true);
  place(L"track_right_line", r, t, 1, b - t, true);
  place(L"track_top_line", l, t, r - l, 1, true);
  place(L"track_bottom_line", l, b, r - l, 1, true);
  place(L"track_topleft", l - 4, t - 4, -1, -1, true);
  place(L"track_topright", r - 4, t - 4, -1, -1, true);
  place(L"track_bottomleft", l - 4, b - 4, -1, -1, true);
  place(L"track_bottomright", r - 4, b - 4, -1, -1, true);
  // Middle handles appear on sides longer than 18 pixels; shorter ones keep just their corner
  // handles. For t = 100 and b = 200 the handle's top is 100 + 50 - 4 = 146.
  place(L"track_left", l - 4, t + (b - t) / 2 - 4, -1, -1, b - t > 18);
  place(L"track_right", r - 4, t + (b - t) / 2 - 4, -1, -1, b - t > 18);
  place(L"track_top", l + (r - l) / 2 - 4, t - 4, -1, -1, r - l > 18);
  place(L"track_bottom", l + (r - l) / 2 - 4, b - 4, -1, -1, r - l > 18);
}

void CaptureWindow::ApplyPaletteLayout() {
  if (!palette_)
    return;
  palette_->SetFadeVisible(palette_shown_);
  if (palette_shown_)
    palette_->SetFilterMode(tool_ == kToolMosaic || tool_ == kToolBlur);
}

// Finds the place of the tool bar, open palette included, in window coordinates. It also updates
// the palette on the way, so it is more than a query.
RECT CaptureWindow::GetToolbarRect() {
  const RECT sel = GetSelectRect();
  int h = toolbar_button_ ? toolbar_button_->GetMinHeight() : 0;
  // Comes before the palette's height is read, so that visibility and mode already match the
  // current tool.
  ApplyPaletteLayout();
  if (palette_shown_ && palette_ && palette_->GetContentBox())
    h += std::max(0, palette_->GetContentBox()->GetFixedHeight());
  // The bar ends at the selection's right edge and is at least toolbar_width_ wide. A selection
  // from 100 to 300 with a 400-pixel bar would start at -100 and is moved to 0.
  const int w = std::max(static_cast<int>(sel.right - sel.left), toolbar_width_);
  const int left = std::max(0, static_cast<int>(sel.right) - w);
  int top;
  // Below the selection if it fits, else above, else inside at the bottom. With a screen height of
  // 1080 and h = 40, a bottom of 1000 gives top 1008. A bottom of 1060 does not fit; with a
  // selection top of 20, above would be -28, so the bar goes to 1012.
  if (sel.bottom + 12 + h <= screen_height_) {
    top = sel.bottom + 8;
  } else {
    top = sel.top - h - 8;
    if (top < 0)
      top = sel.bottom - h - 8;
  }
  return RECT{left, top, left + w, top + h};
}

RECT CaptureWindow::GetToolbar2Rect() const {
  const RECT sel = GetSelectRect();
  int left = sel.left;
  // Shifted left when it would run past the right end of the screen.
  if (left + toolbar2_width_ > screen_width_)
    left = screen_width_ - toolbar2_width_;
  // The 30-pixel bar sits 4 pixels above the selection. If that leaves the screen, it moves just
  // inside: a top of 20 would give -14, so 24 is used.
  int top = sel.top - 34;
  if (top < 0)
    top = sel.top + 4;
  return RECT{left, top, left + toolbar2_width_, top + 30};
}

RECT CaptureWindow::GetSizeTipRect() const {
  POINT cursor = {0, 0};
  ::GetCursorPos(&cursor);
  // The cursor comes in screen coordinates: with screen_x_ at -1920, a cursor at -1900 is at 20 in
  // the window.
  const int px = cursor.x - screen_x_, py = cursor.y - screen_y_;
  const RECT sel = GetSelectRect();
  int x, y;
  // The tip is 75 by 40 and keeps 10 pixels from the cursor. It goes right of the cursor near or
  // past the selection's right edge and left of it otherwise, switching sides at the screen's end:
  // px = 50 would give -35, so x becomes 60. The vertical choice below works alike.
  if (px < sel.right - 3) {
    x = px - 85;
    if (x < 0)
      x = px + 10;
  } else {
    x = px + 10;
    if (x + 75 > screen_width_)
      x = px - 85;
  }
  if (py < sel.bottom - 3) {
    y = py - 50;
    if (y < 0)
      y = py + 10;
  } else {
    y = py + 10;
    if (y + 40 > screen_height_)
      y = py - 50;
  }
  return RECT{x, y, x + 75, y + 40};
}

// Shows both bars for a finished selection and hides them in other states. A true argument hides a
// bar lying inside the selection, which OnLButtonDown asks for once a unit is started; OnLButtonUp
// passes false and brings it back.
void CaptureWindow::UpdateToolbar(bool hide_when_inside) {
  if (ui::Control* toolbar = FindControl(L"toolbar")) {
    const bool visible = GetSelectState() == kStateSelected;
    if (visible) {
      const RECT bar = GetToolbarRect();
      const RECT sel = GetSelectRect();
      if (hide_when_inside && bar.top > sel.top && bar.bottom < sel.bottom) {
        toolbar->SetFadeVisible(false);
      } else {
        PlaceFloating(toolbar, bar, true, true);
        toolbar->SetFadeVisible(true);
      }
    } else {
      toolbar->SetFadeVisible(false);
    }
  }
  // Without a send text the second bar is not touched at all.
  if (!send_info_.empty()) {
    if (ui::Control* toolbar2 = FindControl(L"toolbar2")) {
      const bool visible = GetSelectState() == kStateSelected;
      if (visible) {
        const RECT bar = GetToolbar2Rect();
        const RECT sel = GetSelectRect();
        if (hide_when_inside && bar.top > sel.top && bar.bottom < sel.bottom) {
          toolbar2->SetFadeVisible(false);
        } else {
          PlaceFloating(toolbar2, bar, true, true);
          toolbar2->SetFadeVisible(true);
        }
      } else {
        toolbar2->SetFadeVisible(false);
      }
    }
  }
}

void CaptureWindow::UpdateSizeTip() {
  ui::Control* tip = FindControl(L"size_tip");
  if (!tip)
    return;
  const bool visible = GetSelectState() == kStateDragging;
  tip->SetFadeVisible(visible);
  if (!visible)
    return;
  PlaceFloating(tip, GetSizeTipRect(), true, true);
  const RECT sel = GetSelectRect();
  // Both border pixels count, so a selection from 100 to 299 is shown as 200 wide.
  if (auto* size = dynamic_cast<ui::Label*>(FindControl(L"tip_size")))
    size->SetText(vbase::StringPrintf(L"(%d*%d)", static_cast<int>(sel.right - sel.left + 1),
                                      static_cast<int>(sel.bottom - sel.top + 1)));
}

LRESULT CaptureWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Swallowed so that default handling does not replace the cursor set during mouse moves.
    case WM_SETCURSOR:
      return 0;
    case WM_LBUTTONDBLCLK:
      // last_point_ holds the press that began the double click. HitTest gives kTrackNone over the
      // tool bar, so quick clicks on its buttons send nothing.
      if (state_ == kStateSelected && HitTest(GetSelectRect(), last_point_) == vel_comp::kTrackMove) {
        // Has to come before Close, because the final message reports the path that SendCapture
        // stores.
        SendCapture();
        Close();
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE)
        Close();
      break;
    default:
      break;
  }
  return ui::WindowImplBase::HandleMessage(message, wparam, lparam);
}

LRESULT CaptureWindow::OnLButtonDown(UINT, WPARAM, LPARAM lparam, bool& handled) {
  // LOWORD and HIWORD are unsigned; the cast restores negative positions, so 65531 becomes -5.
  const POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  handled = false;
  bool started = false;
  const int state = GetSelectState();
  if (state == kStateNone) {
    last_point_ = point;
    x1_ = x2_ = point.x;
    y1_ = y2_ = point.y;
    // A new selection is a drag of the bottom right corner that starts with both corners on the
    // pressed point. state_ holds the state and the dragged part in one value.
    state_ = vel_comp::kTrackBottomRight | kStateDragging;
    handled = true;
  } else if (tool_ == kToolNone) {
    last_point_ = point;
    const int hit = HitTest(GetSelectRect(), point);
    vel_comp::SetTrackCursor(hit);
    // A press outside the frame or on the tool bar starts no drag and leaves the selection alone.
    if (hit > 0) {
      state_ = hit | kStateDragging;
      handled = true;
    }
  } else if (capture_edit_) {
    last_point_ = point;
    // The annotation layer refuses presses outside its clip rectangle, so the current selection
    // has to be set before the press is passed on.
    capture_edit_->SetClipRect(GetSelectRect());
    const RECT bar = toolbar_button_ ? toolbar_button_->GetPos() : RECT{0, 0, 0, 0};
    started = capture_edit_->OnLButtonDown(point, bar) == 1;
    capture_edit_->OnMouseMove(point, bar);
  }
  UpdateToolbar(started);
  return 0;
}

LRESULT CaptureWindow::OnMouseMove(UINT, WPARAM, LPARAM lparam, bool& handled) {
  const POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  handled = false;
  const int state = GetSelectState();
  if (state == kStateDragging) {
    // The low two bits hold the state and the others the dragged part, so the track codes must
    // leave those two bits free.
    const int hit = state_ & ~3;
    // Windows also sends mouse moves without movement; these need no new layout.
    if (point.x != last_point_.x || point.y != last_point_.y) {
      // The raw corners are used, not the sorted rectangle, so the dragged side stays the same
      // when it crosses the opposite one.
      RECT rect = {x1_, y1_, x2_, y2_};
      TrackRect(rect, point, last_point_, hit);
      x1_ = rect.left;
      y1_ = rect.top;
      x2_ = rect.right;
      y2_ = rect.bottom;
      LayoutSelectFrame(GetSelectRect());
      UpdateSizeTip();
      vel_comp::SetTrackCursor(hit);
      // Updated after TrackRect, which needs the old point to work out the offset of a move.
      last_point_ = point;
    }
    handled = true;
  } else if (state == kStateSelected) {
    if (tool_ == kToolNone) {
      vel_comp::SetTrackCursor(HitTest(GetSelectRect(), point));
    } else if (capture_edit_) {
      capture_edit_->OnMouseMove(point, toolbar_button_ ? toolbar_button_->GetPos() : RECT{0, 0, 0, 0});
    }
  }
  return 0;
}

LRESULT CaptureWindow::OnLButtonUp(UINT, WPARAM, LPARAM lparam, bool& handled) {
  const POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  handled = false;
  const int state = GetSelectState();
  if (state == kStateDragging) {
    // Sorted now that the drag is over, so that left, top, right and bottom mean the right sides
    // when the next drag picks one of them.
    const RECT rect = {std::min(x1_, x2_), std::min(y1_, y2_), std::max(x1_, x2_), std::max(y1_, y2_)};
    x1_ = rect.left;
    y1_ = rect.top;
    x2_ = rect.right;
    y2_ = rect.bottom;
    // A click without movement leaves both corners equal and returns to no selection; a difference
    // in one direction is enough to keep it.
    if (x2_ > x1_ || y2_ > y1_) {
      // The track bits are dropped here, which matters because OnRightClick and ComposeAndCrop
      // compare the whole of state_ with kStateSelected.
      state_ = kStateSelected;
      vel_comp::SetTrackCursor(HitTest(GetSelectRect(), last_point_));
      LayoutSelectFrame(GetSelectRect());
    } else {
      state_ = kStateNone;
      ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    }
    UpdateSizeTip();
    handled = true;
  } else if (state == kStateSelected && capture_edit_ && capture_edit_->IsDrawing()) {
    // Passed on just while a unit is being drawn, so the release of a tool bar click does not
    // reach the annotation layer.
    capture_edit_->OnLButtonUp(point);
  }
  UpdateToolbar(false);
  return 0;
}

// Steps back once per click: a selection is dropped with its annotations, and without one the
// window closes. During a drag nothing happens.
void CaptureWindow::OnRightClick() {
  const int state = GetSelectState();
  if (state == kStateNone) {
    Close();
  } else if (state_ == kStateSelected) {
    ResetTools();
    state_ = kStateNone;
    UpdateToolbar(false);
    // Both corners on one point make the selection empty, so the layout hides the frame and dims
    // the full width again.
    x1_ = x2_ = last_point_.x;
    y1_ = y2_ = last_point_.y;
    LayoutSelectFrame(GetSelectRect());
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  }
}

void CaptureWindow::ResetTools() {
  tool_ = kToolNone;
  if (capture_edit_) {
    capture_edit_->SetTool(kToolNone);
    capture_edit_->Clear();
    // A text box left open over a reset selection would block new drawing.
    capture_edit_->DiscardText();
  }
  UpdateToolbar(false);
  for (const std::wstring& name : option_names_) {
    if (auto* option = dynamic_cast<ui::OptionTemplate<ui::Control>*>(FindControl(name)))
      option->Selected(false, false);
  }
  palette_shown_ = false;
  ApplyPaletteLayout();
}

bool CaptureWindow::OnBubbledEvent(ui::EventArgs* event) {
  if (!event->sender)
    return true;
  const std::wstring name = event->sender->GetName();
  if (event->type == ui::kEventClick) {
    if (name == L"send_btn") {
      SendCapture();
      Close();
    } else if (name == L"cancel_btn") {
      Close();
    } else if (name == L"save_btn") {
      ShowSaveDialog();
    } else if (name == L"undo_btn" && capture_edit_) {
      capture_edit_->Undo();
    } else if (name == L"redo_btn" && capture_edit_) {
      capture_edit_->Redo();
    }
  } else if (event->type == ui::kEventSelect) {
    static const struct {
      const wchar_t* name;
      int tool;
    } kOptions[] = {{L"rectangle_option", kToolRectangle}, {L"ellipse_option", kToolEllipse},
                    {L"line_option", kToolLine},           {L"arrow_option", kToolArrow},
                    {L"text_option", kToolText},           {L"brush_option", kToolBrush},
                    {L"mosaic_option", kToolMosaic},       {L"gauss_option", kToolBlur}};
    for (const auto& option : kOptions) {
      if (name != option.name)
        continue;
      // Choosing the active tool again folds the palette away but keeps the tool; choosing a
      // different one opens the palette.
      if (tool_ == option.tool) {
        palette_shown_ = false;
      } else {
        tool_ = option.tool;
        palette_shown_ = true;
      }
      if (capture_edit_)
        capture_edit_->SetTool(tool_);
      UpdateToolbar(false);
      break;
    }
    // The annotation layer keeps its own copy of the selection, so it is refreshed whenever an
    // option is selected.
    if (capture_edit_)
      capture_edit_->SetClipRect(GetSelectRect());
  } else if (event->type == ui::kEventMouseMenu) {
    OnRightClick();
  }
  return true;
}

// Returns the selection with its annotations as a new bitmap that the caller must delete or hand
// over, or null without a desktop or a finished selection. The units are drawn into
// desktop_bitmap_ itself and stay there, so callers close the window afterwards.
HBITMAP CaptureWindow::ComposeAndCrop() {
  // Text still in an open box becomes a unit first, or it would be absent from the picture.
  if (tool_ == kToolText && capture_edit_)
    capture_edit_->CommitText();
  if (!desktop_bitmap_ || state_ != kStateSelected)
    return nullptr;
  const RECT sel = GetSelectRect();
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(GetHWND(), &client);
  const int s = dpi_scale_;
  // From window units to grabbed pixels: at 125 percent a selection from 100 to 299 starts at 125
  // and is 200 * 125 / 100 = 250 wide.
  const int x = (sel.left - client.left) * s / 100;
  const int y = (sel.top - client.top) * s / 100;
  const int w = (sel.right - sel.left + 1) * s / 100;
  const int h = (sel.bottom - sel.top + 1) * s / 100;
  HDC display = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC desktop = ::CreateCompatibleDC(display);
  HGDIOBJ old_desktop = ::SelectObject(desktop, desktop_bitmap_);
  if (capture_edit_) {
    // Drawn afresh on the desktop itself: the window's cached composition
    // may hold the tool bars or the dimming around the selection.
    capture_edit_->SetClipRect(sel);
    capture_edit_->DropCaches();
    capture_edit_->DrawUnits(desktop);
    // These caches were made for the memory context and must not serve the window's next paint.
    capture_edit_->DropCaches();
  }
  HDC cropped_dc = ::CreateCompatibleDC(display);
  HBITMAP cropped = ::CreateCompatibleBitmap(display, w, h);
  if (cropped) {
    HGDIOBJ old = ::SelectObject(cropped_dc, cropped);
    ::BitBlt(cropped_dc, 0, 0, w, h, desktop, x, y, SRCCOPY);
    ::SelectObject(cropped_dc, old);
  }
  ::DeleteDC(cropped_dc);
  ::SelectObject(desktop, old_desktop);
  ::DeleteDC(desktop);
  ::DeleteDC(display);
  return cropped;
}

std::wstring CaptureWindow::TmpFolder() const { return user_data_folder_ + L"tmp\\"; }

// Gives 32 hexadecimal digits without braces or hyphens, usable as a file name, or an empty string
// on failure.
std::wstring CaptureWindow::NewGuidName() {
  GUID guid;
  if (::CoCreateGuid(&guid) != S_OK) {
    VLOG_ERR(L"CoCreateGuid failed");
    return std::wstring();
  }
  return vbase::StringPrintf(L"%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(guid.Data1),
                             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                             guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// Puts the picture on the clipboard and, when possible, in a PNG in the tmp folder. The result
// tells whether the file was written; the clipboard can still receive the bitmap when it was not.
bool CaptureWindow::SendCapture() {
  HBITMAP bitmap = ComposeAndCrop();
  if (!bitmap)
    return false;
  const std::wstring name = NewGuidName();
  // Without a data folder the path would be relative to the current directory, so no file is
  // written.
  if (!name.empty() && !user_data_folder_.empty()) {
    const std::wstring folder = TmpFolder();
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      vbase::CreateDirectoryRecursively(folder.c_str());
    const std::wstring path = folder + name + L".png";
    if (SavePngFile(bitmap, path))
      result_path_ = path;
  }
  bool handed_over = false;
  bool file_on_clipboard = false;
  if (::OpenClipboard(nullptr)) {
    ::EmptyClipboard();
    // On success the system owns the bitmap and it must not be deleted here; the same goes for the
    // file list's memory below.
    handed_over = ::SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    if (!result_path_.empty()) {
      // DROPFILES with a wide, double-terminated file list.
      const size_t bytes = sizeof(DROPFILES) + (result_path_.size() + 2) * sizeof(wchar_t);
      // The two extra characters are the terminators of the path and of the list, already zero
      // through GMEM_ZEROINIT. A path of 10 characters needs 24 bytes after the header.
      HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, bytes);
      if (memory) {
        auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), result_path_.c_str(),
               result_path_.size() * sizeof(wchar_t));
        ::GlobalUnlock(memory);
        if (::SetClipboardData(CF_HDROP, memory))
          file_on_clipboard = true;
        else
          ::GlobalFree(memory);
      }
    }
    ::CloseClipboard();
  }
  // Called after the last clipboard change, so the recorded sequence number matches the final
  // contents, and before the window ends, when EndCapture deletes a file that is not kept.
  if (file_on_clipboard)
    CaptureManager::GetInstance()->KeepWhileOnClipboard(result_path_);
  if (!handed_over)
    ::DeleteObject(bitmap);
  return !result_path_.empty();
}

void CaptureWindow::ShowSaveDialog() {
  auto* dialog = new CFileDialogEx();
  std::map<std::wstring, std::wstring> filters;
  filters[LangText(L"STRING_CAPTUREFORM_PNG_FORMAT") + L"(*.png)"] = L"*.png";
  dialog->SetFilter(filters);
  wcscpy_s(dialog->default_extension, CFileDialogEx::kDefaultExtensionSize, L"png");
  const vbase::Time::TimeStruct now = vbase::Time::Now().ToLocalTimeStruct();
  dialog->SetFileName(LangText(L"STRING_CAPTUREFORM_FILE_PREFIX") +
                      vbase::StringPrintf(L"%d%d%d%d%d%d", now.year_, now.month_, now.day_of_month_,
                                          now.hour_, now.minute_, now.second_));
  // As the owner, this topmost window stays below the dialog instead of covering it.
  dialog->ofn.hwndOwner = GetHWND();
  // Nothing is composed yet; that happens in OnSaveFileSelected once a path was chosen.
  dialog->ShowSaveDialogAsync(ToWeakCallback(
      [this](BOOL ok, std::wstring path) { OnSaveFileSelected(ok != FALSE, path); }));
}

// Cancelling keeps the window open with its annotations. A chosen path closes it whether or not
// the file could be written, and result_path_ is not set, so the capture's callback hears that
// nothing was sent.
void CaptureWindow::OnSaveFileSelected(bool ok, const std::wstring& path) {
  if (!ok)
    return;
  HBITMAP bitmap = ComposeAndCrop();
  if (bitmap) {
    SavePngFile(bitmap, path);
    ::DeleteObject(bitmap);
  }
  Close();
}

void CaptureWindow::OnFinalMessage(HWND hwnd) {
  // Runs before the base handler, while the window and its path still exist. An empty path reports
  // a capture that was cancelled or just saved.
  CaptureManager::GetInstance()->EndCapture(result_path_);
  ui::WindowImplBase::OnFinalMessage(hwnd);
}
