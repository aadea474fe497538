/*
 * Implements a text edit control without a window of its own: a CTxtWinHost connects it to
 * windowless text services, while this class lays out and paints the result and draws the caret.
 * Raw window messages enter through MessageHandler, registered as a message filter, and go on
 * through TxSendMessage; text, selection and scroll calls become edit messages on the same route.
 * Notifications come back through OnTxNotify. The services exist only once DoInit has succeeded,
 * so code that needs them checks Services() first, and style and text set earlier are handed over
 * when the host is created.
 */
#include "ui/richedit/rich_edit.h"

#include <imm.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "ui/animation/timer_manager.h"
#include "ui/control/scroll_bar.h"
#include "ui/core/global_resources.h"
#include "ui/render/render_clip.h"
#include "ui/render/render_helper.h"
#include "ui/richedit/clipboard_text.h"
#include "ui/richedit/text_host.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace ui {

namespace {

const UINT kCaretBlinkMs = 500;
const DWORD kNumberOrNoScroll = 0x2000;  // ES_NUMBER, reported as ES_DISABLENOSCROLL

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }
// The IME composition messages lie above this range, so they do not count as keyboard messages.
bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_SYSDEADCHAR; }

// The casts to short keep the sign: during a drag to the left of the client area x may be 0xFFFB,
// which has to read as -5 and not as 65531.
POINT PointOf(LPARAM lparam) {
  return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

// Colour names in skins may carry leading blanks.
std::wstring TrimLeadingBlanks(const std::wstring& value) {
  // Everything up to and including the space character counts as blank, tabs and line ends too; a
  // value of blanks alone becomes an empty name.
  size_t start = 0;
  while (start < value.size() && value[start] <= L' ') ++start;
  return value.substr(start);
}

void SetStyleBit(DWORD& style, DWORD bit, bool on) {
  if (on) {
    style |= bit;
  } else {
    style &= ~bit;
  }
}

}  // namespace

RichEdit::RichEdit() : ScrollableBox(new Layout()) {}

RichEdit::~RichEdit() {
  // The blink and timer callbacks capture this, so they are cancelled before anything they use
  // goes away.
  caret_blink_flag_.Cancel();
  timers_.clear();
  if (host_) {
    // host_ is cleared before the release, so a call back into this control during the release
    // finds Services() null.
    CTxtWinHost* host = host_;
    host_ = nullptr;
    host->Release();
  }
  // The weak flag tells whether the window still lives; the bare pointer cannot.
  if (window_ && !window_flag_.expired()) window_->RemoveMessageFilter(this);
}

ITextServices* RichEdit::Services() const { return host_ ? host_->GetTextServices() : nullptr; }

bool RichEdit::IsKeyHeld(int virtual_key) const {
  // Tab is judged by the state that came with the message being handled.
  if (virtual_key == VK_TAB) return ::GetKeyState(VK_TAB) < 0;
  // GetAsyncKeyState gives the key's state at this moment, GetKeyState the state as of the last
  // message taken from the queue. Both set the top bit while the key is down, which makes the
  // value negative.
  return ::GetAsyncKeyState(virtual_key) < 0;
}

void RichEdit::SetWindowAndParent(Window* window, Box* parent, bool init) {
  // window_ still names the old window here, because the base class learns of the new one only at
  // the end; the filter has to leave the old window before that.
  if (window_ && !window_flag_.expired() && ::IsWindow(window_->GetHWND())) {
    window_->RemoveMessageFilter(this);
  }
  if (window) {
    window_flag_ = window->GetWeakFlag();
    // Without services there is nothing to filter for yet; DoInit adds the filter when it has
    // created them.
    if (Services()) window->AddMessageFilter(this);
  } else {
    window_flag_.reset();
  }
  ScrollableBox::SetWindowAndParent(window, parent, init);
}

// Creates the host and the text services from the style and text gathered so far. created_ is set
// even when Init fails, so a second call does nothing and the control goes on without services.
void RichEdit::DoInit() {
  if (created_) return;
  TextHostCreateInfo info;
  info.style = style_;
  info.text = text_;
  info.has_text = true;
  host_ = new CTxtWinHost();
  // Set before the text services exist too: some read the back style only
  // when they are created.
  host_->SetFlag(CTxtWinHost::kTransparent, true);
  if (!host_->Init(this, &info)) {
    CTxtWinHost* host = host_;
    host_ = nullptr;
    host->Release();
  }
  if (ITextServices* services = Services()) {
    host_->SetFlag(CTxtWinHost::kTransparent, true);
    services->OnTxPropertyBitsChange(TXTBIT_BACKSTYLECHANGE, 0);
    LRESULT result = 0;
    TxSendMessage(EM_SETLANGOPTIONS, 0, 0, &result);
    // The services report EN_CHANGE only if the event mask asks for it, and OnTxNotify turns it
    // into the text change event.
    TxSendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE, &result);
    ApplyLimitText();
    // The flag is raised before the activation call so that the host already shows it if the
    // services ask meanwhile, and is taken back when they refuse.
    host_->SetFlag(CTxtWinHost::kInPlaceActive, true);
    if (FAILED(services->OnTxInPlaceActivate(nullptr))) {
      host_->SetFlag(CTxtWinHost::kInPlaceActive, false);
    }
    if (window_) window_->AddMessageFilter(this);
    if (vertical_bar_) vertical_bar_->SetScrollRange(0);
    if (horizontal_bar_) horizontal_bar_->SetScrollRange(0);
  }
  created_ = true;
}

