/*
 * Implements an embeddable picture object that loads an image file, works out its shown size,
 * draws it and steps through its frames on a timer. Loading resets the frame and starts the timer;
 * each tick advances the frame and asks the container for a repaint, which comes back through
 * Draw. Draw and GetData share DrawContent, and ComputeDrawSize feeds the extents, the bitmap and
 * the drawing alike. Draw also remembers where it drew, which the repaint request relies on when
 * no view sink is set. The timer table has no lock, so animated objects have to stay on one
 * thread.
 */
#include "localcloud/libs/image_ole/image_ole_object.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <map>

namespace image_ole {

// Counts live objects plus server locks; DllCanUnloadNow reads it.
LONG g_live_count = 0;

namespace {

// The size of a file attachment card.
const int kFileCardHeight = 56;
const int kFileIconSize = 36;
// What a picture that cannot be shown occupies.
const int kPlaceholderSize = 32;

// Animation timers are thread timers without a window: the id leads back to
// the object.
std::map<UINT_PTR, ImageOleObject*>& AnimatedObjects() {
  // Holds plain pointers without references, so an object must remove itself before it dies.
  static std::map<UINT_PTR, ImageOleObject*> objects;
  return objects;
}

// A timer message already queued can still arrive after KillTimer, so an id that is no longer in
// the table is ignored.
void CALLBACK AnimationTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = AnimatedObjects().find(id);
  if (found != AnimatedObjects().end())
    found->second->OnAnimationTick();
}

// Layered windows get no paint message from the system; the window itself
// repaints when one arrives.
void InvalidateWindowArea(HWND hwnd, const RECT& rect) {
  ::InvalidateRect(hwnd, &rect, FALSE);
  if (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED)
    ::PostMessageW(hwnd, WM_PAINT, 0, 0);
}

// The area points at a local of RequestRedraw, which is valid because the enumeration finishes
// before that method goes on. TRUE keeps the enumeration going.
BOOL CALLBACK InvalidateThreadWindow(HWND hwnd, LPARAM area) {
  if (::IsWindowVisible(hwnd) && !::IsIconic(hwnd))
    InvalidateWindowArea(hwnd, *reinterpret_cast<const RECT*>(area));
  return TRUE;
}

// Falls back to 96 when the screen gives no usable value, so ToHimetric never divides by zero.
int PixelsPerInch() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen)
    ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// HIMETRIC units (0.01 mm) of a pixel size.
SIZEL ToHimetric(SIZE pixels) {
  // An inch is 2540 units: at 96 dpi, 96 pixels become 2540 and 32 pixels become 847. The
  // horizontal resolution serves both sides.
  int dpi = PixelsPerInch();
  return SIZEL{::MulDiv(pixels.cx, 2540, dpi), ::MulDiv(pixels.cy, 2540, dpi)};
}

// Hands out the string's own buffer; nothing is copied. The caller must not free it, and it is
// good only until the string is set again or the object goes away.
HRESULT CopyOut(const std::wstring& text, LPWSTR* out) {
  if (!out)
    return E_POINTER;
  *out = const_cast<LPWSTR>(text.c_str());
  return S_OK;
}

// "C:\docs\a.txt" gives "a.txt"; a text without a slash comes back whole.
std::wstring BaseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

ImageOleObject::ImageOleObject() { ::InterlockedIncrement(&g_live_count); }

ImageOleObject::~ImageOleObject() {
  // Has to come first: the timer table still points at this object, and a later tick would call
  // into freed memory.
  StopAnimation();
  if (client_site_)
    client_site_->Release();
  if (view_sink_)
    view_sink_->Release();
  if (advise_holder_)
    advise_holder_->Release();
  ::InterlockedDecrement(&g_live_count);
}

// ---- IUnknown ---------------------------------------------------------------

