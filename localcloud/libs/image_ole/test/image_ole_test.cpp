/*
 * Loads image_ole.dll from the folder of the test program and drives it as a container would,
 * through its class factory and COM interfaces. The fixture loads the library for each test,
 * Create makes objects and records them, and TearDown releases them and then requires the library
 * to report that it can unload, so a leaked reference fails the test that caused it. Drawing is
 * checked by reading pixels back from a bitmap in memory. The icons and faces come from the res
 * folder beside the program; plain one-colour pictures are written to the temp folder as needed.
 */
#include "localcloud/libs/image_ole/image_ole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The calling convention has to match the export: on 32-bit x86 a mismatch would corrupt the
// stack.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectProc)(REFCLSID, REFIID, void**);

// Keeps the trailing backslash, so names can be appended directly: C:\\t\\a.exe gives C:\\t\\.
// Without a backslash, npos + 1 wraps to 0 and the result is empty.
std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring Resource(const std::wstring& name) { return ProgramFolder() + L"res\\" + name; }

// A 24-bit BMP of one colour, written for the test and removed with it.
class ScopedBmp {
 public:
  // The name is made of process id and size, not colour, so two live pictures of the same size
  // would share one file. Tests that need two at once give them different sizes.
  ScopedBmp(int width, int height, COLORREF color) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"image_ole_test_" + std::to_wstring(::GetCurrentProcessId()) +
            L"_" + std::to_wstring(width) + L"x" + std::to_wstring(height) + L".bmp";
    // BMP rows are padded to a multiple of 4 bytes: 30 pixels take 90 bytes and a stride of 92,
    // while 40 pixels take exactly 120.
    int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + stride * height;
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string pixels(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Pixels are stored blue, green, red, the reverse of the order in the colour's name.
        pixels[y * stride + x * 3] = static_cast<char>(GetBValue(color));
        pixels[y * stride + x * 3 + 1] = static_cast<char>(GetGValue(color));
        pixels[y * stride + x * 3 + 2] = static_cast<char>(GetRValue(color));
      }
    }
    FILE* out = _wfopen(path_.c_str(), L"wb");
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&info, sizeof(info), 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    fclose(out);
  }
  ~ScopedBmp() { ::DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// A 32-bit top-down DIB to draw objects into and read back.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first, so that y * width_ + x finds a pixel; 32-bit rows
    // need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = ::CreateCompatibleDC(nullptr);
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = ::SelectObject(dc_, bitmap_);
    // Starts white, so a test can tell what was drawn from what was left alone.
    for (int i = 0; i < width * height; ++i) bits_[i] = 0x00FFFFFF;
  }
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // The mask drops the fourth byte, which carries no colour and may differ depending on what drew
  // the pixel.
  DWORD Pixel(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }  // 0xRRGGBB
  std::vector<DWORD> Pixels() const { return std::vector<DWORD>(bits_, bits_ + width_ * width_); }

 private:
  int width_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  // The bitmap the DC came with; it is selected back before cleanup because GDI won't delete a
  // bitmap that is still selected.
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};

class ImageOleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::OleInitialize(nullptr);
    // The full path makes sure that the library beside the test program is the one loaded.
    module_ = ::LoadLibraryW((ProgramFolder() + L"image_ole.dll").c_str());
    ASSERT_NE(module_, nullptr);
    get_class_object_ = reinterpret_cast<GetClassObjectProc>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
    ASSERT_NE(get_class_object_, nullptr);
  }
  void TearDown() override {
    // Must come before the unload check, because these references alone would keep the library in
    // use.
    for (IImageOleObject* object : objects_) object->Release();
    objects_.clear();
    auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(can_unload, nullptr);
    // S_OK says that no object or factory lock is left, so an interface that a test took and
    // forgot to release shows up here.
    EXPECT_EQ(can_unload(), S_OK);
    ::FreeLibrary(module_);
    ::OleUninitialize();
  }
  // The returned pointer is borrowed: objects_ owns the one reference and TearDown gives it back,
  // so tests must not release it. The factory can go at once, as the object doesn't depend on it.
  // Null comes back, with the failure already recorded, when either step fails.
  IImageOleObject* Create() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(get_class_object_(kClsidImageOle, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (!factory) return nullptr;
    IImageOleObject* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, kIidImageOleObject, reinterpret_cast<void**>(&object)), S_OK);
    factory->Release();
    if (object) objects_.push_back(object);
    return object;
  }
  static SIZE DrawSize(IImageOleObject* object) {
    SIZE size = {};
    object->GetDrawSize(&size);
    return size;
  }
  // Asks for IID_IViewObject, the older interface, so the tests also cover containers that don't
  // know IViewObject2. The bounds are in the canvas's pixels, since its DC keeps the default
  // mapping.
  static HRESULT DrawInto(IImageOleObject* object, const Canvas& canvas, RECTL bounds) {
    IViewObject* view = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)), S_OK);
    if (!view) return E_FAIL;
    HRESULT result = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc(), &bounds,
                                nullptr, nullptr, 0);
    view->Release();
    return result;
  }

  HMODULE module_ = nullptr;
  GetClassObjectProc get_class_object_ = nullptr;
  std::vector<IImageOleObject*> objects_;
};

