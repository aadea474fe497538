#ifndef UI_RICHEDIT_RICH_EDIT_H_
#define UI_RICHEDIT_RICH_EDIT_H_

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "base/callback/weak_callback.h"
#include "ui/box/scrollable_box.h"
#include "ui/core/window.h"
#include "ui/image/image.h"
#include "ui/richedit/text_services_decl.h"

namespace ui {

class CTxtWinHost;

// The text-editing control: a scrollable box whose content the windowless
// rich-edit text services draw and edit. It feeds them the window's messages
// through its message filter, draws their output, its own caret and a prompt
// text, maps their scroll bars onto the box's and turns their notifications
// into events and window notifications.
class RichEdit : public ScrollableBox, public IUIMessageFilter {
 public:
  RichEdit();
  ~RichEdit() override;

  // PlaceHolder / Control / ScrollableBox
  void SetWindowAndParent(Window* window, Box* parent, bool init) override;
  void DoInit() override;
  SIZE EstimateSize(SIZE available) override;
  void SetPos(RECT rc) override;
  void SetEnabled(bool enabled) override;
  void HandleEvent(EventArgs& event) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(HDC dc, const RECT& update_rect) override;
  void PaintStatusImage(HDC dc) override;
  void SetScrollPos(SIZE pos) override;
  void PageUp() override;
  void PageDown() override;
  void ScrollToTop() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void ScrollToLeft() override;
  void ScrollToRight() override;

  // IUIMessageFilter
  LRESULT MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

  virtual void SetTextColor(const std::wstring& color);
  virtual std::string GetUTF8Text();
  virtual void SetUTF8Text(const std::string& text);
  // The Return rule, then the text services; S_FALSE without them.
  virtual HRESULT TxSendMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  virtual void OnTxTextChanged();
  virtual void OnTxNotify(DWORD code, void* data);

  // Text.
  std::wstring GetText();
  void SetText(const std::wstring& text);
  std::wstring GetTextColor() const { return text_color_; }

  // Selection and positions.
  CHARRANGE GetSel();
  void SetSel(long start, long end);
  void SelectAll();
  void SetSelNone();
  void ReplaceSel(const std::wstring& text, bool can_undo);
  std::wstring GetSelText();
  std::wstring GetTextRange(long start, long end);
  POINT PosFromChar(long index);

  // Formats and properties.
  bool IsRich() const { return rich_; }
  void SetRich(bool rich);
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  bool IsPassword() const { return password_; }
  bool IsNumberOnly() const { return number_only_; }
  void SetFont(int index);
  int GetFont() const { return font_index_; }
  int GetLimitText() const { return max_length_; }
  void SetLimitText(int length);
  bool SetParaFormat(PARAFORMAT2& format);
  SIZE GetNaturalSize(LONG width);
  // With one reference added; null before the text services exist.
  ITextServices* GetTextServices();
  LRESULT SetOleCallback(IRichEditOleCallback* callback);
  void PasteAsPlainText();
  DWORD GetStyle() const { return style_; }
  int GetTextVerticalAlign() const { return text_vertical_align_; }
  bool IsWantTab() const { return want_tab_; }
  void SetWantTab(bool want) { want_tab_ = want; }
  bool IsWantReturnMsg() const { return want_return_msg_; }
  void SetWantReturnMsg(bool want) { want_return_msg_ = want; }
  bool IsReturnMsgWantCtrl() const { return return_msg_want_ctrl_; }
  void SetReturnMsgWantCtrl(bool want) { return_msg_want_ctrl_ = want; }

  // Prompt shown while the text is empty.
  std::wstring GetPromptText() const;
  void SetPromptText(const std::wstring& text);
  void SetPromptTextId(const std::wstring& id);

  void SetSelAllOnFocus(bool on) { sel_all_on_focus_ = on; }
  void SetNoSelOnKillFocus(bool on) { no_sel_on_kill_focus_ = on; }
  void SetNoCaretReadonly(bool on) { no_caret_readonly_ = on; }

  // Called by the text host.
  void SetTimer(UINT id, UINT elapse);
  void KillTimer(UINT id);
  void ShowCaret(bool show);
  void SetCaretPos(int x, int y) { caret_pos_ = POINT{x, y}; }
  void SetCaretSize(int width, int height) { caret_size_ = SIZE{width, height}; }
  POINT GetCaretPos() const { return caret_pos_; }
  SIZE GetCaretSize() const { return caret_size_; }
  bool IsCaretShown() const { return caret_shown_; }
  CTxtWinHost* GetTextHost() const { return host_; }

 protected:
  void PaintCaret(HDC dc);
  void PaintPromptText(HDC dc);
  // The position minus the padding and the bars that have a range.
  RECT GetTextRect() const;
  LONG GetTextLength();
  void SendScrollMessage(UINT message, WORD code);
  // Number-only Ctrl+V: inserts the clipboard's digits; true when handled.
  bool PasteDigitsOnly();
  // Whether a key is held: Tab as of the message being handled, the others
  // right now.
  virtual bool IsKeyHeld(int virtual_key) const;
  ITextServices* Services() const;
  void ApplyLimitText();

 private:
  CTxtWinHost* host_ = nullptr;
  bool want_tab_ = true;
  bool want_return_msg_ = false;
  bool return_msg_want_ctrl_ = false;
  bool rich_ = false;
  bool read_only_ = false;
  bool password_ = false;
  bool number_only_ = false;
  bool created_ = false;
  bool sel_all_click_done_ = false;
  bool no_sel_on_kill_focus_ = true;
  bool sel_all_on_focus_ = false;
  bool no_caret_readonly_ = false;
  bool caret_shown_ = false;
  bool composing_ = false;
  POINT caret_pos_ = {0, 0};
  SIZE caret_size_ = {0, 0};
  int font_index_ = -1;
  int max_length_ = 32767;
  DWORD style_ = ES_MULTILINE;
  int text_vertical_align_ = 0;
  std::wstring text_color_ = L"textdefaultcolor";
  std::wstring normal_text_color_ = L"textdefaultcolor";
  std::wstring disabled_text_color_ = L"textdefaultcolor";
  std::wstring prompt_color_;
  std::wstring text_;
  std::wstring prompt_text_;
  std::wstring prompt_text_id_;
  vbase::WeakCallbackFlag caret_blink_flag_;
  std::weak_ptr<vbase::WeakFlag> window_flag_;
  std::map<UINT, vbase::WeakCallbackFlag> timers_;
  Image focused_image_;
};

}  // namespace ui

#endif  // UI_RICHEDIT_RICH_EDIT_H_