// Two fixed sides are returned as they are. Otherwise the services measure the content and padding
// is added to the measured side: a content height of 34 with padding of 3 above and below gives
// 40. An automatic height is worked out only when the width is fixed.
SIZE RichEdit::EstimateSize(SIZE available) {
  if (fixed_width_ != kSizeAuto && fixed_height_ != kSizeAuto) {
    return SIZE{fixed_width_, fixed_height_};
  }
  LONG width = fixed_width_ == kSizeAuto ? 0 : fixed_width_;
  LONG height = (fixed_width_ != kSizeAuto && fixed_height_ == kSizeAuto) ? 0 : fixed_height_;
  // Before the text services exist the content counts as empty.
  if (ITextServices* services = Services()) {
    SIZEL extent = {-1, -1};
    services->TxGetNaturalSize(DVASPECT_CONTENT, window_ ? window_->GetPaintDC() : nullptr,
                               nullptr, nullptr, TXTNS_FITTOCONTENT, &extent, &width, &height);
  } else {
    if (fixed_width_ == kSizeAuto) width = 0;
    if (fixed_height_ == kSizeAuto) height = 0;
  }
  RECT padding = layout_->GetPadding();
  SIZE size = {fixed_width_, fixed_height_};
  if (fixed_width_ == kSizeAuto) {
    size.cx = padding.left + width + padding.right;
  } else if (fixed_height_ == kSizeAuto) {
    size.cy = padding.top + height + padding.bottom;
  }
  return size;
}

// The area left for text inside padding and scroll bars. A bar takes room only while it has a
// scroll range: a control from x = 0 to 200 with padding 4 on both sides gives 4 to 196, and with
// a 10 wide vertical bar 4 to 186.
RECT RichEdit::GetTextRect() const {
  RECT padding = layout_->GetPadding();
  RECT rc = {rect_.left + padding.left, rect_.top + padding.top, rect_.right - padding.right,
             rect_.bottom - padding.bottom};
  if (vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
    rc.right -= vertical_bar_->GetFixedWidth();
  }
  if (horizontal_bar_ && horizontal_bar_->GetScrollRange() > 0) {
    rc.bottom -= horizontal_bar_->GetFixedHeight();
  }
  return rc;
}

void RichEdit::SetPos(RECT rc) {
  if (IsPlacedAt(rc)) return;
  Control::SetPos(rc);
  RECT text = GetTextRect();
  if (Services()) host_->SetClientRect(text);
  // Each bar fills the strip that GetTextRect left free: text ending at 186 puts a 10 wide bar at
  // 186 to 196.
  if (vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
    vertical_bar_->SetPos(
        RECT{text.right, text.top, text.right + vertical_bar_->GetFixedWidth(), text.bottom});
  }
  if (horizontal_bar_ && horizontal_bar_->GetScrollRange() > 0) {
    horizontal_bar_->SetPos(
        RECT{text.left, text.bottom, text.right, text.bottom + horizontal_bar_->GetFixedHeight()});
  }
  for (Control* child : items_) {
    if (!child->IsVisible()) continue;
    // Floating children are placed against the whole control; the others are all given the same
    // text area.
    if (child->IsFloat()) {
      Layout::PlaceFreely(child, rect_);
    } else {
      child->SetPos(text);
    }
  }
}

void RichEdit::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled) {
    state_ = kControlStateNormal;
    SetTextColor(normal_text_color_);
  } else {
    state_ = kControlStateDisabled;
    SetTextColor(disabled_text_color_);
  }
  Invalidate();
}

void RichEdit::HandleEvent(EventArgs& event) {
  // The range test relies on the mouse events lying together in the enumeration. With the mouse
  // disabled they go to the parent, so an enclosing box can still react to them.
  if (!IsMouseEnabled() && event.type >= kEventMouseMove && event.type <= kEventMouseScrollWheel) {
    if (parent_) {
      parent_->DispatchEvent(event);
    } else {
      Control::HandleEvent(event);
    }
    return;
  }
  // The services get the first say about the cursor; the I-beam is the fallback when they decline
  // or do not exist.
  if (event.type == kEventSetCursor && IsEnabled()) {
    if (!(Services() && host_->DoSetCursor(event.mouse_point))) {
      ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
    }
    return;
  }
  switch (event.type) {
    // The message filter has handed the raw messages to the text services.
    case kEventInternalDoubleClick:
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventSystemKey:
    case kEventMouseMove:
    case kEventMouseButtonDown:
    case kEventMouseButtonUp:
      return;
    default:
      break;
  }
  if (event.type == kEventInternalSetFocus || event.type == kEventInternalKillFocus) {
    const bool gained = event.type == kEventInternalSetFocus;
    if (ITextServices* services = Services()) {
      host_->SetFlag(CTxtWinHost::kInPlaceActive, true);
      if (FAILED(services->OnTxInPlaceActivate(nullptr))) {
        host_->SetFlag(CTxtWinHost::kInPlaceActive, false);
      }
      LRESULT result = 0;
      // No window exists that would receive focus messages, so they are made up here. The in-place
      // activation comes first, on losing the focus as well as on gaining it.
      services->TxSendMessage(gained ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0, &result);
      ShowCaret(gained);
    }
    if (gained) {
      focused_ = true;
    } else {
      focused_ = false;
      // Lets the first click after the next focus select everything again; see WM_LBUTTONUP in
      // MessageHandler.
      sel_all_click_done_ = false;
      if (no_sel_on_kill_focus_ && read_only_ && IsEnabled()) SetSelNone();
      if (sel_all_on_focus_ && IsEnabled()) SetSelNone();
    }
    Invalidate();
    return;
  }
  ScrollableBox::HandleEvent(event);
}