HRESULT ImageOleObject::QueryInterface(REFIID riid, void** object) {
  if (!object)
    return E_POINTER;
  *object = nullptr;
  // The object has several bases that derive from IUnknown, so the cast picks one. IUnknown must
  // give the same pointer each time, as COM compares it to tell objects apart.
  if (riid == IID_IUnknown || riid == kIidImageOleObject)
    *object = static_cast<IImageOleObject*>(this);
  else if (riid == IID_IOleObject)
    *object = static_cast<IOleObject*>(this);
  else if (riid == IID_IViewObject || riid == IID_IViewObject2)
    *object = static_cast<IViewObject2*>(this);
  else if (riid == IID_IDataObject)
    *object = static_cast<IDataObject*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG ImageOleObject::AddRef() { return ::InterlockedIncrement(&refs_); }

ULONG ImageOleObject::Release() {
  LONG refs = ::InterlockedDecrement(&refs_);
  if (refs == 0)
    delete this;
  // Returns the local count, as refs_ no longer exists after the delete.
  return refs;
}

// ---- IImageOleObject --------------------------------------------------------

HRESULT ImageOleObject::GetOleObject(IOleObject** object) {
  if (!object)
    return E_POINTER;
  *object = static_cast<IOleObject*>(this);
  // The caller gets a reference of its own and must release it.
  AddRef();
  return S_OK;
}

HRESULT ImageOleObject::GetImageSize(SIZE* size) {
  if (!size)
    return E_POINTER;
  *size = SIZE{picture_.width(), picture_.height()};
  return S_OK;
}

HRESULT ImageOleObject::GetDrawSize(SIZE* size) {
  if (!size)
    return E_POINTER;
  *size = ComputeDrawSize();
  return S_OK;
}

HRESULT ImageOleObject::IsAnimated(BOOL* animated) {
  if (!animated)
    return E_POINTER;
  *animated = picture_.frame_count() > 1;
  return S_OK;
}

HRESULT ImageOleObject::LoadImageFile(LPCWSTR path) {
  // The old timer stops before the picture changes, and the frame returns to 0, so no tick or draw
  // uses an index from the previous picture.
  StopAnimation();
  image_file_ = path ? path : L"";
  frame_ = 0;
  // A null or empty path clears the picture and returns E_FAIL. The path is kept after a failed
  // load too, so GetImageFile still returns it, and the redraw replaces the old picture.
  if (image_file_.empty() || !picture_.Load(image_file_)) {
    picture_.Clear();
    RequestRedraw();
    return E_FAIL;
  }
  StartAnimation();
  RequestRedraw();
  return S_OK;
}

HRESULT ImageOleObject::SetExtraNumber(int number) {
  extra_number_ = number;
  return S_OK;
}

HRESULT ImageOleObject::GetExtraNumber(int* number) {
  if (!number)
    return E_POINTER;
  *number = extra_number_;
  return S_OK;
}

HRESULT ImageOleObject::SetItemType(int type) {
  item_type_ = type;
  return S_OK;
}

HRESULT ImageOleObject::GetItemType(int* type) {
  if (!type)
    return E_POINTER;
  *type = item_type_;
  return S_OK;
}

HRESULT ImageOleObject::GetImageFile(LPWSTR* path) { return CopyOut(image_file_, path); }

HRESULT ImageOleObject::SetFaceIndex(int index) {
  face_index_ = index;
  return S_OK;
}

HRESULT ImageOleObject::GetFaceIndex(int* index) {
  if (!index)
    return E_POINTER;
  *index = face_index_;
  return S_OK;
}

HRESULT ImageOleObject::GetFrameCount(UINT* count) {
  if (!count)
    return E_POINTER;
  *count = static_cast<UINT>(picture_.frame_count());
  return S_OK;
}

// Negative sizes become 0, which means not given. No repaint is requested; the rule applies from
// the next size query or draw.
HRESULT ImageOleObject::SetSizeRule(BOOL fixed, int width, int height) {
  fixed_size_ = fixed != FALSE;
  rule_width_ = std::max(width, 0);
  rule_height_ = std::max(height, 0);
  return S_OK;
}

HRESULT ImageOleObject::SetBackColor(COLORREF color) {
  back_color_ = color;
  // Tells a colour that was set from the initial one: the file card stays white until this is
  // true, while GetData fills with back_color_ either way.
  has_back_color_ = true;
  return S_OK;
}

HRESULT ImageOleObject::GetBackColor(COLORREF* color) {
  if (!color)
    return E_POINTER;
  *color = back_color_;
  return S_OK;
}

HRESULT ImageOleObject::SetItemData(LPCWSTR data) {
  item_data_ = data ? data : L"";
  return S_OK;
}

HRESULT ImageOleObject::GetItemData(LPWSTR* data) { return CopyOut(item_data_, data); }

HRESULT ImageOleObject::SetTextFont(LPCWSTR font_name, int size, COLORREF color) {
  font_name_ = font_name ? font_name : L"";
  // A size of 0 or less becomes 12. The font and colour are used by the file card alone.
  font_size_ = size > 0 ? size : 12;
  text_color_ = color;
  return S_OK;
}

HRESULT ImageOleObject::SetObjectId(LPCWSTR id) {
  object_id_ = id ? id : L"";
  return S_OK;
}

HRESULT ImageOleObject::GetObjectId(LPWSTR* id) { return CopyOut(object_id_, id); }

HRESULT ImageOleObject::GetItemValue(int* value) {
  if (!value)
    return E_POINTER;
  *value = static_cast<int>(picture_.frame_count());
  return S_OK;
}

// ---- size and drawing -------------------------------------------------------

SIZE ImageOleObject::ComputeDrawSize() const {
  // A file card ignores the fixed flag. Its width defaults to 200, and a height rule can only
  // lower it: 40 gives 40, but 80 gives 56.
  if (item_type_ == kImageOleFile) {
    int width = rule_width_ > 0 ? rule_width_ : 200;
    int height = rule_height_ > 0 ? std::min(rule_height_, kFileCardHeight) : kFileCardHeight;
    return SIZE{width, height};
  }
  // The placeholder's size goes through the same rules as a picture's, and being above zero it
  // keeps the divisions below valid.
  int width = picture_.empty() ? kPlaceholderSize : picture_.width();
  int height = picture_.empty() ? kPlaceholderSize : picture_.height();
  if (fixed_size_) {
    // An exact width; the height follows the picture unless given.
    if (rule_width_ > 0 && rule_height_ > 0)
      return SIZE{rule_width_, rule_height_};
    // A 400x300 picture with a width of 200 becomes 200x150. The minimum of 1 keeps a very flat
    // picture visible: 1000x2 at width 100 would otherwise round to height 0.
    if (rule_width_ > 0)
      return SIZE{rule_width_, std::max(1, ::MulDiv(height, rule_width_, width))};
    // Only the height is given, so the width follows the proportion.
    if (rule_height_ > 0)
      return SIZE{std::max(1, ::MulDiv(width, rule_height_, height)), rule_height_};
    return SIZE{width, height};
  }
  // Shrink to fit the box, keeping the proportion; never enlarge.
  double scale = 1.0;
  // The smaller of the two ratios wins, so both sides fit. An 800x600 picture in a 400x200 box has
  // ratios 0.5 and 0.333 and becomes 267x200. A rule of 0 leaves that side unlimited.
  if (rule_width_ > 0 && width > rule_width_)
    scale = std::min(scale, static_cast<double>(rule_width_) / width);
  if (rule_height_ > 0 && height > rule_height_)
    scale = std::min(scale, static_cast<double>(rule_height_) / height);
  return SIZE{std::max(1, static_cast<int>(width * scale + 0.5)),
              std::max(1, static_cast<int>(height * scale + 0.5))};
}

void ImageOleObject::DrawContent(HDC dc, const RECT& rect) {
  // Tested before the empty picture, because a file card is still drawn when it has no icon.
  if (item_type_ == kImageOleFile) {
    DrawFileCard(dc, rect);
    return;
  }
  if (picture_.empty()) {
    // A picture that cannot be shown: a framed grey box.
    HBRUSH fill = ::CreateSolidBrush(RGB(0xEE, 0xEE, 0xEE));
    ::FillRect(dc, &rect, fill);
    ::DeleteObject(fill);
    HBRUSH frame = ::CreateSolidBrush(RGB(0xBB, 0xBB, 0xBB));
    ::FrameRect(dc, &rect, frame);
    ::DeleteObject(frame);
    return;
  }
  Gdiplus::Graphics graphics(dc);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  // Lines the scaled picture up with pixel edges instead of pixel centres.
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  picture_.Draw(graphics, rect, frame_);
}

void ImageOleObject::DrawFileCard(HDC dc, const RECT& rect) {
  HBRUSH fill = ::CreateSolidBrush(has_back_color_ ? back_color_ : RGB(255, 255, 255));
  ::FillRect(dc, &rect, fill);
  ::DeleteObject(fill);
  HBRUSH frame = ::CreateSolidBrush(RGB(0xD0, 0xD6, 0xDD));
  ::FrameRect(dc, &rect, frame);
  ::DeleteObject(frame);

  int height = rect.bottom - rect.top;
  // Leaves 4 pixels above and below on a low card: a height of 56 gives 36, a height of 30 gives
  // 22, and 8 or less gives no icon.
  int icon = std::min(kFileIconSize, std::max(0, height - 8));
  RECT icon_rect = {rect.left + 8, rect.top + (height - icon) / 2, 0, 0};
  icon_rect.right = icon_rect.left + icon;
  icon_rect.bottom = icon_rect.top + icon;
  if (!picture_.empty()) {
    // This Graphics ends with the block, before GDI draws the text on the same dc. The icon is
    // always frame 0, whatever the timer does.
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    picture_.Draw(graphics, icon_rect, 0);
  }

  // The text starts right of the icon's place even when no icon is drawn, so the names line up
  // between cards.
  RECT text_rect = {icon_rect.right + 8, rect.top + 4, rect.right - 6, rect.bottom - 4};
  // A negative height asks GDI for the character height instead of the cell height; a size of 12
  // gives -9.
  HFONT font = ::CreateFontW(-font_size_ * 3 / 4, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH, font_name_.c_str());
  // The dc belongs to the caller, so the font, mode and colour are put back afterwards. The font
  // also has to be out of the dc before it is deleted.
  HGDIOBJ old_font = ::SelectObject(dc, font);
  int old_mode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF old_color = ::SetTextColor(dc, text_color_);
  // The item data is treated as a path and only its last part is shown. DT_NOPREFIX keeps an "&"
  // in a file name as it is, and a long name ends in an ellipsis.
  std::wstring name = BaseName(item_data_);
  ::DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &text_rect,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SetTextColor(dc, old_color);
  ::SetBkMode(dc, old_mode);
  ::SelectObject(dc, old_font);
  ::DeleteObject(font);
}

// ---- animation --------------------------------------------------------------

void ImageOleObject::StartAnimation() {
  if (picture_.frame_count() < 2)
    return;
  // Without a window the system ignores the id passed in and returns a new one, which becomes the
  // key in the table. If no timer can be made, the picture stays on its current frame.
  timer_ = ::SetTimer(nullptr, 0, picture_.delay(frame_), &AnimationTimerProc);
  if (timer_)
    AnimatedObjects()[timer_] = this;
}

void ImageOleObject::StopAnimation() {
  // Makes a second call harmless, which matters because loading, closing, ticking and the
  // destructor all come through here.
  if (!timer_)
    return;
  ::KillTimer(nullptr, timer_);
  AnimatedObjects().erase(timer_);
  timer_ = 0;
}

void ImageOleObject::OnAnimationTick() {
  if (picture_.frame_count() < 2)
    return;
  // Wraps after the last frame: three frames run 0, 1, 2, 0.
  frame_ = (frame_ + 1) % picture_.frame_count();
  // The next frame may stay for a different time.
  StopAnimation();
  // A timer repeats at one fixed interval, so a new one is made with the new frame's delay. This
  // changes the table while AnimationTimerProc is still in its call, so that function must not use
  // its iterator afterwards.
  StartAnimation();
  RequestRedraw();
}

void ImageOleObject::RequestRedraw() {
  // A view sink takes precedence: the container is told that the whole content changed and
  // repaints by itself. The other ways are used only without one.
  if (view_sink_) {
    view_sink_->OnViewChange(DVASPECT_CONTENT, -1);
    return;
  }
  // Before the first Draw there is no rectangle to repaint.
  if (!client_site_ || !drawn_)
    return;
  // A container that names its window: repaint where we were drawn.
  IOleWindow* window = nullptr;
  HWND hwnd = nullptr;
  if (SUCCEEDED(client_site_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window))) &&
      window) {
    if (FAILED(window->GetWindow(&hwnd)))
      hwnd = nullptr;
    // Only the window handle is needed from here on, so the interface is released at once.
    window->Release();
  }
  if (hwnd) {
    InvalidateWindowArea(hwnd, last_drawn_);
    return;
  }
  // A windowless container that names none (a rich edit without a window)
  // draws on a window of this thread: repaint that spot on each of them.
  RECT area = last_drawn_;
  ::EnumThreadWindows(::GetCurrentThreadId(), &InvalidateThreadWindow,
                      reinterpret_cast<LPARAM>(&area));
}