TEST_F(ImageOleTest, TheFactoryMakesObjectsOfItsClassOnly) {
  void* object = nullptr;
  // An interface id serves here as a class id that the library doesn't know.
  EXPECT_EQ(get_class_object_(IID_IUnknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get_class_object_(kClsidImageOle, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // Any outer object that isn't null must be refused; the factory is simply one at hand, and is
  // not used as an owner.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), kIidImageOleObject, &object),
            CLASS_E_NOAGGREGATION);
  factory->Release();

  IImageOleObject* image = Create();
  ASSERT_NE(image, nullptr);
  const IID interfaces[] = {IID_IOleObject, IID_IViewObject, IID_IViewObject2, IID_IDataObject};
  for (const IID& iid : interfaces) {
    IUnknown* unknown = nullptr;
    // A successful QueryInterface adds a reference, so each pointer is released at once.
    EXPECT_EQ(image->QueryInterface(iid, reinterpret_cast<void**>(&unknown)), S_OK);
    if (unknown) unknown->Release();
  }
  IOleObject* ole = nullptr;
  ASSERT_EQ(image->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
  CLSID clsid = {};
  EXPECT_EQ(ole->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsidImageOle));
  // Nothing is ever opened or run.
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  ole->Release();
}

TEST_F(ImageOleTest, GettersReturnWhatWasSet) {
  IImageOleObject* object = Create();
  ASSERT_NE(object, nullptr);
  object->SetItemType(kImageOleFile);
  object->SetExtraNumber(7);
  // The Chinese characters show that the text passes through as UTF-16, without a detour through a
  // code page.
  object->SetItemData(L"C:\\docs\\报告.pdf");
  object->SetObjectId(L"id-1");
  object->LoadImageFile(Resource(L"icons\\file_pdf.png").c_str());
  int number = 0;
  LPWSTR text = nullptr;
  object->GetItemType(&number);
  EXPECT_EQ(number, kImageOleFile);
  object->GetExtraNumber(&number);
  EXPECT_EQ(number, 7);
  object->GetItemData(&text);
  EXPECT_STREQ(text, L"C:\\docs\\报告.pdf");
  object->GetObjectId(&text);
  EXPECT_STREQ(text, L"id-1");
  object->GetImageFile(&text);
  EXPECT_EQ(std::wstring(text), Resource(L"icons\\file_pdf.png"));
  object->GetItemValue(&number);
  EXPECT_EQ(number, 1);
}

// The shorter limit decides the scale: 400 x 200 in a 150 box is bound by its width and gets 200 *
// 150 / 400 = 75 high, while 100 x 600 is bound by its height and gets 100 * 150 / 600 = 25 wide.
// A missing file still has a size, so it takes up room in the text.
TEST_F(ImageOleTest, TheSizeRuleFitsPicturesFacesAndFiles) {
  ScopedBmp wide(400, 200, RGB(10, 200, 30));
  ScopedBmp small(40, 30, RGB(10, 200, 30));
  ScopedBmp tall(100, 600, RGB(10, 200, 30));
  const struct {
    int type;
    std::wstring file;
    BOOL fixed;
    int width, height;
    LONG expect_cx, expect_cy;
  } cases[] = {
      {kImageOleFace, Resource(L"emoji\\emoji_00.png"), TRUE, 24, 0, 24, 24},
      {kImageOlePicture, wide.path(), FALSE, 150, 150, 150, 75},
      {kImageOlePicture, tall.path(), FALSE, 150, 150, 25, 150},
      {kImageOlePicture, small.path(), FALSE, 150, 150, 40, 30},  // never enlarged
      {kImageOlePicture, L"C:\\no\\such.png", FALSE, 150, 150, 32, 32},
      {kImageOleFile, Resource(L"icons\\file_doc.png"), FALSE, 200, 150, 200, 56},
  };
  for (const auto& c : cases) {
    IImageOleObject* object = Create();
    ASSERT_NE(object, nullptr);
    object->SetItemType(c.type);
    // Type and rule are set before the file is loaded, and the size is read only when all three
    // are known.
    object->SetSizeRule(c.fixed, c.width, c.height);
    object->LoadImageFile(c.file.c_str());
    SIZE size = DrawSize(object);
    EXPECT_EQ(size.cx, c.expect_cx) << c.type << " " << c.width;
    EXPECT_EQ(size.cy, c.expect_cy) << c.type << " " << c.width;
    // The data object hands out a bitmap of that size.
    IDataObject* data = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)), S_OK);
    // -1 asks for the whole content, and TYMED_GDI for a bitmap handle, which the caller then owns
    // and has to release.
    FORMATETC format = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium = {};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    BITMAP bitmap = {};
    ::GetObjectW(medium.hBitmap, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, c.expect_cx);
    EXPECT_EQ(bitmap.bmHeight, c.expect_cy);
    ::ReleaseStgMedium(&medium);
    data->Release();
  }
}