// Applies one skin attribute. Style bits are handed to the host by DoInit, so attributes that only
// change style_ are meant to be set before it. Values other than true and false are ignored by the
// attributes that test is_bool, while wanttab, wantreturnmsg, returnmsgwantctrl and rich take them
// as false.
void RichEdit::SetAttribute(const std::wstring& name, const std::wstring& value) {
  const bool is_true = value == L"true";
  const bool is_bool = is_true || value == L"false";
  if (name == L"vscrollbar" || name == L"hscrollbar") {
    if (!is_bool) return;
    const bool vertical = name == L"vscrollbar";
    const DWORD bit = vertical ? WS_VSCROLL : WS_HSCROLL;
    const DWORD other = vertical ? WS_HSCROLL : WS_VSCROLL;
    if (is_true) {
      style_ |= bit | kNumberOrNoScroll;
    } else {
      style_ &= ~bit;
      // The bit serves both bars, so switching one off keeps it while the other is still wanted.
      if (!(style_ & other)) style_ &= ~kNumberOrNoScroll;
    }
    if (vertical) {
      EnableScrollBar(is_true, horizontal_bar_ != nullptr);
    } else {
      EnableScrollBar(vertical_bar_ != nullptr, is_true);
    }
  } else if (name == L"autovscroll") {
    if (is_bool) SetStyleBit(style_, ES_AUTOVSCROLL, is_true);
  } else if (name == L"autohscroll") {
    if (is_bool) SetStyleBit(style_, ES_AUTOHSCROLL, is_true);
  } else if (name == L"wanttab") {
    want_tab_ = is_true;
  } else if (name == L"wantreturnmsg") {
    want_return_msg_ = is_true;
  } else if (name == L"returnmsgwantctrl") {
    return_msg_want_ctrl_ = is_true;
  } else if (name == L"rich") {
    SetRich(is_true);
  } else if (name == L"multiline") {
    if (is_bool) SetStyleBit(style_, ES_MULTILINE, is_true);
  } else if (name == L"readonly") {
    if (!is_bool) return;
    read_only_ = is_true;
    SetStyleBit(style_, ES_READONLY, is_true);
  } else if (name == L"password") {
    if (!is_bool) return;
    password_ = is_true;
    SetStyleBit(style_, ES_PASSWORD, is_true);
  } else if (name == L"number") {
    if (!is_bool) return;
    number_only_ = is_true;
    SetStyleBit(style_, kNumberOrNoScroll, is_true);
  } else if (name == L"align") {
    // The value may combine words, such as "hcenter vcenter", so each is searched for on its own.
    // Left alignment has no bit: it is the absence of ES_CENTER and ES_RIGHT. If several
    // horizontal words occur, the one tested last wins.
    if (value.find(L"left") != std::wstring::npos) style_ &= ~(ES_CENTER | ES_RIGHT);
    if (value.find(L"hcenter") != std::wstring::npos) {
      style_ |= ES_CENTER;
      style_ &= ~ES_RIGHT;
    }
    if (value.find(L"right") != std::wstring::npos) {
      style_ |= ES_RIGHT;
      style_ &= ~ES_CENTER;
    }
    if (value.find(L"top") != std::wstring::npos) text_vertical_align_ = 0;
    if (value.find(L"vcenter") != std::wstring::npos) text_vertical_align_ = 1;
    if (value.find(L"bottom") != std::wstring::npos) text_vertical_align_ = 2;
  } else if (name == L"focusedimage") {
    focused_image_.SetImageString(value);
    Invalidate();
  } else if (name == L"font") {
    font_index_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
    if (created_) SetFont(font_index_);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"normaltextcolor") {
    normal_text_color_ = TrimLeadingBlanks(value);
    // Only the colour of the current state is applied now; the other one waits for SetEnabled.
    if (IsEnabled()) SetTextColor(normal_text_color_);
  } else if (name == L"disabledtextcolor") {
    disabled_text_color_ = TrimLeadingBlanks(value);
    if (!IsEnabled()) SetTextColor(disabled_text_color_);
  } else if (name == L"prompttext") {
    SetPromptText(value);
  } else if (name == L"prompttextid") {
    SetPromptTextId(value);
  } else if (name == L"promptcolor") {
    prompt_color_ = TrimLeadingBlanks(value);
  } else {
    Box::SetAttribute(name, value);
  }
}