// ---- IOleObject -------------------------------------------------------------

HRESULT ImageOleObject::SetClientSite(IOleClientSite* site) {
  // The new site gains its reference before the old one loses its own, so passing the current site
  // again cannot destroy it. Null detaches the site.
  if (site)
    site->AddRef();
  if (client_site_)
    client_site_->Release();
  client_site_ = site;
  return S_OK;
}

HRESULT ImageOleObject::GetClientSite(IOleClientSite** site) {
  if (!site)
    return E_POINTER;
  *site = client_site_;
  // With no site set, the caller gets null together with S_OK.
  if (client_site_)
    client_site_->AddRef();
  return S_OK;
}

HRESULT ImageOleObject::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT ImageOleObject::Close(DWORD) {
  // The picture, site and sinks stay; the animation runs again only after another LoadImageFile.
  StopAnimation();
  return S_OK;
}

HRESULT ImageOleObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT ImageOleObject::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker)
    *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ImageOleObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT ImageOleObject::GetClipboardData(DWORD, IDataObject** data) {
  if (data)
    *data = nullptr;
  return E_NOTIMPL;
}

// The object has nothing to open or run: every verb is accepted and ignored.
HRESULT ImageOleObject::DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) { return S_OK; }

HRESULT ImageOleObject::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs)
    *verbs = nullptr;
  return OLEOBJ_E_NOVERBS;
}

