// The image object that chat rich edits embed for faces, pictures, pictures
// still loading and file attachments: a COM class reached through
// DllGetClassObject. Its own interface's slot order is a contract with the
// client and must never change.
#ifndef LOCALCLOUD_LIBS_IMAGE_OLE_IMAGE_OLE_H_
#define LOCALCLOUD_LIBS_IMAGE_OLE_IMAGE_OLE_H_

#include <windows.h>
#include <ole2.h>

// {B0C73E85-1599-4705-BD6B-DB1DF767FC6D}
const CLSID kClsidImageOle = {
    0xb0c73e85, 0x1599, 0x4705, {0xbd, 0x6b, 0xdb, 0x1d, 0xf7, 0x67, 0xfc, 0x6d}};
// {FDEEBA15-2214-4AAA-8222-7354491BE26C}
const IID kIidImageOleObject = {
    0xfdeeba15, 0x2214, 0x4aaa, {0x82, 0x22, 0x73, 0x54, 0x49, 0x1b, 0xe2, 0x6c}};

// Item types.
enum ImageOleItemType {
  kImageOleFace = 1,
  kImageOlePicture = 2,
  kImageOleLoading = 3,
  kImageOleFile = 4,
};

// Strings handed out by the getters belong to the object.
struct IImageOleObject : public IUnknown {
  // Slots 1-4.
  virtual HRESULT STDMETHODCALLTYPE GetOleObject(IOleObject** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImageSize(SIZE* size) = 0;  // the picture's own size
  virtual HRESULT STDMETHODCALLTYPE GetDrawSize(SIZE* size) = 0;   // the size shown
  virtual HRESULT STDMETHODCALLTYPE IsAnimated(BOOL* animated) = 0;
  // Slots 5-10.
  virtual HRESULT STDMETHODCALLTYPE LoadImageFile(LPCWSTR path) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExtraNumber(int number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExtraNumber(int* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetItemType(int type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemType(int* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImageFile(LPWSTR* path) = 0;
  // Slots 11-13.
  virtual HRESULT STDMETHODCALLTYPE SetFaceIndex(int index) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFaceIndex(int* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) = 0;
  // Slots 14-16. Size rule: with |fixed| the width (and the height, or the
  // picture's proportion when 0) is exact; otherwise the picture shrinks to
  // fit width x height and is never enlarged.
  virtual HRESULT STDMETHODCALLTYPE SetSizeRule(BOOL fixed, int width, int height) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF color) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBackColor(COLORREF* color) = 0;
  // Slots 17-22.
  virtual HRESULT STDMETHODCALLTYPE SetItemData(LPCWSTR data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemData(LPWSTR* data) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTextFont(LPCWSTR font_name, int size, COLORREF color) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetObjectId(LPCWSTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetObjectId(LPWSTR* id) = 0;
  // The number of frames of the picture shown (0 when none loaded).
  virtual HRESULT STDMETHODCALLTYPE GetItemValue(int* value) = 0;
};

#endif  // LOCALCLOUD_LIBS_IMAGE_OLE_IMAGE_OLE_H_