// Paints from back to front: the base control, the text, the caret, the children and last the
// scroll bars. Changing the order would let an earlier layer cover a later one.
void RichEdit::Paint(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (!::IntersectRect(&overlap, &update_rect, &rect_)) return;
  Control::Paint(dc, update_rect);
  if (ITextServices* services = Services()) {
    RECT rc;
    host_->GetControlRect(&rc);
    RECTL bounds = {rc.left, rc.top, rc.right, rc.bottom};
    RECT update = update_rect;
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr,
                     &update, nullptr, 0, TXTVIEW_ACTIVE);
  }
  PaintCaret(dc);
  if (!items_.empty()) {
    RECT inner = GetTextRect();
    RECT inner_update;
    const bool inner_hit = ::IntersectRect(&inner_update, &update_rect, &inner) != FALSE;
    RenderClip clip;
    if (inner_hit) clip.GenerateClip(dc, true, inner);
    for (Control* child : items_) {
      if (!child->IsVisible()) continue;
      // Only a floating child may lie outside the text area, so the others are skipped when the
      // update misses that area.
      if (!inner_hit && !child->IsFloat()) continue;
      RECT child_rect = child->GetPos(true);
      if (!::IntersectRect(&overlap, &update_rect, &child_rect)) continue;
      RECT limit;
      ::IntersectRect(&limit, &update_rect, child->IsFloat() ? &rect_ : &inner);
      child->PaintWithAlpha(dc, limit);
    }
    if (inner_hit) clip.RestoreClip();
  }
  for (ScrollBar* bar : {vertical_bar_, horizontal_bar_}) {
    if (!bar || !bar->IsVisible()) continue;
    RECT bar_rect = bar->GetPos(true);
    if (::IntersectRect(&overlap, &update_rect, &bar_rect)) bar->PaintWithAlpha(dc, update_rect);
  }
}

void RichEdit::PaintStatusImage(HDC dc) {
  // A read-only edit shows neither a status image nor the prompt text.
  if (read_only_) return;
  if (IsFocused()) {
    DrawImage(dc, focused_image_, L"", -1);
  } else {
    Control::PaintStatusImage(dc);
  }
  PaintPromptText(dc);
}

void RichEdit::PaintCaret(HDC dc) {
  if (read_only_ && no_caret_readonly_) return;
  // caret_shown_ is flipped by the blink timer; while an IME composition is open the caret stays
  // hidden.
  if (!caret_shown_ || composing_) return;
  // The caret is a vertical line whose pen is as wide as the caret: position (10, 20) and size 1
  // by 16 give a line from (10, 20) to (10, 36), 1 thick.
  RECT line = {caret_pos_.x, caret_pos_.y, caret_pos_.x, caret_pos_.y + caret_size_.cy};
  RenderHelper::DrawLine(dc, line, caret_size_.cx, 0xFF000000);
}

void RichEdit::PaintPromptText(HDC dc) {
  // GetTextLength also answers 0 when there are no services, so they are tested first; host_ may
  // be null then.
  if (!Services() || GetTextLength() != 0) return;
  RECT rc;
  host_->GetControlRect(&rc);
  RenderHelper::DrawText(dc, rc, GetPromptText(), GlobalResources::GetTextColorValue(prompt_color_),
                         font_index_, DT_NOCLIP, 255, false);
}

// The named scroll steps below all pass through here, so the services do the scrolling and nothing
// happens without them. The position word stays 0, since only the thumb codes use it.
void RichEdit::SendScrollMessage(UINT message, WORD code) {
  LRESULT result = 0;
  TxSendMessage(message, MAKEWPARAM(code, 0), 0, &result);
}

// Moves the bars first and reads back the position they took, then tells the services only about a
// real change. Asked for 150 while at 90, a bar that stops at 100 gives dy = 10, and the message
// carries the absolute position 100.
void RichEdit::SetScrollPos(SIZE pos) {
  int dx = 0;
  int dy = 0;
  if (vertical_bar_ && vertical_bar_->GetScrollRange() > 0) {
    int old = vertical_bar_->GetScrollPos();
    vertical_bar_->SetScrollPos(pos.cy);
    dy = vertical_bar_->GetScrollPos() - old;
  }
  if (horizontal_bar_ && horizontal_bar_->GetScrollRange() > 0) {
    int old = horizontal_bar_->GetScrollPos();
    horizontal_bar_->SetScrollPos(pos.cx);
    dx = horizontal_bar_->GetScrollPos() - old;
  }
  LRESULT result = 0;
  if (dy != 0) {
    // Plain text may answer a downward scroll by moving the bar back up; the
    // position the user asked for stays.
    const bool plain = Services() && !rich_ && vertical_bar_->GetScrollRange() > 0;
    const int keep = plain ? vertical_bar_->GetScrollPos() : 0;
    TxSendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, vertical_bar_->GetScrollPos()), 0,
                  &result);
    // The range is read again because the message may have changed it. A position beyond keep is
    // the services' own answer and stands, as does any answer for rich text or an upward scroll.
    if (plain && vertical_bar_->GetScrollRange() > 0 && dy > 0 &&
        vertical_bar_->GetScrollPos() <= keep) {
      vertical_bar_->SetScrollPos(keep);
    }
  }
  if (dx != 0) {
    TxSendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, horizontal_bar_->GetScrollPos()), 0,
                  &result);
  }
}

