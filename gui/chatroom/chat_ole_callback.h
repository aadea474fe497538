// The OLE callback of the classroom's two chat rich edits: it gives the
// embedded pictures (faces, rock-paper-scissors) their storage and keeps
// the chat a place to read: nothing is dropped or pasted into the read-only
// chat, and the input takes pasted and dropped content as text.
#ifndef GUI_CHATROOM_CHAT_OLE_CALLBACK_H_
#define GUI_CHATROOM_CHAT_OLE_CALLBACK_H_

#include <windows.h>

#include <ole2.h>
#include <richedit.h>
#include <richole.h>

namespace vel_chatroom {

class ChatOleCallback : public IRichEditOleCallback {
 public:
  // |read_only|: the chat shown to the user, which takes no data.
  explicit ChatOleCallback(bool read_only) : read_only_(read_only) {}
  ChatOleCallback(const ChatOleCallback&) = delete;
  ChatOleCallback& operator=(const ChatOleCallback&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IRichEditOleCallback
  HRESULT STDMETHODCALLTYPE GetNewStorage(LPSTORAGE* storage) override;
  HRESULT STDMETHODCALLTYPE GetInPlaceContext(LPOLEINPLACEFRAME* frame, LPOLEINPLACEUIWINDOW* doc,
                                              LPOLEINPLACEFRAMEINFO info) override;
  HRESULT STDMETHODCALLTYPE ShowContainerUI(BOOL show) override;
  HRESULT STDMETHODCALLTYPE QueryInsertObject(LPCLSID clsid, LPSTORAGE storage, LONG cp) override;
  HRESULT STDMETHODCALLTYPE DeleteObject(LPOLEOBJECT object) override;
  HRESULT STDMETHODCALLTYPE QueryAcceptData(LPDATAOBJECT data, CLIPFORMAT* format, DWORD reco, BOOL really,
                                            HGLOBAL metafile) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(CHARRANGE* range, DWORD reco, LPDATAOBJECT* data) override;
  HRESULT STDMETHODCALLTYPE GetDragDropEffect(BOOL drag, DWORD key_state, LPDWORD effect) override;
  HRESULT STDMETHODCALLTYPE GetContextMenu(WORD selection_type, LPOLEOBJECT object, CHARRANGE* range,
                                           HMENU* menu) override;

 private:
  virtual ~ChatOleCallback() = default;

  LONG references_ = 1;
  bool read_only_;
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_CHAT_OLE_CALLBACK_H_