HRESULT ImageOleObject::Update() { return S_OK; }

HRESULT ImageOleObject::IsUpToDate() { return S_OK; }

HRESULT ImageOleObject::GetUserClassID(CLSID* clsid) {
  if (!clsid)
    return E_POINTER;
  *clsid = kClsidImageOle;
  return S_OK;
}

HRESULT ImageOleObject::GetUserType(DWORD, LPOLESTR* type) {
  if (type)
    *type = nullptr;
  return E_NOTIMPL;
}

// The container cannot resize the object; its size comes from SetSizeRule and the picture.
HRESULT ImageOleObject::SetExtent(DWORD, SIZEL*) { return E_NOTIMPL; }

// Reports the shown size, not the picture's own, for whatever aspect is asked.
HRESULT ImageOleObject::GetExtent(DWORD aspect, SIZEL* size) {
  if (!size)
    return E_POINTER;
  *size = ToHimetric(ComputeDrawSize());
  return S_OK;
}

HRESULT ImageOleObject::Advise(IAdviseSink* sink, DWORD* connection) {
  // The holder is created at the first Advise. Until then Unadvise reports no connection, and
  // EnumAdvise succeeds with a null enumerator.
  if (!advise_holder_ && FAILED(::CreateOleAdviseHolder(&advise_holder_)))
    return E_OUTOFMEMORY;
  return advise_holder_->Advise(sink, connection);
}