void RichEdit::PageUp() { SendScrollMessage(WM_VSCROLL, SB_PAGEUP); }
void RichEdit::PageDown() { SendScrollMessage(WM_VSCROLL, SB_PAGEDOWN); }
void RichEdit::ScrollToTop() { SendScrollMessage(WM_VSCROLL, SB_TOP); }
void RichEdit::LineLeft() { SendScrollMessage(WM_HSCROLL, SB_LINELEFT); }
void RichEdit::LineRight() { SendScrollMessage(WM_HSCROLL, SB_LINERIGHT); }
void RichEdit::PageLeft() { SendScrollMessage(WM_HSCROLL, SB_PAGELEFT); }
void RichEdit::PageRight() { SendScrollMessage(WM_HSCROLL, SB_PAGERIGHT); }
void RichEdit::ScrollToLeft() { SendScrollMessage(WM_HSCROLL, SB_LEFT); }
void RichEdit::ScrollToRight() { SendScrollMessage(WM_HSCROLL, SB_RIGHT); }

// Returns true when the clipboard held text, even if it had no digits and nothing was inserted:
// "a1b2" inserts "12", "abc" inserts nothing. False, for an empty or unreadable clipboard, lets
// the caller pass the key on.
bool RichEdit::PasteDigitsOnly() {
  std::wstring clipboard;
  GetClipboardText(clipboard);
  if (clipboard.empty()) return false;
  // The user's clipboard stays as it is: only its digits are inserted.
  std::wstring digits = KeepDigits(clipboard);
  if (!digits.empty()) ReplaceSel(digits, true);
  return true;
}

// Works in stages: shortcuts of a focused edit, IME composition, a check that the message concerns
// this control, and then the services. handled stays as the caller passed it unless a branch sets
// it, so an early return 0 claims nothing.
LRESULT RichEdit::MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (!Services() || !window_) return 0;
  if (!IsVisible() || !IsEnabled()) return 0;
  if (!IsMouseEnabled() && IsMouseMessage(message)) return 0;
  // The plain wheel scrolls the box through its scrollwheel event.
  if (message == WM_MOUSEWHEEL && !(LOWORD(wparam) & MK_CONTROL)) return 0;
  // Becomes false below for WM_SETCURSOR, WM_CONTEXTMENU and WM_HELP: the services see these
  // messages, but they are not reported as handled.
  bool handled_value = true;

  if (IsFocused()) {
    if (message == WM_CHAR) {
      if (wparam == L'\t' && IsKeyHeld(VK_TAB) && !want_tab_) {
        if (window_) window_->SendNotify(this, kEventTab);
        handled = true;
        return 1;
      }
      if (number_only_ && (wparam < L'0' || wparam > L'9')) return 1;
    } else if (message == WM_KEYDOWN && number_only_ && LOWORD(wparam) == 'V' &&
               IsKeyHeld(VK_CONTROL)) {
      // Ctrl+V is taken over here because the services would paste the clipboard text with its
      // other characters.
      if (PasteDigitsOnly()) {
        handled = true;
        return 0;
      }
    } else if (message == WM_LBUTTONUP && IsEnabled() && !sel_all_click_done_) {
      // Happens once per focus, on the button's release: the press places the caret and would undo
      // a selection made earlier.
      sel_all_click_done_ = true;
      if (sel_all_on_focus_) {
        SelectAll();
        // Selecting up to the end can scroll the view there, so it is brought back to the start.
        if (style_ & ES_MULTILINE) {
          ScrollToTop();
        } else {
          ScrollToLeft();
        }
      }
    } else if (message == WM_LBUTTONDBLCLK && read_only_) {
      SelectAll();
      return 1;
    } else if (message == WM_RBUTTONUP && IsContextMenuUsed()) {
      ::ReleaseCapture();
      if (window_) window_->SendNotify(this, kEventMouseMenu, wparam, lparam);
      handled = true;
      return 1;
    }
  }

  if (message == WM_IME_STARTCOMPOSITION) {
    if (IsFocused() && window_) {
      HWND hwnd = window_->GetHWND();
      if (HIMC context = ::ImmGetContext(hwnd)) {
        // The IME wants window coordinates, while caret_pos_ is in the coordinates of the scrolled
        // content. A caret at y = 300 under an offset of 200 gives 100; under an offset of 400 it
        // would give -100 and is held at 1.
        POINT offset = GetScrollOffset();
        COMPOSITIONFORM form = {};
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos.x = std::max<LONG>(caret_pos_.x - offset.x, 1);
        form.ptCurrentPos.y = std::max<LONG>(caret_pos_.y - offset.y, 1);
        ::ImmSetCompositionWindow(context, &form);
        ::ImmReleaseContext(hwnd, context);
        // Hides the drawn caret until WM_IME_ENDCOMPOSITION arrives.
        composing_ = true;
      }
    }
    return 0;
  }
  // Only the flag changes here; the message then reaches the last else below and is left to the
  // window.
  if (message == WM_IME_ENDCOMPOSITION) composing_ = false;

  const bool mouse = IsMouseMessage(message);
  if (mouse || message == WM_SETCURSOR) {
    // While the services hold the capture, a drag belongs to them wherever the mouse is, so all
    // hit tests are skipped.
    if (!host_->HasFlag(CTxtWinHost::kCaptured)) {
      POINT pt = mouse ? PointOf(lparam) : POINT{0, 0};
      // The wheel message gives its point in screen coordinates, unlike the other mouse messages.
      if (message == WM_MOUSEWHEEL) {
        ::ScreenToClient(window_->GetHWND(), &pt);
      } else if (message == WM_SETCURSOR) {
        // WM_SETCURSOR carries no point: the cursor's position counts.
        ::GetCursorPos(&pt);
        ::ScreenToClient(window_->GetHWND(), &pt);
      }
      switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
          // A button has to hit this control itself and not one lying over it; a move only needs
          // to pass the rectangle test below.
          if (window_->FindControlAt(pt) != this) return 0;
          break;
        default:
          break;
      }
      // Control rectangles are in content coordinates and the mouse is in window coordinates: with
      // an offset of 200, a point at y = 100 is tested as y = 300.
      POINT offset = GetScrollOffset();
      POINT moved = {pt.x + offset.x, pt.y + offset.y};
      RECT rc;
      host_->GetControlRect(&rc);
      if (!::PtInRect(&rc, moved)) return 0;
      // Here the services do not hold the capture, so a captured mouse is in use elsewhere in the
      // window.
      if (window_->IsMouseCaptured()) return 0;
    }
    if (message == WM_SETCURSOR) {
      handled_value = false;
    } else if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
               message == WM_RBUTTONDOWN) {
      // The focus comes before the press is passed on, so the services are already active when
      // they place the caret.
      SetFocus();
    }
  } else if (IsKeyboardMessage(message)) {
    if (!IsFocused()) return 0;
  } else if (message == WM_CONTEXTMENU) {
    POINT pt = PointOf(lparam);
    ::ScreenToClient(window_->GetHWND(), &pt);
    if (window_->FindControlAt(pt) != this) return 0;
    handled_value = false;
  } else if (message == WM_HELP) {
    handled_value = false;
  } else {
    return 0;
  }

  if (mouse) {
    // The services use content coordinates as well, so the point they receive gets the same offset
    // as the hit test.
    POINT offset = GetScrollOffset();
    POINT pt = PointOf(lparam);
    lparam = MAKELPARAM(pt.x + offset.x, pt.y + offset.y);
  }
  LRESULT result = 0;
  HRESULT hr = TxSendMessage(message, wparam, lparam, &result);
  // Keyboard messages count as handled whatever the services answer. The capture is read after the
  // call, so a press that has just started a drag counts too.
  if (hr == S_OK || IsKeyboardMessage(message) ||
      (mouse && host_ && host_->HasFlag(CTxtWinHost::kCaptured))) {
    handled = handled_value;
  }
  return result;
}

