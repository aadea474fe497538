#ifndef UI_RICHEDIT_TEXT_HOST_H_
#define UI_RICHEDIT_TEXT_HOST_H_

#include <windows.h>

#include <string>

#include "ui/richedit/text_services_decl.h"

namespace ui {

class RichEdit;

// What a rich edit hands its text host at creation.
struct TextHostCreateInfo {
  DWORD style = ES_MULTILINE;
  std::wstring text;
  bool has_text = false;
};

// The text host of one rich edit: the windowless text services ask it for
// everything a window would give them and report back through it. It answers
// from the rich edit's state and creates the text services.
class CTxtWinHost : public ITextHost {
 public:
  // Property flags.
  static const DWORD kAutoWordSelection = 0x1;
  static const DWORD kWordWrap = 0x2;
  static const DWORD kAllowBeep = 0x4;
  static const DWORD kRichText = 0x8;
  static const DWORD kSaveSelection = 0x10;
  static const DWORD kInPlaceActive = 0x20;
  static const DWORD kTransparent = 0x40;
  static const DWORD kTimerRunning = 0x80;
  static const DWORD kCaptured = 0x100;
  // The width the text is laid out in before the control has a place.
  static const LONG kUnplacedWidth = 0x7FFF;

  CTxtWinHost() = default;
  CTxtWinHost(const CTxtWinHost&) = delete;
  CTxtWinHost& operator=(const CTxtWinHost&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ITextHost
  HDC TxGetDC() override;
  INT TxReleaseDC(HDC dc) override;
  WINBOOL TxShowScrollBar(INT bar, WINBOOL show) override;
  WINBOOL TxEnableScrollBar(INT bar, INT arrows) override;
  WINBOOL TxSetScrollRange(INT bar, LONG min_pos, INT max_pos, WINBOOL redraw) override;
  WINBOOL TxSetScrollPos(INT bar, INT pos, WINBOOL redraw) override;
  void TxInvalidateRect(LPCRECT rc, WINBOOL mode) override;
  void TxViewChange(WINBOOL update) override;
  WINBOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
  WINBOOL TxShowCaret(WINBOOL show) override;
  WINBOOL TxSetCaretPos(INT x, INT y) override;
  WINBOOL TxSetTimer(UINT id, UINT timeout) override;
  void TxKillTimer(UINT id) override;
  void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update_region,
                        LPRECT update, UINT flags) override;
  void TxSetCapture(WINBOOL capture) override;
  void TxSetFocus() override;
  void TxSetCursor(HCURSOR cursor, WINBOOL text) override;
  WINBOOL TxScreenToClient(LPPOINT pt) override;
  WINBOOL TxClientToScreen(LPPOINT pt) override;
  HRESULT TxActivate(LONG* old_state) override;
  HRESULT TxDeactivate(LONG new_state) override;
  HRESULT TxGetClientRect(LPRECT rc) override;
  HRESULT TxGetViewInset(LPRECT rc) override;
  HRESULT TxGetCharFormat(const CHARFORMATW** format) override;
  HRESULT TxGetParaFormat(const PARAFORMAT** format) override;
  COLORREF TxGetSysColor(int index) override;
  HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override;
  HRESULT TxGetMaxLength(DWORD* length) override;
  HRESULT TxGetScrollBars(DWORD* bars) override;
  HRESULT TxGetPasswordChar(TCHAR* ch) override;
  HRESULT TxGetAcceleratorPos(LONG* pos) override;
  HRESULT TxGetExtent(LPSIZEL extent) override;
  HRESULT OnTxCharFormatChange(const CHARFORMATW* format) override;
  HRESULT OnTxParaFormatChange(const PARAFORMAT* format) override;
  HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
  HRESULT TxNotify(DWORD code, void* data) override;
  HIMC TxImmGetContext() override;
  void TxImmReleaseContext(HIMC himc) override;
  HRESULT TxGetSelectionBarWidth(LONG* width) override;

  virtual ~CTxtWinHost();

  // Binds the host to |rich_edit| and creates the text services; false when
  // they cannot be had. |info| null: no creation record.
  bool Init(RichEdit* rich_edit, const TextHostCreateInfo* info);
  bool InitDefaultCharFormat();
  void SetFont(HFONT font);
  void SetClientRect(const RECT& rc);
  RECT GetClientRect() const { return client_rect_; }
  // The client rectangle moved down for the text's vertical alignment.
  void GetControlRect(RECT* rc);
  bool DoSetCursor(POINT pt);

  ITextServices* GetTextServices() const { return text_services_; }
  DWORD GetWindowStyle() const { return window_style_; }
  void SetWindowStyle(DWORD style) { window_style_ = style; }
  bool HasFlag(DWORD flag) const { return (flags_ & flag) != 0; }
  void SetFlag(DWORD flag, bool on);
  void SetMaxLength(LONG length) { max_length_ = length; }
  LONG GetMaxLength() const { return max_length_; }
  CHARFORMAT2W& GetDefaultCharFormat() { return char_format_; }
  PARAFORMAT2& GetDefaultParaFormat() { return para_format_; }
  SIZEL GetExtent() const { return extent_; }
  // Converts a colour of the global table (ARGB) to a COLORREF.
  static COLORREF ArgbToColorRef(DWORD argb);

 private:
  HDC PaintDC() const;
  HWND OwnerWindow() const;
  // Twips of a LOGFONT height at the paint DC's vertical resolution.
  LONG HeightToTwips(LONG height) const;

  RichEdit* rich_edit_ = nullptr;
  LONG ref_count_ = 0;
  ITextServices* text_services_ = nullptr;
  DWORD window_style_ = ES_MULTILINE;
  DWORD flags_ = 0;
  LONG selection_bar_width_ = 0;
  LONG max_length_ = 32767;
  RECT client_rect_ = {0, 0, 0, 0};
  SIZEL extent_ = {0, 0};
  CHARFORMAT2W char_format_ = {};
  PARAFORMAT2 para_format_ = {};
  LONG accelerator_pos_ = -1;
  WCHAR password_char_ = 0;
};

}  // namespace ui

#endif  // UI_RICHEDIT_TEXT_HOST_H_
