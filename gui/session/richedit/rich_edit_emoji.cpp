/*
 * Puts faces, pictures, files and tagged text into a rich edit and reads its content back as text.
 * Each public function borrows the control's text services through ScopedServices, does nothing
 * when there are none, and passes the pointer to helpers that work at the current selection.
 * InsertTextWithEmoji cuts a text at its brackets and hands the bracketed pieces to InsertToken,
 * which chooses between a face and plain text. No position is passed along: the pieces keep their
 * order because each goes in at the selection the previous one left.
 */
#include "gui/session/richedit/rich_edit_emoji.h"

#include <richedit.h>
#include <richole.h>

#include "app/app_paths.h"
#include "base/file/file_util.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "module/emoji/emoji_info.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

// The control's text services for the length of a call.
class ScopedServices {
 public:
  // The destructor releases these services, so GetTextServices must hand over a reference. Copying
  // is deleted because a copy would release it twice.
  explicit ScopedServices(ui::RichEdit* edit) : services_(edit ? edit->GetTextServices() : nullptr) {}
  ~ScopedServices() {
    if (services_)
      services_->Release();
  }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;
  ITextServices* get() const { return services_; }

 private:
  ITextServices* services_;
};

// EM_REPLACESEL replaces any selected text and leaves the caret behind the new text; the zero
// wParam keeps the change out of the undo list.
void InsertPlainText(ITextServices* services, const std::wstring& text) {
  LRESULT result = 0;
  services->TxSendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()), &result);
}

// Keeps selected text from being replaced: a selection from 3 to 7 becomes 7 to 7, so the next
// insertion goes after it.
void CollapseSelectionToEnd(ITextServices* services) {
  CHARRANGE range = {0, 0};
  LRESULT result = 0;
  services->TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range), &result);
  range.cpMin = range.cpMax;
  services->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), &result);
}

void InsertFace(ITextServices* services, const std::wstring& file, const std::wstring& tag) {
  std::wstring path = GetAppDirectory() + L"res\\emoji\\" + file;
  // A missing picture is logged and nothing is inserted, not even the tag as text.
  if (!vbase::FileExists(vbase::UTF16ToUTF8(path))) {
    VLOG_ERR(L"emoj {0} {1} miss") << tag << path;
    return;
  }
  if (!InsertCustomItemToRichEdit(services, path, tag, RE_OLE_TYPE_FACE, 0, true, 24, 0,
                                  REO_CP_SELECTION, vbase::StdClosure())) {
    VLOG_ERR(L"insert emoj {0} {1} fail") << tag << path;
  }
}

void InsertToken(ITextServices* services, const std::wstring& token) {
  // Only the last opening bracket can start the tag. In "[b[smile]" it is at index 2, so "[b" goes
  // in as text and "[smile]" is looked up.
  size_t open = token.rfind(L'[');
  if (open == std::wstring::npos)
    open = 0;
  std::wstring prefix = token.substr(0, open);
  std::wstring tag = token.substr(open);
  if (!prefix.empty())
    InsertPlainText(services, prefix);
  std::wstring file;
  if (emoji::GetEmojiFileByTag(tag, file))
    InsertFace(services, file, tag);
  else
    InsertPlainText(services, tag);
}

}  // namespace

std::wstring GetRichEditText(ui::RichEdit* edit) {
  ScopedServices services(edit);
  std::wstring text;
  if (services.get())
    GetRichEditTextWithFaceTags(services.get(), text);
  return text;
}

void InsertFaceToEdit(ui::RichEdit* edit, const std::wstring& file, const std::wstring& tag) {
  ScopedServices services(edit);
  if (services.get())
    InsertFace(services.get(), file, tag);
}

void InsertEmojiToken(ui::RichEdit* edit, const std::wstring& token) {
  ScopedServices services(edit);
  if (services.get())
    InsertToken(services.get(), token);
}

void InsertTextWithEmoji(ui::RichEdit* edit, const std::wstring& text) {
  ScopedServices services(edit);
  if (!services.get() || text.empty())
    return;
  size_t position = 0;
  while (position < text.size()) {
    size_t open = text.find(L'[', position);
    if (open == std::wstring::npos) {
      InsertPlainText(services.get(), text.substr(position));
      return;
    }
    if (open > position)
      InsertPlainText(services.get(), text.substr(position, open - position));
    // In "a[b[smile]c" the first bracket is at 1 and the closing one at 9, so the token has 9
    // characters and the scan goes on at 10, with "c".
    size_t close = text.find(L']', open);
    if (close == std::wstring::npos) {
      InsertPlainText(services.get(), text.substr(open));
      return;
    }
    InsertToken(services.get(), text.substr(open, close - open + 1));
    position = close + 1;
  }
}

void InsertImageAtSelectionEnd(ui::RichEdit* edit, const std::wstring& image_path) {
  ScopedServices services(edit);
  if (!services.get())
    return;
  CollapseSelectionToEnd(services.get());
  InsertImageToEdit(services.get(), image_path, false, REO_CP_SELECTION, vbase::StdClosure());
  edit->SetFocus();
}

void InsertFileAtSelectionEnd(ui::RichEdit* edit, const std::wstring& file_path) {
  if (file_path.empty())
    return;
  ScopedServices services(edit);
  if (!services.get())
    return;
  CollapseSelectionToEnd(services.get());
  InsertFileToEdit(services.get(), file_path, vbase::StdClosure());
  edit->SetFocus();
}

}  // namespace vel_comp
