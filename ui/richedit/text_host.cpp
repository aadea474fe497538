/*
 * Hosts the windowless rich-edit text services for a RichEdit control, answering their questions
 * about formats, size and style and passing their requests for scroll bars, caret, timers and
 * repaints to the control or its window. Init must run first: it ties the host to the control,
 * fills the formats and style, and only then creates the services, which can call back at once.
 * Later changes go through SetFont and SetClientRect, which update the stored values and then
 * signal a property change, so that the services fetch them again through the TxGet methods.
 * Stored rectangles are in unscrolled coordinates, so the scroll offset is applied wherever they
 * meet window coordinates.
 */
#include "ui/richedit/text_host.h"

#include "ui/control/scroll_bar.h"
#include "ui/core/global_resources.h"
#include "ui/core/pointer_cursor.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"

namespace ui {

namespace {

// The style bits TxGetScrollBars may report; the rest of the window style is masked out there.
const DWORD kScrollBarStyles =
    WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL;
// A format's dwMask tells the text services which of its fields hold values; a field whose bit is
// absent is ignored even if it is filled in.
const DWORD kDefaultParaMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT |
                               PFM_TABSTOPS | PFM_NUMBERING | PFM_OFFSETINDENT | PFM_RTLPARA;
const DWORD kDefaultCharMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET |
                               CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;

// Pixels per inch of |dc| along |axis|; 96 when the DC does not say.
int LogPixels(HDC dc, int axis) {
  int value = 0;
  if (dc) {
    value = ::GetDeviceCaps(dc, axis);
  } else {
    // Without a paint DC the screen's resolution stands in, so sizes can be worked out before the
    // control has a window.
    HDC screen = ::GetDC(nullptr);
    value = ::GetDeviceCaps(screen, axis);
    ::ReleaseDC(nullptr, screen);
  }
  // Callers divide by this result, so it must not be zero.
  return value == 0 ? 96 : value;
}

// wcsncpy writes no terminator when the name fills the whole count, so the last element is set by
// hand.
void CopyFaceName(WCHAR* target, const WCHAR* face) {
  wcsncpy(target, face, LF_FACESIZE - 1);
  target[LF_FACESIZE - 1] = 0;
}

}  // namespace

// Deactivates the services before dropping the host's reference, while the host's members still
// exist for any call they make back into it.
CTxtWinHost::~CTxtWinHost() {
  if (text_services_) {
    text_services_->OnTxInPlaceDeactivate();
    text_services_->Release();
    text_services_ = nullptr;
  }
}

// Answers only for IUnknown and the text host interface. A successful query adds a reference the
// caller must release; a failed one leaves null in the output.
HRESULT CTxtWinHost::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIIDTextHost)) {
    AddRef();
    *object = static_cast<ITextHost*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CTxtWinHost::AddRef() { return ++ref_count_; }

ULONG CTxtWinHost::Release() {
  // The count is kept in a local because the members are gone once the object has deleted itself.
  LONG count = --ref_count_;
  if (count == 0) delete this;
  return count;
}

// The DC belongs to the window and is only borrowed. It is null without a control or a window,
// which LogPixels accepts.
HDC CTxtWinHost::PaintDC() const {
  Window* window = rich_edit_ ? rich_edit_->GetWindow() : nullptr;
  return window ? window->GetPaintDC() : nullptr;
}

HWND CTxtWinHost::OwnerWindow() const {
  Window* window = rich_edit_ ? rich_edit_->GetWindow() : nullptr;
  return window ? window->GetHWND() : nullptr;
}

// Expects the negative form of lfHeight, which gives the character height in pixels. At 96 pixels
// per inch, -16 becomes -16 * -1440 / 96 = 240 twips, or 12 points.
LONG CTxtWinHost::HeightToTwips(LONG height) const {
  return height * -1440 / LogPixels(PaintDC(), LOGPIXELSY);
}

// Drops the alpha byte and swaps red and blue, since a COLORREF keeps red in its lowest byte:
// 0xFF112233 becomes 0x00332211.
COLORREF CTxtWinHost::ArgbToColorRef(DWORD argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void CTxtWinHost::SetFlag(DWORD flag, bool on) {
  if (on) {
    flags_ |= flag;
  } else {
    flags_ &= ~flag;
  }
}

// Returns false as soon as a step fails. The control is stored first because the character format
// is read from its font and colour. The reference count starts at one for the creator, which gives
// it up through Release.
bool CTxtWinHost::Init(RichEdit* rich_edit, const TextHostCreateInfo* info) {
  rich_edit_ = rich_edit;
  ref_count_ = 1;
  if (!InitDefaultCharFormat()) return false;

  memset(&para_format_, 0, sizeof(para_format_));
  para_format_.cbSize = sizeof(PARAFORMAT2);
  para_format_.dwMask = kDefaultParaMask;
  para_format_.wAlignment = PFA_LEFT;
  para_format_.cTabCount = 1;
  // Tab stops are in twips: 720 is half an inch.
  para_format_.rgxTabs[0] = 720;

  window_style_ = ES_MULTILINE;
  SetFlag(kRichText, rich_edit->IsRich());
  max_length_ = rich_edit->GetLimitText();
  if (info) {
    window_style_ = info->style;
    // Without a mask character the text services would show a password.
    if ((window_style_ & ES_PASSWORD) && !password_char_) password_char_ = L'*';
    // Lines wrap only when the style allows no horizontal scrolling at all.
    if (!(window_style_ & (ES_AUTOHSCROLL | WS_HSCROLL))) SetFlag(kWordWrap, true);
    if (window_style_ & ES_CENTER) {
      para_format_.wAlignment = PFA_CENTER;
    } else if (window_style_ & ES_RIGHT) {
      para_format_.wAlignment = PFA_RIGHT;
    }
  }
  SetFlag(kInPlaceActive, true);

  // The library is not freed here, as the services object runs code from it.
  HMODULE library = ::LoadLibraryW(L"msftedit.dll");
  if (!library) return false;
  CreateTextServicesProc create = reinterpret_cast<CreateTextServicesProc>(
      reinterpret_cast<void*>(::GetProcAddress(library, "CreateTextServices")));
  if (!create) return false;
  IUnknown* unknown = nullptr;
  if (FAILED(create(nullptr, this, &unknown)) || !unknown) return false;
  void* services = nullptr;
  // A successful query holds its own reference, so the first pointer can be released before the
  // result is checked.
  HRESULT queried = unknown->QueryInterface(kIIDTextServices, &services);
  unknown->Release();
  if (FAILED(queried) || !services) return false;
  text_services_ = static_cast<ITextServices*>(services);

  if (!info || !info->has_text) return true;
  return SUCCEEDED(text_services_->TxSetText(info->text.c_str()));
}

// Fails when there is no usable font. The structure is zeroed first, so effects only need to be
// switched on here, unlike in SetFont.
bool CTxtWinHost::InitDefaultCharFormat() {
  memset(&char_format_, 0, sizeof(char_format_));
  char_format_.cbSize = sizeof(CHARFORMAT2W);
  // An index outside the font table takes font 0.
  HFONT font = GlobalResources::GetFont(rich_edit_->GetFont());
  LOGFONTW logfont = {};
  if (!font || !::GetObjectW(font, sizeof(logfont), &logfont)) return false;
  char_format_.crTextColor =
      ArgbToColorRef(GlobalResources::GetTextColorValue(rich_edit_->GetTextColor()));
  char_format_.yHeight = HeightToTwips(logfont.lfHeight);
  char_format_.dwMask = kDefaultCharMask;
  if (logfont.lfWeight >= FW_BOLD) char_format_.dwEffects |= CFE_BOLD;
  if (logfont.lfItalic) char_format_.dwEffects |= CFE_ITALIC;
  if (logfont.lfUnderline) char_format_.dwEffects |= CFE_UNDERLINE;
  char_format_.yOffset = 0;
  char_format_.bCharSet = logfont.lfCharSet;
  char_format_.bPitchAndFamily = logfont.lfPitchAndFamily;
  CopyFaceName(char_format_.szFaceName, logfont.lfFaceName);
  return true;
}

// Takes over the font's face, size and effects but leaves the text colour alone. A null or
// unreadable font changes nothing.
void CTxtWinHost::SetFont(HFONT font) {
  if (!font) return;
  LOGFONTW logfont = {};
  if (!::GetObjectW(font, sizeof(logfont), &logfont)) return;
  char_format_.yHeight = HeightToTwips(logfont.lfHeight);
  // Effects of the previous font are still set, so each one must be cleared as well as set;
  // otherwise bold would survive a change to a regular font.
  auto set_effect = [this](DWORD effect, bool on) {
    if (on) {
      char_format_.dwEffects |= effect;
    } else {
      char_format_.dwEffects &= ~effect;
    }
  };
  set_effect(CFE_BOLD, logfont.lfWeight >= FW_BOLD);
  set_effect(CFE_ITALIC, logfont.lfItalic != 0);
  set_effect(CFE_UNDERLINE, logfont.lfUnderline != 0);
  char_format_.bCharSet = logfont.lfCharSet;
  char_format_.bPitchAndFamily = logfont.lfPitchAndFamily;
  CopyFaceName(char_format_.szFaceName, logfont.lfFaceName);
  if (text_services_) {
    text_services_->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
  }
}

// Keeps the pixel rectangle and the same size in hundredths of a millimetre, 2540 to the inch: 192
// pixels at 96 per inch give 5080. Both must be stored before the services are told, since they
// read them back.
void CTxtWinHost::SetClientRect(const RECT& rc) {
  client_rect_ = rc;
  HDC dc = PaintDC();
  extent_.cx = ::MulDiv(rc.right - rc.left, 2540, LogPixels(dc, LOGPIXELSX));
  extent_.cy = ::MulDiv(rc.bottom - rc.top, 2540, LogPixels(dc, LOGPIXELSY));
  if (text_services_) {
    text_services_->OnTxPropertyBitsChange(TXTBIT_EXTENTCHANGE | TXTBIT_CLIENTRECTCHANGE,
                                           TXTBIT_EXTENTCHANGE | TXTBIT_CLIENTRECTCHANGE);
  }
}

// The client rectangle, moved down for vertical alignment: 0 leaves it at the top, 1 centres the
// text and other values put it at the bottom. With a client height of 100 and text 40 high, the
// shift is 30 or 60. Its size stays the same.
void CTxtWinHost::GetControlRect(RECT* rc) {
  *rc = client_rect_;
  const int align = rich_edit_ ? rich_edit_->GetTextVerticalAlign() : 0;
  if (align == 0 || !text_services_) return;
  const LONG client_height = client_rect_.bottom - client_rect_.top;
  LONG width = client_rect_.right - client_rect_.left;
  LONG height = 0;
  SIZEL extent = {-1, -1};
  // The width goes in as the space to fit the text into, and the height comes back as what the
  // text needs at that width.
  text_services_->TxGetNaturalSize(DVASPECT_CONTENT, PaintDC(), nullptr, nullptr,
                                   TXTNS_FITTOCONTENT, &extent, &width, &height);
  const LONG shift = align == 1 ? (client_height - height) / 2 : client_height - height;
  ::OffsetRect(rc, 0, shift);
}

// Adds the scroll offset to bring the point into the client rectangle's coordinates: scrolled down
// by 50, a point at y 20 is tested at 70. False means the point is outside or there are no
// services, and the cursor was left alone.
bool CTxtWinHost::DoSetCursor(POINT pt) {
  POINT offset = rich_edit_->GetScrollOffset();
  POINT moved = {pt.x + offset.x, pt.y + offset.y};
  if (!::PtInRect(&client_rect_, moved) || !text_services_) return false;
  RECT rc = client_rect_;
  // While active in place, the services ask the host for the rectangle, so null is passed;
  // otherwise they need it here.
  text_services_->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, PaintDC(), nullptr,
                                HasFlag(kInPlaceActive) ? nullptr : &rc, moved.x, moved.y);
  return true;
}

HDC CTxtWinHost::TxGetDC() { return PaintDC(); }

// Nothing is released, because TxGetDC lends the window's own paint DC.
INT CTxtWinHost::TxReleaseDC(HDC) { return 1; }

WINBOOL CTxtWinHost::TxShowScrollBar(INT, WINBOOL) { return TRUE; }

WINBOOL CTxtWinHost::TxEnableScrollBar(INT bar, INT arrows) {
  // A disabled bar is expressed as a range of zero. Other arrow values leave the ranges alone, but
  // the control is still laid out again.
  if (arrows == ESB_DISABLE_BOTH) {
    ScrollBar* vertical = rich_edit_->GetVerticalScrollBar();
    ScrollBar* horizontal = rich_edit_->GetHorizontalScrollBar();
    if ((bar == SB_VERT || bar == SB_BOTH) && vertical) vertical->SetScrollRange(0);
    if ((bar == SB_HORZ || bar == SB_BOTH) && horizontal) horizontal->SetScrollRange(0);
  }
  rich_edit_->PlaceAgain();
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetScrollRange(INT bar, LONG min_pos, INT max_pos, WINBOOL) {
  ScrollBar* target = nullptr;
  LONG view = 0;
  if (bar == SB_VERT) {
    target = rich_edit_->GetVerticalScrollBar();
    view = client_rect_.bottom - client_rect_.top;
  } else if (bar == SB_HORZ) {
    target = rich_edit_->GetHorizontalScrollBar();
    view = client_rect_.right - client_rect_.left;
  }
  if (!target) return TRUE;
  // The bar's range is the distance the text can travel, not its full length: 500 pixels of text
  // in a view of 200 give 300. Text that fits gives less than 1 and sets the range to zero.
  const LONG range = max_pos - min_pos - view;
  if (range < 1) {
    target->SetScrollRange(0);
    return TRUE;
  }
  // Must be read before the new range is set, or the change from no range to some range could not
  // be seen.
  const bool was_hidden = target->GetScrollRange() == 0;
  target->SetScrollRange(range);
  // The first range makes room for the bar beside the text.
  if (was_hidden) rich_edit_->PlaceAgain();
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetScrollPos(INT bar, INT pos, WINBOOL) {
  ScrollBar* target = bar == SB_VERT   ? rich_edit_->GetVerticalScrollBar()
                      : bar == SB_HORZ ? rich_edit_->GetHorizontalScrollBar()
                                       : nullptr;
  if (target) target->SetScrollPos(pos);
  return TRUE;
}

void CTxtWinHost::TxInvalidateRect(LPCRECT rc, WINBOOL) {
  Window* window = rich_edit_->GetWindow();
  if (!window || !window->GetHWND()) return;
  RECT area = rc ? *rc : client_rect_;
  // The services report areas in unscrolled coordinates, so the offset is subtracted to get the
  // window's, the reverse of DoSetCursor.
  POINT offset = rich_edit_->GetScrollOffset();
  ::OffsetRect(&area, -offset.x, -offset.y);
  // Gathered by the window into its next paint: an invalidation and a
  // posted paint for each change of the text cost the Wine server several
  // round trips, and a new chat message makes several. A list that scrolls
  // by moving its pixels moves this area with them.
  window->Invalidate(area);
}

void CTxtWinHost::TxViewChange(WINBOOL) {}

// No system caret is made: the size is handed to the control, and the bitmap is ignored.
WINBOOL CTxtWinHost::TxCreateCaret(HBITMAP, INT width, INT height) {
  rich_edit_->SetCaretSize(width, height);
  return TRUE;
}

WINBOOL CTxtWinHost::TxShowCaret(WINBOOL) { return TRUE; }

WINBOOL CTxtWinHost::TxSetCaretPos(INT x, INT y) {
  rich_edit_->SetCaretPos(x, y);
  // The caret shows only while nothing is selected.
  rich_edit_->ShowCaret(rich_edit_->GetSelText().empty());
  return TRUE;
}

WINBOOL CTxtWinHost::TxSetTimer(UINT id, UINT timeout) {
  SetFlag(kTimerRunning, true);
  rich_edit_->SetTimer(id, timeout);
  return TRUE;
}

void CTxtWinHost::TxKillTimer(UINT id) {
  rich_edit_->KillTimer(id);
  SetFlag(kTimerRunning, false);
}

void CTxtWinHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {}

// Keeps the system's mouse capture, the window's own record of it and the host's flag in step;
// changing one alone would make them disagree.
void CTxtWinHost::TxSetCapture(WINBOOL capture) {
  Window* window = rich_edit_->GetWindow();
  if (capture) {
    if (window && window->GetHWND()) ::SetCapture(window->GetHWND());
    if (window) window->SetMouseCaptured(true);
  } else {
    ::ReleaseCapture();
    if (window) window->SetMouseCaptured(false);
  }
  SetFlag(kCaptured, capture != FALSE);
}

void CTxtWinHost::TxSetFocus() { rich_edit_->SetFocus(); }

void CTxtWinHost::TxSetCursor(HCURSOR cursor, WINBOOL) {
  // A null cursor is the request to hide the pointer. Setting a real one first drops the hidden
  // state.
  if (cursor) {
    ui::ForgetPointerHidden();
    ::SetCursor(cursor);
  } else {
    ui::HidePointerWhileTyping();
  }
}

WINBOOL CTxtWinHost::TxScreenToClient(LPPOINT pt) { return ::ScreenToClient(OwnerWindow(), pt); }

WINBOOL CTxtWinHost::TxClientToScreen(LPPOINT pt) { return ::ClientToScreen(OwnerWindow(), pt); }

HRESULT CTxtWinHost::TxActivate(LONG*) { return S_OK; }

HRESULT CTxtWinHost::TxDeactivate(LONG) { return S_OK; }

HRESULT CTxtWinHost::TxGetClientRect(LPRECT rc) {
  GetControlRect(rc);
  // Before the control is placed its rectangle is empty. Text put in then
  // would be wrapped at every character, and the text services keep what
  // they split for each row (about 2 KB a character) once the control is
  // placed: until then the text lies on unbounded lines.
  if (rc->right <= rc->left) rc->right = rc->left + kUnplacedWidth;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetViewInset(LPRECT rc) {
  *rc = RECT{0, 0, 0, 0};
  return S_OK;
}

// Hands out a pointer to the host's own member, which the caller must not free. The cast is sound
// because cbSize tells the reader that the larger structure lies behind it.
HRESULT CTxtWinHost::TxGetCharFormat(const CHARFORMATW** format) {
  *format = reinterpret_cast<const CHARFORMATW*>(&char_format_);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetParaFormat(const PARAFORMAT** format) {
  *format = reinterpret_cast<const PARAFORMAT*>(&para_format_);
  return S_OK;
}

COLORREF CTxtWinHost::TxGetSysColor(int index) { return ::GetSysColor(index); }

HRESULT CTxtWinHost::TxGetBackStyle(TXTBACKSTYLE* style) {
  *style = HasFlag(kTransparent) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetMaxLength(DWORD* length) {
  *length = static_cast<DWORD>(max_length_);
  return S_OK;
}

HRESULT CTxtWinHost::TxGetScrollBars(DWORD* bars) {
  *bars = window_style_ & kScrollBarStyles;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetPasswordChar(TCHAR* ch) {
  *ch = password_char_;
  return S_OK;
}

HRESULT CTxtWinHost::TxGetAcceleratorPos(LONG* pos) {
  *pos = accelerator_pos_;
  return S_OK;
}

// Returns the size worked out by the last SetClientRect, in hundredths of a millimetre rather than
// pixels.
HRESULT CTxtWinHost::TxGetExtent(LPSIZEL extent) {
  *extent = extent_;
  return S_OK;
}

HRESULT CTxtWinHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }

HRESULT CTxtWinHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Builds the bits from the window style and the host's flags, then returns only those asked for.
// Hiding the selection is the inverted case: it is on unless ES_NOHIDESEL is set.
HRESULT CTxtWinHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
  DWORD value = 0;
  if (HasFlag(kRichText)) value |= TXTBIT_RICHTEXT;
  if (window_style_ & ES_MULTILINE) value |= TXTBIT_MULTILINE;
  if (window_style_ & ES_READONLY) value |= TXTBIT_READONLY;
  if (window_style_ & ES_PASSWORD) value |= TXTBIT_USEPASSWORD;
  if (!(window_style_ & ES_NOHIDESEL)) value |= TXTBIT_HIDESELECTION;
  if (HasFlag(kSaveSelection)) value |= TXTBIT_SAVESELECTION;
  if (HasFlag(kAutoWordSelection)) value |= TXTBIT_AUTOWORDSEL;
  if (HasFlag(kWordWrap)) value |= TXTBIT_WORDWRAP;
  if (HasFlag(kAllowBeep)) value |= TXTBIT_ALLOWBEEP;
  *bits = value & mask;
  return S_OK;
}

HRESULT CTxtWinHost::TxNotify(DWORD code, void* data) {
  if (code == EN_REQUESTRESIZE && data) {
    const REQRESIZE* request = static_cast<const REQRESIZE*>(data);
    RECT rc;
    GetControlRect(&rc);
    // The requested right and bottom are taken as width and height from the current corner: with
    // left at 10, a requested right of 200 gives 210.
    rc.right = rc.left + request->rc.right;
    rc.bottom = rc.top + request->rc.bottom;
    SetClientRect(rc);
  }
  // The control hears of each notification, and for a resize request only after the new rectangle
  // is in place.
  rich_edit_->OnTxNotify(code, data);
  return S_OK;
}

// The host offers no input context, so the matching release has nothing to do.
HIMC CTxtWinHost::TxImmGetContext() { return nullptr; }

void CTxtWinHost::TxImmReleaseContext(HIMC) {}

HRESULT CTxtWinHost::TxGetSelectionBarWidth(LONG* width) {
  *width = selection_bar_width_;
  return S_OK;
}

}  // namespace ui
