// One embedded image object: a face, a picture (animated when the file has
// several frames), a picture still loading, or a file attachment card. It
// answers IOleObject, IViewObject2 and IDataObject, which a rich edit uses to
// size and draw it.
#ifndef LOCALCLOUD_LIBS_IMAGE_OLE_IMAGE_OLE_OBJECT_H_
#define LOCALCLOUD_LIBS_IMAGE_OLE_IMAGE_OLE_OBJECT_H_

#include <windows.h>
#include <ole2.h>

#include <string>

#include "localcloud/libs/image_ole/image_ole.h"
#include "localcloud/libs/image_ole/picture.h"

namespace image_ole {

// Live objects and class-factory locks, for DllCanUnloadNow.
extern LONG g_live_count;

// Each of the four bases brings its own IUnknown, so one object has four such subobjects, and a
// single set of QueryInterface, AddRef and Release overrides them together. A pointer handed out
// must therefore be cast to the base that was asked for, and a request for IUnknown has to give
// the same base each time, since COM compares those pointers to tell objects apart.
class ImageOleObject : public IImageOleObject,
                       public IOleObject,
                       public IViewObject2,
                       public IDataObject {
 public:
  ImageOleObject();
  // A member-wise copy would duplicate the reference count, the raw interface pointers and the
  // timer id, and both copies would then try to give back the same things.
  ImageOleObject(const ImageOleObject&) = delete;
  ImageOleObject& operator=(const ImageOleObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IImageOleObject
  HRESULT STDMETHODCALLTYPE GetOleObject(IOleObject** object) override;
  // The picture's own size in pixels, before the size rule: the tests expect 40 across for a 40 x
  // 40 file.
  HRESULT STDMETHODCALLTYPE GetImageSize(SIZE* size) override;
  // The size after the rule, in pixels. The tests expect 32 x 32 for a picture whose file can't be
  // read, and 200 x 56 for a file card under a 200 x 150 rule.
  HRESULT STDMETHODCALLTYPE GetDrawSize(SIZE* size) override;
  HRESULT STDMETHODCALLTYPE IsAnimated(BOOL* animated) override;
  HRESULT STDMETHODCALLTYPE LoadImageFile(LPCWSTR path) override;
  HRESULT STDMETHODCALLTYPE SetExtraNumber(int number) override;
  HRESULT STDMETHODCALLTYPE GetExtraNumber(int* number) override;
  HRESULT STDMETHODCALLTYPE SetItemType(int type) override;
  HRESULT STDMETHODCALLTYPE GetItemType(int* type) override;
  HRESULT STDMETHODCALLTYPE GetImageFile(LPWSTR* path) override;
  HRESULT STDMETHODCALLTYPE SetFaceIndex(int index) override;
  HRESULT STDMETHODCALLTYPE GetFaceIndex(int* index) override;
  HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override;
  // With |fixed| FALSE, width and height form a box that a picture is shrunk to fit but not
  // enlarged to fill: under 150 x 150, a 400 x 200 picture becomes 150 x 75 and a 40 x 30 one
  // stays as it is. With |fixed| TRUE, a height of 0 follows from the width, so 24 and 0 make a 24
  // x 24 face.
  HRESULT STDMETHODCALLTYPE SetSizeRule(BOOL fixed, int width, int height) override;
  HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF color) override;
  HRESULT STDMETHODCALLTYPE GetBackColor(COLORREF* color) override;
  HRESULT STDMETHODCALLTYPE SetItemData(LPCWSTR data) override;
  HRESULT STDMETHODCALLTYPE GetItemData(LPWSTR* data) override;
  HRESULT STDMETHODCALLTYPE SetTextFont(LPCWSTR font_name, int size, COLORREF color) override;
  HRESULT STDMETHODCALLTYPE SetObjectId(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE GetObjectId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE GetItemValue(int* value) override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD save_option) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index,
                                   HWND parent, LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  // OLE extents are in hundredths of a millimetre, not pixels, so they can't be exchanged directly
  // with the sizes of GetDrawSize. IViewObject2 declares an overload of the same name below, and
  // both have to describe the same size.
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspect_info, DVTARGETDEVICE* device,
                                 HDC target_dc, HDC dc, LPCRECTL bounds, LPCRECTL window_bounds,
                                 BOOL(STDMETHODCALLTYPE* continue_fn)(ULONG_PTR),
                                 ULONG_PTR continue_arg) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspect_info,
                                        DVTARGETDEVICE* device, HDC target_dc,
                                        LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspect_info, DWORD* freeze) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device,
                                      LPSIZEL size) override;

  // IDataObject
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                    DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) override;

  // Called by the animation timer: shows the next frame and asks the
  // container to redraw.
  void OnAnimationTick();

 private:
  // Private, so outside code can neither delete the object nor put it on the stack; its life ends
  // through the reference count.
  virtual ~ImageOleObject();

  SIZE ComputeDrawSize() const;
  void DrawContent(HDC dc, const RECT& rect);
  void DrawFileCard(HDC dc, const RECT& rect);
  void StartAnimation();
  // The timer must not outlive the object: a tick arriving after destruction would use freed
  // memory.
  void StopAnimation();
  void RequestRedraw();

  // Starts at 1 for whoever creates the object. Code that goes on to get another interface through
  // QueryInterface must release this first reference, or the object never dies.
  LONG refs_ = 1;
  // A raw pointer, like the two below, so references are taken and given back by hand.
  IOleClientSite* client_site_ = nullptr;
  // IViewObject2 allows one view sink at a time, so a single pointer is enough; IOleObject allows
  // several connections, which the holder below keeps track of.
  IAdviseSink* view_sink_ = nullptr;
  IOleAdviseHolder* advise_holder_ = nullptr;

  int item_type_ = 0;
  int extra_number_ = 0;
  int face_index_ = -1;
  std::wstring image_file_;
  std::wstring item_data_;
  std::wstring object_id_;
  std::wstring font_name_;
  int font_size_ = 12;
  COLORREF text_color_ = RGB(0, 0, 0);
  COLORREF back_color_ = RGB(255, 255, 255);
  // White is both the starting value of back_color_ and a colour a caller may set, so only this
  // flag can tell the two cases apart.
  bool has_back_color_ = false;
  bool fixed_size_ = false;
  int rule_width_ = 0;
  int rule_height_ = 0;

  Picture picture_;
  // Kept here and not in the picture, because objects showing the same file may share its decoded
  // frames while each is at a different point of the animation.
  size_t frame_ = 0;
  // 0 means no timer; Windows gives a running one a nonzero id.
  UINT_PTR timer_ = 0;
  // The last place the container drew us.
  RECT last_drawn_ = {0, 0, 0, 0};
  // Tells whether last_drawn_ holds a real place yet, as its starting zeros can't say so
  // themselves.
  bool drawn_ = false;
};

}  // namespace image_ole

#endif  // LOCALCLOUD_LIBS_IMAGE_OLE_IMAGE_OLE_OBJECT_H_