HRESULT ImageOleObject::Unadvise(DWORD connection) {
  if (!advise_holder_)
    return OLE_E_NOCONNECTION;
  return advise_holder_->Unadvise(connection);
}

HRESULT ImageOleObject::EnumAdvise(IEnumSTATDATA** advise) {
  if (!advise)
    return E_POINTER;
  *advise = nullptr;
  return advise_holder_ ? advise_holder_->EnumAdvise(advise) : S_OK;
}

HRESULT ImageOleObject::GetMiscStatus(DWORD, DWORD* status) {
  if (!status)
    return E_POINTER;
  *status = OLEMISC_STATIC;
  return S_OK;
}

HRESULT ImageOleObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IViewObject2 -----------------------------------------------------------

HRESULT ImageOleObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                             LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                             ULONG_PTR) {
  if (!dc || !bounds)
    return E_INVALIDARG;
  if (aspect != DVASPECT_CONTENT)
    return DV_E_DVASPECT;
  RECT rect = {bounds->left, bounds->top, bounds->right, bounds->bottom};
  // A container that gives no extent gets the object at its own size, with
  // the bounds' bottom-left corner as the anchor.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    // With left 10, bottom 100 and a size of 32x32, the rectangle becomes 10, 68, 42, 100.
    SIZE size = ComputeDrawSize();
    rect.right = rect.left + size.cx;
    rect.top = rect.bottom - size.cy;
  }
  DrawContent(dc, rect);
  // Where the next frame must be repainted, in the drawing's coordinates.
  POINT origin = {0, 0};
  ::GetViewportOrgEx(dc, &origin);
  // RequestRedraw uses this rectangle as window coordinates, so the viewport origin is added: a
  // corner at (5, 5) under an origin of (20, 40) is kept as (25, 45).
  last_drawn_ = rect;
  ::OffsetRect(&last_drawn_, origin.x, origin.y);
  drawn_ = true;
  return S_OK;
}

