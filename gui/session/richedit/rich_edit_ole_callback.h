// The OLE callback of every chat rich edit that holds faces, pictures and
// files (the session box's input, text bubbles, the classroom's input):
// copy and cut put plain text and, when the range holds such objects, the
// private "Vel_RichEdit_Format" XML into the data object; a real paste or
// drop that offers that format is inserted by the callback with its
// objects rebuilt, anything else is left to the control's own import. Only
// the client's own image object may be embedded. UI thread only.
#ifndef GUI_SESSION_RICHEDIT_RICH_EDIT_OLE_CALLBACK_H_
#define GUI_SESSION_RICHEDIT_RICH_EDIT_OLE_CALLBACK_H_

#include <windows.h>
#include <richedit.h>
#include <richole.h>

#include <string>

#include "base/callback/closure.h"
#include "ui/richedit/text_services_decl.h"

namespace vel_comp {

class IRichEditOleCallbackEx : public IRichEditOleCallback {
 public:
  // |services| is not referenced: the rich edit that owns them holds this
  // callback and releases it before they go. |callback| goes to the content
  // insertion (it is posted when the edit is full of pictures).
  IRichEditOleCallbackEx(ITextServices* services, const vbase::StdClosure& callback);

  void SetAcceptImagesAndFiles(bool accept) { accept_images_and_files_ = accept; }
  UINT clipboard_format() const { return format_; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IRichEditOleCallback
  STDMETHODIMP GetNewStorage(LPSTORAGE* storage) override;
  STDMETHODIMP GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* document,
                                 LPOLEINPLACEFRAMEINFO frame_info) override;
  STDMETHODIMP ShowContainerUI(BOOL show) override;
  STDMETHODIMP QueryInsertObject(LPCLSID clsid, LPSTORAGE storage, LONG position) override;
  STDMETHODIMP DeleteObject(LPOLEOBJECT object) override;
  STDMETHODIMP QueryAcceptData(LPDATAOBJECT data, CLIPFORMAT* format, DWORD operation, BOOL really,
                               HGLOBAL metafile) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter_mode) override;
  STDMETHODIMP GetClipboardData(CHARRANGE* range, DWORD operation, LPDATAOBJECT* data) override;
  STDMETHODIMP GetDragDropEffect(BOOL drag, DWORD key_state, LPDWORD effect) override;
  STDMETHODIMP GetContextMenu(WORD selection_type, LPOLEOBJECT object, CHARRANGE* range, HMENU* menu) override;

 protected:
  virtual ~IRichEditOleCallbackEx() = default;

 private:
  ULONG refs_ = 0;
  UINT format_ = 0;
  ITextServices* services_ = nullptr;
  vbase::StdClosure callback_;
  bool accept_images_and_files_ = true;
};

// Puts one text format into |data| as its own copy of a global block: UTF-16
// for CF_UNICODETEXT, the ANSI code page for CF_TEXT, UTF-8 for any other
// (the private) format.
HRESULT SetDataObjectText(IDataObject* data, UINT format, const std::wstring& text);

// The zero-terminated text at the start of a global block, never read past
// the block's own size.
std::string ReadGlobalText(HGLOBAL block);

}  // namespace vel_comp

#endif  // GUI_SESSION_RICHEDIT_RICH_EDIT_OLE_CALLBACK_H_