// The gate to the services for nearly all messages of this class. Without services it returns
// S_FALSE and leaves *result alone, which is why callers start their result at 0.
HRESULT RichEdit::TxSendMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  ITextServices* services = Services();
  if (!services) return S_FALSE;
  if (message == WM_KEYDOWN && LOWORD(wparam) == VK_RETURN && want_return_msg_ &&
      !IsKeyHeld(VK_SHIFT)) {
    // With returnmsgwantctrl only Ctrl+Return notifies, without it only Return without Ctrl. Other
    // combinations, and any with Shift, go on to the services as ordinary input.
    if (return_msg_want_ctrl_ == IsKeyHeld(VK_CONTROL)) {
      if (window_) window_->SendNotify(this, kEventReturn);
      return S_OK;
    }
  } else if (message == WM_MOUSEWHEEL && IsKeyHeld(VK_CONTROL)) {
    // The text services would zoom.
    return S_OK;
  }
  return services->TxSendMessage(message, wparam, lparam, result);
}

void RichEdit::OnTxTextChanged() {
  if (!window_) return;
  EventArgs event;
  event.type = kEventTextChange;
  event.sender = this;
  event.mouse_point = window_->GetLastMousePos();
  event.tick_count = ::GetTickCount();
  DispatchEvent(event);
}

void RichEdit::OnTxNotify(DWORD code, void* data) {
  switch (code) {
    case EN_CHANGE:
      OnTxTextChanged();
      return;
    case EN_MSGFILTER:
    case EN_SELCHANGE:
    case EN_DROPFILES:
    case EN_PROTECTED:
    case EN_STOPNOUNDO:
    case EN_SAVECLIPBOARD:
    case EN_OLEOPFAILED:
    case EN_OBJECTPOSITIONS:
    case EN_DRAGDROPDONE: {
      if (!data || !window_ || !window_->GetHWND()) return;
      HWND hwnd = window_->GetHWND();
      // The data of these notifications begins with an NMHDR. The control has no handle, so the
      // window's handle and id are filled in before that same window receives it.
      NMHDR* header = static_cast<NMHDR*>(data);
      header->hwndFrom = hwnd;
      header->idFrom = static_cast<UINT_PTR>(::GetWindowLongW(hwnd, GWL_ID));
      header->code = code;
      ::SendMessageW(hwnd, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(data));
      return;
    }
    case EN_LINK: {
      const ENLINK* link = static_cast<const ENLINK*>(data);
      if (!link || link->msg != WM_LBUTTONUP || !window_ || !window_->GetHWND()) return;
      // The text is fetched through the selection, so clicking a link also leaves it selected.
      SetSel(link->chrg.cpMin, link->chrg.cpMax);
      std::wstring text = GetSelText();
      // The owner reads the link's text from lParam for the duration of the call.
      std::vector<wchar_t> buffer(std::max<size_t>(text.size() + 1, sizeof(NMHDR)), 0);
      // The buffer has at least sizeof(NMHDR) characters, so a handler that first reads lParam as
      // an NMHDR stays within it even for a short link.
      std::copy(text.begin(), text.end(), buffer.begin());
      ::SendMessageW(window_->GetHWND(), WM_NOTIFY, EN_LINK,
                     reinterpret_cast<LPARAM>(buffer.data()));
      return;
    }
    default:
      return;
  }
}