TEST_F(ImageOleTest, PicturesFacesAndFileCardsAreDrawn) {
  ScopedBmp green(300, 300, RGB(10, 200, 30));
  Canvas canvas(240, 240);
  IImageOleObject* picture = Create();
  picture->SetItemType(kImageOlePicture);
  picture->SetSizeRule(FALSE, 150, 150);
  picture->LoadImageFile(green.path().c_str());
  // The 300 x 300 picture is shrunk to 150 x 150 and covers 10 to 160 both ways, so (80, 80) lies
  // inside it and (5, 5) outside, where the canvas must stay white.
  EXPECT_EQ(DrawInto(picture, canvas, RECTL{10, 10, 160, 160}), S_OK);
  EXPECT_EQ(canvas.Pixel(80, 80), 0x0AC81Eu);
  EXPECT_EQ(canvas.Pixel(5, 5), 0xFFFFFFu);

  IImageOleObject* face = Create();
  face->SetItemType(kImageOleFace);
  face->SetSizeRule(TRUE, 24, 0);
  face->LoadImageFile(Resource(L"emoji\\emoji_00.png").c_str());
  // Empty bounds: drawn at its own size above the anchor.
  EXPECT_EQ(DrawInto(face, canvas, RECTL{170, 200, 170, 200}), S_OK);
  // The 24 x 24 face covers x 170 to 194 and y 176 to 200. The point read is (182, 182), in the
  // middle across and 6 pixels above the centre.
  DWORD centre = canvas.Pixel(170 + 12, 200 - 12 - 6);
  EXPECT_GT((centre >> 16) & 0xFF, 0xE0u);  // the face's yellow
  EXPECT_GT((centre >> 8) & 0xFF, 0xB0u);
  EXPECT_LT(centre & 0xFF, 0x80u);

  IImageOleObject* file = Create();
  file->SetItemType(kImageOleFile);
  file->SetItemData(L"C:\\docs\\plan.docx");
  // A COLORREF holds blue in its high byte, so this is red 0x1A, green 0x30, blue 0x47: a dark
  // colour, which the limits in the scan below rely on.
  file->SetTextFont(L"Liberation Sans", 20, 0x47301A);
  file->SetBackColor(RGB(0xFF, 0xF0, 0xE0));
  file->SetSizeRule(FALSE, 200, 150);
  file->LoadImageFile(Resource(L"icons\\file_doc.png").c_str());
  Canvas card(240, 240);
  EXPECT_EQ(DrawInto(file, card, RECTL{0, 0, 200, 56}), S_OK);
  EXPECT_EQ(card.Pixel(190, 4), 0xFFF0E0u);  // the back colour
  // The DOC icon's blue label and dark text pixels right of it.
  bool blue = false, text = false;
  // The whole card is searched because where the glyphs fall depends on the font. The label must
  // match its colour exactly, but text has smoothed edges, so any dark enough pixel right of the
  // icon counts.
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 200; ++x) {
      DWORD p = card.Pixel(x, y);
      if (x < 48 && p == 0x2B579Au) blue = true;
      if (x > 50 && ((p >> 16) & 0xFF) < 0x80 && (p & 0xFF) < 0xA0) text = true;
    }
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(text);
}

