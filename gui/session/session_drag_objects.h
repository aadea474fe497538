// The OLE objects of a session box drag started by the client: the drop
// source, an in-memory data object storing (format, medium) pairs, and the
// client's own drag window that shows the box's picture half transparent
// under the cursor while a low-level mouse hook moves it. UI thread only.
#ifndef GUI_SESSION_SESSION_DRAG_OBJECTS_H_
#define GUI_SESSION_SESSION_DRAG_OBJECTS_H_

#include <windows.h>
#include <ole2.h>

#include <utility>
#include <vector>

namespace vel_comp {

class SdkDropSource : public IDropSource {
 public:
  explicit SdkDropSource(HCURSOR cursor) : cursor_(cursor) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  // Escape cancels; releasing both buttons drops.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

 private:
  virtual ~SdkDropSource() = default;

  ULONG refs_ = 1;
  HCURSOR cursor_ = nullptr;
};

class SdkDataObject : public IDataObject {
 public:
  SdkDataObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  virtual ~SdkDataObject();

  LONG refs_ = 1;
  std::vector<std::pair<FORMATETC, STGMEDIUM>> entries_;
};

// The client's drag window: |picture| shown at the cursor minus (grab_x,
// grab_y) and moved with the mouse while the left button is down. One at
// a time; Stop closes it.
class DragWindow {
 public:
  static void Start(HBITMAP picture, int grab_x, int grab_y);
  static void Stop();
  static HWND hwnd();
};

}  // namespace vel_comp

#endif  // GUI_SESSION_SESSION_DRAG_OBJECTS_H_