// Asks for the length, then copies. Code page 1200 is UTF-16, and both default flags count a
// paragraph end as one character, so the length fits the copy. Without services the result is
// empty, even if SetText has stored a text for DoInit.
std::wstring RichEdit::GetText() {
  GETTEXTLENGTHEX length_query = {GTL_DEFAULT, 1200};
  LRESULT length = 0;
  if (TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length_query), 0, &length) !=
          S_OK ||
      length <= 0) {
    return std::wstring();
  }
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, 0);
  GETTEXTEX text_query = {};
  // cb is in bytes and includes the terminating zero: 5 characters give 12.
  text_query.cb = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
  text_query.flags = GT_DEFAULT;
  text_query.codepage = 1200;
  LRESULT copied = 0;
  TxSendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&text_query),
                reinterpret_cast<LPARAM>(buffer.data()), &copied);
  return std::wstring(buffer.data());
}

std::string RichEdit::GetUTF8Text() {
  std::string utf8;
  StringUtil::UTF16ToUTF8(GetText(), utf8);
  return utf8;
}

void RichEdit::SetText(const std::wstring& text) {
  // Kept for DoInit, which passes it to the new host. Typing does not update it; GetText asks the
  // services instead.
  text_ = text;
  if (!Services()) return;
  SetSel(0, -1);
  // The whole text is selected at this point, so this replaces all of it, without an undo step.
  ReplaceSel(text, false);
}

void RichEdit::SetUTF8Text(const std::string& text) {
  std::wstring utf16;
  // Text that cannot be converted empties the control rather than leaving a partial result.
  if (!StringUtil::UTF8ToUTF16(text.c_str(), utf16)) utf16.clear();
  SetText(utf16);
}

LONG RichEdit::GetTextLength() {
  GETTEXTLENGTHEX query = {GTL_DEFAULT, 1200};
  LRESULT length = 0;
  TxSendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0, &length);
  return static_cast<LONG>(length);
}

CHARRANGE RichEdit::GetSel() {
  CHARRANGE range = {0, 0};
  LRESULT result = 0;
  TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range), &result);
  return range;
}

void RichEdit::SetSel(long start, long end) {
  CHARRANGE range = {start, end};
  LRESULT result = 0;
  TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), &result);
}

// An end of -1 stands for the end of the text.
void RichEdit::SelectAll() { SetSel(0, -1); }

// A negative start removes the selection.
void RichEdit::SetSelNone() { SetSel(-1, 0); }

void RichEdit::ReplaceSel(const std::wstring& text, bool can_undo) {
  LRESULT result = 0;
  TxSendMessage(EM_REPLACESEL, can_undo ? TRUE : FALSE, reinterpret_cast<LPARAM>(text.c_str()),
                &result);
}

std::wstring RichEdit::GetSelText() {
  if (!Services()) return std::wstring();
  CHARRANGE range = GetSel();
  if (range.cpMax <= range.cpMin) return std::wstring();
  // EM_GETSELTEXT is told no buffer size, so the buffer has to hold the whole selection and a
  // zero: a range of 3 to 8 needs 6 characters.
  std::vector<wchar_t> buffer(static_cast<size_t>(range.cpMax - range.cpMin) + 1, 0);
  LRESULT result = 0;
  TxSendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buffer.data()), &result);
  return std::wstring(buffer.data());
}

std::wstring RichEdit::GetTextRange(long start, long end) {
  // An end of -1 does not mean the end of the text here; it gives an empty string.
  if (!Services() || end <= start) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<size_t>(end - start) + 1, 0);
  TEXTRANGEW range = {{start, end}, buffer.data()};
  LRESULT result = 0;
  TxSendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range), &result);
  return std::wstring(buffer.data());
}

POINT RichEdit::PosFromChar(long index) {
  POINTL pt = {0, 0};
  LRESULT result = 0;
  TxSendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), index, &result);
  return POINT{pt.x, pt.y};
}

void RichEdit::SetTextColor(const std::wstring& color) {
  if (color == text_color_) return;
  text_color_ = color;
  if (ITextServices* services = Services()) {
    // The services read the default format from the host when told of a change, so it is updated
    // first. COLORREF has no alpha and another byte order than ARGB, hence the conversion.
    host_->GetDefaultCharFormat().crTextColor =
        CTxtWinHost::ArgbToColorRef(GlobalResources::GetTextColorValue(color));
    services->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
  }
}