TEST_F(ImageOleTest, AnimatedPicturesMoveOnToTheirNextFrames) {
  IImageOleObject* loading = Create();
  loading->SetItemType(kImageOleLoading);
  loading->SetSizeRule(FALSE, 150, 150);
  ASSERT_EQ(loading->LoadImageFile(Resource(L"icons\\loading.gif").c_str()), S_OK);
  UINT frames = 0;
  loading->GetFrameCount(&frames);
  EXPECT_EQ(frames, 8u);
  BOOL animated = FALSE;
  loading->IsAnimated(&animated);
  EXPECT_TRUE(animated);

  Canvas first(48, 48);
  DrawInto(loading, first, RECTL{0, 0, 48, 48});
  std::vector<DWORD> before = first.Pixels();
  // The animation runs on the thread's timer messages.
  bool changed = false;
  DWORD start = ::GetTickCount();
  // Ends at the first changed frame and gives up after 30 seconds. Unsigned subtraction keeps the
  // elapsed time right even when the tick count wraps.
  while (!changed && ::GetTickCount() - start < 30000) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::Sleep(10);
    // A new canvas for each pass: frames are blended over what is already there, so drawing on a
    // used one could change pixels without the animation having moved.
    Canvas now(48, 48);
    DrawInto(loading, now, RECTL{0, 0, 48, 48});
    changed = now.Pixels() != before;
  }
  EXPECT_TRUE(changed);
}

TEST_F(ImageOleTest, APictureLoadedAgainShowsTheFileAsItIsNow) {
  ScopedBmp green(30, 30, RGB(10, 200, 30));
  ScopedBmp blue(40, 40, RGB(20, 40, 220));
  Canvas canvas(100, 50);
  IImageOleObject* first = Create();
  first->SetItemType(kImageOlePicture);
  first->LoadImageFile(green.path().c_str());
  IImageOleObject* same = Create();
  same->SetItemType(kImageOlePicture);
  // Unchanged on disk and only 900 pixels, so this load can share the frames decoded for the first
  // object.
  same->LoadImageFile(green.path().c_str());
  // The file is replaced by another picture; a later load shows that one.
  ASSERT_TRUE(::CopyFileW(blue.path().c_str(), green.path().c_str(), FALSE));
  // The path is the same, but the 40 x 40 file is larger than the 30 x 30 one it replaced, so the
  // cached entry no longer matches, whatever write time the copy has.
  IImageOleObject* after = Create();
  after->SetItemType(kImageOlePicture);
  after->LoadImageFile(green.path().c_str());
  // The two earlier objects are drawn only after the file was replaced; they must still be green,
  // as their frames live in memory.
  EXPECT_EQ(DrawInto(first, canvas, RECTL{0, 0, 30, 30}), S_OK);
  EXPECT_EQ(DrawInto(same, canvas, RECTL{35, 0, 65, 30}), S_OK);
  EXPECT_EQ(DrawInto(after, canvas, RECTL{70, 0, 100, 30}), S_OK);
  EXPECT_EQ(canvas.Pixel(15, 15), 0x0AC81Eu);
  EXPECT_EQ(canvas.Pixel(50, 15), 0x0AC81Eu);
  EXPECT_EQ(canvas.Pixel(85, 15), 0x1428DCu);
  SIZE size = {};
  EXPECT_EQ(after->GetImageSize(&size), S_OK);
  // 40 is the new file's own width, though it was drawn into a space of 30.
  EXPECT_EQ(size.cx, 40);
}

}  // namespace