HRESULT ImageOleObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (colors)
    *colors = nullptr;
  // S_FALSE with a null palette says that the object has no colour set to offer.
  return S_FALSE;
}

HRESULT ImageOleObject::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }

HRESULT ImageOleObject::Unfreeze(DWORD) { return E_NOTIMPL; }

// Holds one sink at a time and ignores the aspects and flags. As in SetClientSite, the new
// reference is taken before the old one is dropped. While a sink is set, RequestRedraw notifies it
// instead of invalidating windows.
HRESULT ImageOleObject::SetAdvise(DWORD, DWORD, IAdviseSink* sink) {
  if (sink)
    sink->AddRef();
  if (view_sink_)
    view_sink_->Release();
  view_sink_ = sink;
  return S_OK;
}

HRESULT ImageOleObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects)
    *aspects = DVASPECT_CONTENT;
  if (flags)
    *flags = 0;
  if (sink) {
    *sink = view_sink_;
    if (view_sink_)
      view_sink_->AddRef();
  }
  return S_OK;
}

// IViewObject2 and IOleObject each have a GetExtent; both give the same answer.
HRESULT ImageOleObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

// ---- IDataObject ------------------------------------------------------------

HRESULT ImageOleObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium)
    return E_INVALIDARG;
  // The same test that callers can run beforehand, so both agree on what is offered.
  HRESULT query = QueryGetData(format);
  if (query != S_OK)
    return query;
  // A fresh bitmap of the shown size, drawn on the background colour; the
  // receiver owns it.
  SIZE size = ComputeDrawSize();
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  // Made compatible with the screen, not with the memory dc, whose initial bitmap is monochrome
  // and would give a monochrome result.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
  ::ReleaseDC(nullptr, screen);
  if (!bitmap) {
    ::DeleteDC(memory);
    return E_OUTOFMEMORY;
  }
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  RECT rect = {0, 0, size.cx, size.cy};
  // The new bitmap's content is undefined, so it is filled first; the colour shows through where
  // the picture is transparent.
  HBRUSH fill = ::CreateSolidBrush(back_color_);
  ::FillRect(memory, &rect, fill);
  ::DeleteObject(fill);
  // Calls DrawContent instead of Draw, so last_drawn_ still names the place on the container's
  // window.
  DrawContent(memory, rect);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  medium->tymed = TYMED_GDI;
  medium->hBitmap = bitmap;
  // With no release object given, ReleaseStgMedium deletes the bitmap itself.
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

HRESULT ImageOleObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT ImageOleObject::QueryGetData(FORMATETC* format) {
  if (!format)
    return E_INVALIDARG;
  if (format->cfFormat != CF_BITMAP)
    return DV_E_FORMATETC;
  // tymed is a set of flags, so a caller may list other media as long as TYMED_GDI is among them.
  if (!(format->tymed & TYMED_GDI))
    return DV_E_TYMED;
  if (format->dwAspect != DVASPECT_CONTENT)
    return DV_E_DVASPECT;
  return S_OK;
}

HRESULT ImageOleObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out)
    out->ptd = nullptr;
  // Says that the format asked for gives the same data as its canonical form, so only the target
  // device is cleared.
  return DATA_S_SAMEFORMATETC;
}

HRESULT ImageOleObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT ImageOleObject::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) {
  if (formats)
    *formats = nullptr;
  return E_NOTIMPL;
}

// Data advises are refused here and in the two methods below; changes of the picture are announced
// through the view sink instead.
HRESULT ImageOleObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT ImageOleObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT ImageOleObject::EnumDAdvise(IEnumSTATDATA** advise) {
  if (advise)
    *advise = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

}  // namespace image_ole