void RichEdit::SetRich(bool rich) {
  rich_ = rich;
  if (ITextServices* services = Services()) {
    // The flag changes before the notice, because the services may ask the host for it while they
    // handle the notice. SetReadOnly and SetLimitText keep the same order.
    host_->SetFlag(CTxtWinHost::kRichText, rich);
    services->OnTxPropertyBitsChange(TXTBIT_RICHTEXT, rich ? TXTBIT_RICHTEXT : 0);
  }
}

void RichEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  if (ITextServices* services = Services()) {
    DWORD style = host_->GetWindowStyle();
    SetStyleBit(style, ES_READONLY, read_only);
    host_->SetWindowStyle(style);
    services->OnTxPropertyBitsChange(TXTBIT_READONLY, read_only ? TXTBIT_READONLY : 0);
  }
}

void RichEdit::SetFont(int index) {
  font_index_ = index;
  if (Services()) host_->SetFont(GlobalResources::GetFont(index));
}

void RichEdit::SetLimitText(int length) {
  max_length_ = length;
  if (ITextServices* services = Services()) {
    host_->SetMaxLength(length);
    services->OnTxPropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
    ApplyLimitText();
  }
}

void RichEdit::ApplyLimitText() {
  // Some text services do not read the host's maximum length again when told
  // it changed; the limit message makes it take effect everywhere.
  LRESULT result = 0;
  TxSendMessage(EM_EXLIMITTEXT, 0, max_length_, &result);
}

bool RichEdit::SetParaFormat(PARAFORMAT2& format) {
  if (!Services()) return false;
  format.cbSize = sizeof(PARAFORMAT2);
  LRESULT result = 0;
  TxSendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format), &result);
  // Only a format the services accepted becomes the host's default, so the two do not drift apart.
  // The caller's cbSize is overwritten in either case.
  if (result != 1) return false;
  host_->GetDefaultParaFormat() = format;
  return true;
}

// Measures the content for a given width, without padding. The width goes in as the limit and
// comes back as the services set it; a negative one counts as 0.
SIZE RichEdit::GetNaturalSize(LONG width) {
  if (width < 0) width = 0;
  ITextServices* services = Services();
  if (!services) return SIZE{width, 0};
  LONG height = 0;
  SIZEL extent = {-1, -1};
  services->TxGetNaturalSize(DVASPECT_CONTENT, window_ ? window_->GetPaintDC() : nullptr, nullptr,
                             nullptr, TXTNS_FITTOCONTENT, &extent, &width, &height);
  return SIZE{width, height};
}

ITextServices* RichEdit::GetTextServices() {
  ITextServices* services = Services();
  // The caller receives a reference of its own and has to release it.
  if (services) services->AddRef();
  return services;
}

LRESULT RichEdit::SetOleCallback(IRichEditOleCallback* callback) {
  LRESULT result = 0;
  TxSendMessage(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(callback), &result);
  return result;
}

void RichEdit::PasteAsPlainText() {
  REPASTESPECIAL special = {};
  LRESULT result = 0;
  // Naming CF_TEXT makes the services take the plain text even when the clipboard also offers a
  // formatted version.
  TxSendMessage(EM_PASTESPECIAL, CF_TEXT, reinterpret_cast<LPARAM>(&special), &result);
}

std::wstring RichEdit::GetPromptText() const {
  // A text set directly wins over the id. The id is looked up on each call, so a changed string
  // table shows at the next paint.
  if (!prompt_text_.empty()) return prompt_text_;
  return MutiLanSupport::GetInstance()->GetStringById(prompt_text_id_);
}

void RichEdit::SetPromptText(const std::wstring& text) {
  if (text == prompt_text_) return;
  prompt_text_ = text;
  Invalidate();
}

void RichEdit::SetPromptTextId(const std::wstring& id) {
  if (id == prompt_text_id_) return;
  prompt_text_id_ = id;
  Invalidate();
}

// Stands in for a window timer: the services receive WM_TIMER with their own id.
void RichEdit::SetTimer(UINT id, UINT elapse) {
  vbase::WeakCallbackFlag& flag = timers_[id];
  // Setting an id again replaces its timer. Cancelling has to come before the new weak flag is
  // taken, or it would stop the new timer as well.
  flag.Cancel();
  TimerManager::GetInstance()->AddTimer(
      flag.GetWeakFlag(),
      [this, id] {
        LRESULT result = 0;
        TxSendMessage(WM_TIMER, id, 0, &result);
      },
      elapse, -1);
}

void RichEdit::KillTimer(UINT id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.Cancel();
  timers_.erase(it);
}

void RichEdit::ShowCaret(bool show) {
  caret_shown_ = show;
  // Cancelled on showing too, so repeated calls leave a single blink timer. The caret then stays
  // visible for a full 500 ms before it first flips.
  caret_blink_flag_.Cancel();
  if (show) {
    TimerManager::GetInstance()->AddTimer(
        caret_blink_flag_.GetWeakFlag(),
        [this] {
          caret_shown_ = !caret_shown_;
          Invalidate();
        },
        kCaretBlinkMs, -1);
  }
  Invalidate();
}

}  // namespace ui
