/*
 * Checks the rich edit content functions and the OLE callback against a real window holding two
 * rich edits, with a few tests at the end that need no window. The fixture writes a skin file,
 * creates the window on the UI thread and takes both away after the test. Test bodies run on the
 * test thread and hop to the UI thread with a lambda to touch a control; results come back through
 * captured locals, so a hop has to finish before they are read. Content goes in as text and
 * objects and is read back as items, plain text and XML, since these views treat objects
 * differently. Posted callbacks and repaints need a flush of the UI thread before they are
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/test/app_test_support.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/dragdrop/sdk_data_object.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/richedit/rich_edit_ole_callback.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "module/emoji/emoji_info.h"
#include "ui/core/global_resources.h"
#include "ui/core/window_impl_base.h"
#include "ui/richedit/rich_edit.h"

#include <richole.h>

namespace {

using vel_comp::RichEditContentItem;

const wchar_t kSkinFolder[] = L"richedit_content_test";

// The process id keeps test processes running side by side from overwriting each other's skin.
// SetUp writes the file under this name and the form loads it by the same one, so both must go
// through here.
std::wstring SkinFile() { return L"form_" + std::to_wstring(::GetCurrentProcessId()) + L".xml"; }

// Two rich edits: the chat input and a second one to paste into.
class EditForm : public ui::WindowImplBase {
 public:
  std::wstring GetWindowClassName() const override { return L"RichEditContentTest"; }
  std::wstring GetSkinFolder() override { return kSkinFolder; }
  std::wstring GetSkinFile() override { return SkinFile(); }
};

// Plain concatenation, so it relies on GetAppDirectory() ending in a separator.
std::wstring Icon(const wchar_t* name) { return GetAppDirectory() + L"res\\icons\\" + name; }

// gtest builds a new fixture for each test, so a test gets its own window and empty edits, while
// the one-time start-up in SetUp is shared by the whole process.
class RichEditContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::RunOnUiThread([this] {
      // Runs once per process, and on the UI thread because OLE is initialised per thread and that
      // thread owns the edits. It must come before the lines below, which already ask
      // GlobalResources for the resource path. TearDown does not undo it.
      static bool started = false;
      if (!started) {
        started = true;
        ::OleInitialize(nullptr);
        ui::GlobalResources::Startup(GetAppDirectory() + L"themes\\default\\", nullptr);
        vel_comp::emoji::LoadEmoji();
      }
      skin_dir_ = ui::GlobalResources::GetResourcePath() + kSkinFolder;
      ::CreateDirectoryW(skin_dir_.c_str(), nullptr);
      // The skin has to exist on disk before Create loads it. The VBox stacks "input" above
      // "paste", each 440 by 200, and the names are the ones FindControl looks up below.
      app_test::WriteTextFile(
          skin_dir_ + L"\\" + SkinFile(),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"460,420\"><VBox bkcolor=\"white\">"
          "<RichEdit name=\"input\" rich=\"true\" multiline=\"true\" width=\"440\" height=\"200\" "
          "bkcolor=\"white\"/>"
          "<RichEdit name=\"paste\" rich=\"true\" multiline=\"true\" width=\"440\" height=\"200\" "
          "bkcolor=\"white\"/></VBox></Window>");
      form_ = new EditForm();
      hwnd_ = form_->Create(nullptr, L"richedit", WS_POPUP, 0, true, RECT{60, 60, 60, 60});
      ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
      // The cast gives null both for a missing control and for one of another class, so a broken
      // skin shows up as a null pointer here.
      input_ = dynamic_cast<ui::RichEdit*>(form_->FindControl(L"input"));
      paste_ = dynamic_cast<ui::RichEdit*>(form_->FindControl(L"paste"));
    });
    // Asserted out here on the test thread: a failed ASSERT inside the lambda would leave just the
    // lambda and SetUp would carry on.
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_NE(input_, nullptr);
    // The wait polls from the test thread, leaving the UI thread free to bring the window to alpha
    // 255. Tests that read pixels start from a fully opaque window.
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([this] { return form_->GetWindowAlpha() == 255; }));
  }
  void TearDown() override {
    // The window goes before its skin file. RemoveDirectoryW removes an empty folder and fails
    // otherwise, so the shared folder stays as long as another process still has its skin in it.
    app_test::RunOnUiThread([this] {
      if (::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
      ::DeleteFileW((skin_dir_ + L"\\" + SkinFile()).c_str());
      ::RemoveDirectoryW(skin_dir_.c_str());
    });
    // Lets work still queued for the UI thread run before the fixture and the locals it may refer
    // to are gone.
    app_test::FlushUiThread();
  }

  // Runs |work| on the UI thread with the text services of |edit|.
  void WithServices(ui::RichEdit* edit, const std::function<void(ITextServices*)>& work) {
    // GetTextServices hands out a reference that is given back after the work. A failed ASSERT
    // inside the work returns from that inner lambda alone, so the Release still happens.
    app_test::RunOnUiThread([&] {
      ITextServices* services = edit->GetTextServices();
      ASSERT_NE(services, nullptr);
      work(services);
      services->Release();
    });
  }
  static void Type(ITextServices* services, const std::wstring& text) {
    // Replaces the selection, which after typing or inserting is an empty one behind the new
    // content; successive calls therefore append.
    vel_comp::ReplaceRichEditSelection(services, text);
  }
  static std::wstring Xml(ITextServices* services, std::wstring* plain = nullptr) {
    LRESULT length = 0;
    // TxSendMessage returns an HRESULT; the message's own result, here the length, arrives through
    // the last parameter. Starting from 0, the range covers the whole content.
    services->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &length);
    std::wstring text, xml;
    vel_comp::WriteRichEditFormat(services, CHARRANGE{0, static_cast<LONG>(length)}, text, xml);
    if (plain) *plain = text;
    return xml;
  }
  // The window's own drawing, as 0xRRGGBB.
  DWORD Pixel(int x, int y) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    // The bitmap is stored bottom row first, so y counted from the top has to be turned round.
    // With a client area of 460 by 420, Pixel(10, 0) reads index 419 * 460 + 10 = 192750. The mask
    // drops the fourth byte, leaving a value that compares directly with 0xRRGGBB. Call it on the
    // UI thread, which draws into these bits.
    const DWORD* bits = static_cast<const DWORD*>(form_->GetBackgroundBits());
    return bits[(client.bottom - 1 - y) * client.right + x] & 0xFFFFFF;
  }
  void SaveScreenshot(const std::wstring& path) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = client.right;
    // A positive height means bottom-up rows, the same order as the window's bits, so they can be
    // written without flipping.
    info.biHeight = client.bottom;
    info.biPlanes = 1;
    info.biBitCount = 32;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly: 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof(file) + sizeof(info);
    // Rows of four-byte pixels are already aligned as a bitmap requires, so no padding is added:
    // 460 by 420 gives 772800 bytes.
    DWORD size = client.right * client.bottom * 4;
    file.bfSize = file.bfOffBits + size;
    std::string data(reinterpret_cast<const char*>(&file), sizeof(file));
    data.append(reinterpret_cast<const char*>(&info), sizeof(info));
    // The length is passed explicitly because the pixel data contains zero bytes that would end a
    // C string.
    data.append(static_cast<const char*>(form_->GetBackgroundBits()), size);
    app_test::WriteTextFile(path, data);
  }
  // Whether some pixel of |edit|'s first rows satisfies |test|.
  bool AnyPixel(ui::RichEdit* edit, const std::function<bool(DWORD)>& test) {
    bool found = false;
    // The whole scan is one job on the UI thread, so no repaint can slip in between two pixels.
    // Both loops test found and stop at the first hit.
    app_test::RunOnUiThread([&] {
      RECT rc = edit->GetPos();
      for (int y = rc.top; y < rc.top + 120 && !found; ++y)
        for (int x = rc.left; x < rc.right && !found; ++x) found = test(Pixel(x, y));
    });
    return found;
  }

  app_test::TempFolder temp_;
  std::wstring skin_dir_;
  EditForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  ui::RichEdit* input_ = nullptr;
  ui::RichEdit* paste_ = nullptr;
};

// An exact match, so blended edge pixels do not count; one pixel of the flat colour is enough for
// AnyPixel.
bool IsFaceYellow(DWORD p) { return p == 0xFFD43Bu; }
bool IsPdfRed(DWORD p) { return p == 0xD32F2Fu; }

// The content is a, b, face, c, d, picture, e, f. The items fold the face into its text run,
// giving three entries, while the XML keeps it as an element of its own, giving five.
TEST_F(RichEditContentTest, TextFaceTextPictureTextComeBackInOrderAndAreDrawn) {
  std::wstring picture = Icon(L"file_pdf.png");
  WithServices(input_, [&](ITextServices* services) {
    Type(services, L"ab");
    vel_comp::InsertFaceToEdit(input_, L"emoji_00.png", L"[微笑]");
    Type(services, L"cd");
    EXPECT_TRUE(vel_comp::InsertImageToEdit(services, picture, false, REO_CP_SELECTION, nullptr));
    Type(services, L"ef");

    std::vector<RichEditContentItem> items;
    vel_comp::GetRichEditContentItems(services, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].type, vel_comp::RE_OLE_TYPE_TEXT);
    EXPECT_EQ(items[0].text, L"ab[微笑]cd");
    EXPECT_EQ(items[1].type, vel_comp::RE_OLE_TYPE_IMAGE);
    EXPECT_EQ(items[1].text, picture);
    EXPECT_EQ(items[1].image_path, picture);
    EXPECT_EQ(items[2].text, L"ef");
    // This text leaves the picture out altogether, whereas the plain text for the clipboard below
    // puts a space in its place.
    EXPECT_EQ(vel_comp::GetRichEditText(input_), L"ab[微笑]cdef");

    // Three text runs and the two objects, in order.
    std::wstring plain;
    std::wstring xml = Xml(services, &plain);
    EXPECT_EQ(plain, L"ab[微笑]cd ef");
    EXPECT_EQ(vbase::UTF16ToUTF8(xml),
              "<RichEditFormat>\n"
              "    <EditElement type=\"0\">ab</EditElement>\n"
              "    <EditElement type=\"1\" facetag=\"[微笑]\" />\n"
              "    <EditElement type=\"0\">cd</EditElement>\n"
              "    <EditElement type=\"2\" filepath=\"" + vbase::UTF16ToUTF8(picture) + "\" />\n"
              "    <EditElement type=\"0\">ef</EditElement>\n"
              "</RichEditFormat>\n");
  });
  app_test::RunOnUiThread([this] {
    ::InvalidateRect(hwnd_, nullptr, FALSE);
    ::UpdateWindow(hwnd_);
  });
  // The scan reads the window's drawing, so the repaint asked for above has to be finished first.
  app_test::FlushUiThread();
  EXPECT_TRUE(AnyPixel(input_, &IsFaceYellow));
  EXPECT_TRUE(AnyPixel(input_, &IsPdfRed));
  // For a look at it: with VEL_TEST_SCREENSHOTS set, the window as drawn goes
  // to the build folder.
  if (::GetEnvironmentVariableW(L"VEL_TEST_SCREENSHOTS", nullptr, 0) > 0) {
    // The size query above returns 0 for an unset variable and otherwise the length with its
    // terminator, so a variable set to any text switches this on.
    app_test::RunOnUiThread([this] { SaveScreenshot(GetAppDirectory() + L"..\\richedit_content.bmp"); });
  }
}

// Eight pictures and one file make nine, the limit. Both later pictures are refused, the loading
// one too, so the callback runs twice.
TEST_F(RichEditContentTest, TheTenthPictureOrFileIsRefusedAndTheCallerTold) {
  int told = 0;
  std::wstring picture = Icon(L"file_doc.png");
  app_test::WriteTextFile(temp_.path() + L"plan.pdf", "%PDF-1.4\n");
  WithServices(input_, [&](ITextServices* services) {
    // Captures the counter by reference and is run later from the UI thread's queue, so the flush
    // below must come before the test returns and before the count is read.
    auto too_many = [&told] { ++told; };
    for (int i = 0; i < 8; ++i)
      EXPECT_TRUE(vel_comp::InsertImageToEdit(services, picture, false, REO_CP_SELECTION, too_many));
    EXPECT_TRUE(vel_comp::InsertFileToEdit(services, temp_.path() + L"plan.pdf", too_many));
    EXPECT_EQ(vel_comp::CountImageItemsInEdit(services), 9);
    EXPECT_FALSE(vel_comp::InsertImageToEdit(services, picture, false, REO_CP_SELECTION, too_many));
    EXPECT_FALSE(vel_comp::InsertImageToEdit(services, picture, true, REO_CP_SELECTION, too_many));
    EXPECT_EQ(told, 0);  // posted: it runs after the call
    // Faces still go in.
    EXPECT_TRUE(vel_comp::InsertFaceObjectToEdit(
        services, GetAppDirectory() + L"res\\emoji\\emoji_01.png", L"[大笑]"));
    // The same file once only.
    EXPECT_TRUE(vel_comp::IsFileInEdit(services, temp_.path() + L"plan.pdf"));
    // Paths are compared by exact spelling: a different case counts as another file, although
    // Windows would open the same one.
    EXPECT_FALSE(vel_comp::IsFileInEdit(services, temp_.path() + L"PLAN.pdf"));
  });
  app_test::FlushUiThread();
  EXPECT_EQ(told, 2);
}

TEST_F(RichEditContentTest, ClipboardXmlRoundTripsWithinTheClientAndPlainTextReachesOthers) {
  std::wstring picture = Icon(L"file_zip.png");
  std::wstring file = temp_.path() + L"notes.txt";
  app_test::WriteTextFile(file, "notes");
  std::wstring xml;
  std::wstring plain;
  WithServices(input_, [&](ITextServices* services) {
    // A lone CR goes in and the extraction functions give it back as CR LF, which is why the
    // expected texts below are one character longer.
    Type(services, L" two  words\r");
    vel_comp::InsertFaceObjectToEdit(services, GetAppDirectory() + L"res\\emoji\\emoji_02.png", L"[开心]");
    vel_comp::InsertImageToEdit(services, picture, false, REO_CP_SELECTION, nullptr);
    vel_comp::InsertImageToEdit(services, picture, true, REO_CP_SELECTION, nullptr);  // loading: left out
    vel_comp::InsertFileToEdit(services, file, nullptr);
    Type(services, L"<end> & ");
    xml = Xml(services, &plain);
  });
  // The two spaces after the face tag stand for the picture and the file. The loading picture adds
  // nothing, neither here nor in the XML.
  EXPECT_EQ(plain, L" two  words\r\n[开心]  <end> & ");

  // Through the system clipboard, as a copy places it.
  UINT format = ::RegisterClipboardFormatW(vel_comp::kRichEditClipboardFormat);
  std::string utf8 = vbase::UTF16ToUTF8(xml);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  // Sized for the terminating zero as well, since CF_UNICODETEXT is read up to it. The memory must
  // be moveable, and once SetClipboardData succeeds it belongs to the system, so it is not freed
  // here.
  HGLOBAL text_memory = ::GlobalAlloc(GMEM_MOVEABLE, (plain.size() + 1) * sizeof(wchar_t));
  memcpy(::GlobalLock(text_memory), plain.c_str(), (plain.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(text_memory);
  ::SetClipboardData(CF_UNICODETEXT, text_memory);
  // The private format travels as zero-terminated UTF-8, so the size counts bytes, not characters.
  HGLOBAL xml_memory = ::GlobalAlloc(GMEM_MOVEABLE, utf8.size() + 1);
  memcpy(::GlobalLock(xml_memory), utf8.c_str(), utf8.size() + 1);
  ::GlobalUnlock(xml_memory);
  ::SetClipboardData(format, xml_memory);
  ::CloseClipboard();

  // Another program sees the plain text; the client reads its own format.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  HANDLE other = ::GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(::GlobalLock(other))), plain);
  ::GlobalUnlock(other);
  HANDLE own = ::GetClipboardData(format);
  ASSERT_NE(own, nullptr);
  // Copies the text out while the clipboard still owns the block; emptying the clipboard frees it.
  std::string pasted(static_cast<const char*>(::GlobalLock(own)));
  ::GlobalUnlock(own);
  ::EmptyClipboard();
  ::CloseClipboard();

  WithServices(paste_, [&](ITextServices* services) {
    vel_comp::PasteRichEditFormat(services, pasted, true, nullptr);
    // Writing the pasted content again must give the identical XML, which covers the double
    // spaces, the line break and the escaped <, > and & in one comparison.
    EXPECT_EQ(Xml(services), xml);
    std::vector<RichEditContentItem> items;
    vel_comp::GetRichEditContentItems(services, items);
    // The line and its face form one text item, followed by the picture, the file and the closing
    // text.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, L" two  words\r\n[开心]");
    EXPECT_EQ(items[1].type, vel_comp::RE_OLE_TYPE_IMAGE);
    EXPECT_EQ(items[2].type, vel_comp::RE_OLE_TYPE_FILE);
    EXPECT_EQ(items[2].text, file);
    // For a file, text holds the path to send while image_path holds the icon that is drawn.
    EXPECT_EQ(items[2].image_path, Icon(L"file_txt.png"));
    EXPECT_EQ(items[3].text, L"<end> & ");
  });
}

// Three of the fifteen elements survive: the known face, the existing program and the last text.
// Dropped are an unknown or missing tag, type 9, a loading picture, a network path, a missing
// file, a folder, device names, a device path and an element of another name.
TEST_F(RichEditContentTest, PastedContentKeepsOnlyWhatTheEditAllows) {
  std::wstring exe = temp_.path() + L"run_me.exe";
  app_test::WriteTextFile(exe, "MZ");
  std::string xml =
      "<RichEditFormat>"
      "<EditElement type=\"1\" facetag=\"[微笑]\"/>"
      "<EditElement type=\"1\" facetag=\"[unknown]\"/>"
      "<EditElement type=\"1\"/>"
      "<EditElement type=\"9\">nine</EditElement>"
      "<EditElement type=\"3\" filepath=\"" + vbase::UTF16ToUTF8(Icon(L"loading.gif")) + "\"/>"
      "<EditElement type=\"2\" filepath=\"\\\\server\\share\\x.png\"/>"
      "<EditElement type=\"2\" filepath=\"C:\\no\\such.png\"/>"
      "<EditElement type=\"4\" filepath=\"" + vbase::UTF16ToUTF8(temp_.path()) + "\"/>"
      "<EditElement type=\"4\" filepath=\"C:\\nul\"/>"
      "<EditElement type=\"2\" filepath=\"C:\\windows\\con.png\"/>"
      "<EditElement type=\"4\" filepath=\"\\\\.\\C:\\windows\\win.ini\"/>"
      "<EditElement type=\"2\" filepath=\"" + vbase::UTF16ToUTF8(exe) + "\"/>"
      "<Other type=\"0\">other</Other>"
      "<EditElement>x</EditElement>"
      "</RichEditFormat>";
  WithServices(input_, [&](ITextServices* services) {
    vel_comp::PasteRichEditFormat(services, xml, true, nullptr);
    std::vector<RichEditContentItem> items;
    vel_comp::GetRichEditContentItems(services, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, L"[微笑]");
    // A "picture" that is a program arrives as a file to send.
    EXPECT_EQ(items[1].type, vel_comp::RE_OLE_TYPE_FILE);
    EXPECT_EQ(items[1].text, exe);
    // An element without a type attribute is taken as text.
    EXPECT_EQ(items[2].text, L"x");
    EXPECT_EQ(vel_comp::GetRichEditText(input_), L"[微笑]x");
  });
  // Without permission for pictures and files the program is dropped as well, but faces and text
  // still arrive.
  WithServices(paste_, [&](ITextServices* services) {
    vel_comp::PasteRichEditFormat(services, xml, false, nullptr);
    EXPECT_EQ(vel_comp::CountImageItemsInEdit(services), 0);
    EXPECT_EQ(vel_comp::GetRichEditText(paste_), L"[微笑]x");
    // XML that does not parse, or whose root has another name, leaves the edit as it was.
    vel_comp::PasteRichEditFormat(services, "<RichEditFormat><EditElement", true, nullptr);
    vel_comp::PasteRichEditFormat(services, "<Other><EditElement>y</EditElement></Other>", true, nullptr);
    EXPECT_EQ(vel_comp::GetRichEditText(paste_), L"[微笑]x");
  });
}

// With a limit of 6 and "abc" typed, 3 characters of room remain: "defgh" is cut to "def" and "ij"
// finds no room. A further paste into the full edit changes nothing.
TEST_F(RichEditContentTest, PasteStopsAtTheTextLimit) {
  app_test::RunOnUiThread([this] { paste_->SetLimitText(6); });
  WithServices(paste_, [&](ITextServices* services) {
    Type(services, L"abc");
    vel_comp::PasteRichEditFormat(
        services,
        "<RichEditFormat><EditElement type=\"0\">defgh</EditElement>"
        "<EditElement type=\"0\">ij</EditElement></RichEditFormat>",
        true, nullptr);
    EXPECT_EQ(vel_comp::GetRichEditText(paste_), L"abcdef");
    EXPECT_EQ(vel_comp::GetRichEditRoomLeft(services), 0);
    vel_comp::PasteRichEditFormat(
        services, "<RichEditFormat><EditElement type=\"0\">z</EditElement></RichEditFormat>", true,
        nullptr);
    EXPECT_EQ(vel_comp::GetRichEditText(paste_), L"abcdef");
  });
}

// The text reads back the same whether a tag became a face or stayed as typed, so the number of
// embedded objects is what tells the two apart. In "[x[微笑] nested" the inner bracket starts a new
// tag and gives one face; "ends open [微笑" gives none.
TEST_F(RichEditContentTest, KnownTagsBecomeFacesAndEverythingElseStaysText) {
  const wchar_t* const texts[] = {
      L"no brackets at all",
      L"hi [微笑] there",
      L"[nope] and [微笑][大笑]",
      L"[x[微笑] nested",
      L"ends open [微笑",
      L"]] [ ] [[",
  };
  for (const wchar_t* text : texts) {
    SCOPED_TRACE(vbase::UTF16ToUTF8(text));
    app_test::RunOnUiThread([&] {
      // The same edit serves every text of the loop, so objects left from the round before would
      // spoil the count.
      input_->SetText(L"");
      vel_comp::InsertTextWithEmoji(input_, text);
      EXPECT_EQ(vel_comp::GetRichEditText(input_), text);
      ITextServices* services = input_->GetTextServices();
      IRichEditOle* ole = nullptr;
      LRESULT result = 0;
      // The interface comes back with a reference added, which is released as soon as the objects
      // are counted.
      services->TxSendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole), &result);
      ASSERT_NE(ole, nullptr);
      size_t faces = static_cast<size_t>(ole->GetObjectCount());
      ole->Release();
      services->Release();
      size_t expected = 0;
      // Counts each [微笑], then adds at most one for [大笑], which is enough because no text holds it
      // twice. "[nope] and [微笑][大笑]" expects 1 + 1 = 2.
      for (size_t at = std::wstring(text).find(L"[微笑]"); at != std::wstring::npos;
           at = std::wstring(text).find(L"[微笑]", at + 1))
        ++expected;
      expected += std::wstring(text).find(L"[大笑]") != std::wstring::npos;
      EXPECT_EQ(faces, expected);
    });
  }
}

TEST_F(RichEditContentTest, APictureStillLoadingAnimatesInTheEdit) {
  WithServices(paste_, [&](ITextServices* services) {
    EXPECT_TRUE(vel_comp::InsertImageToEdit(services, Icon(L"file_doc.png"), true, REO_CP_SELECTION,
                                            nullptr));
    std::vector<RichEditContentItem> items;
    vel_comp::GetRichEditContentItems(services, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, vel_comp::RE_OLE_TYPE_IMAGELOADING);
    // While loading, the item's text names the real picture and image_path names the animation
    // shown instead.
    EXPECT_EQ(items[0].text, Icon(L"file_doc.png"));
    EXPECT_EQ(items[0].image_path, Icon(L"loading.gif"));
    EXPECT_EQ(items[0].value, 8);  // the animation's frames
  });
  // The highlighted dot of the animation moves on by itself.
  auto snapshot = [this] {
    std::vector<DWORD> pixels;
    app_test::RunOnUiThread([&] {
      RECT rc = paste_->GetPos();
      for (int y = rc.top; y < rc.top + 60; ++y)
        for (int x = rc.left; x < rc.left + 60; ++x) pixels.push_back(Pixel(x, y));
    });
    return pixels;
  };
  app_test::FlushUiThread();
  std::vector<DWORD> first = snapshot();
  // Nothing but the animation asks for repaints here.
  bool moved = false;
  // Sleeps on the test thread, so the UI thread stays free to advance the animation. It ends at
  // the first change and gives up after 1500 rounds of 20 ms, about 30 seconds.
  for (int round = 0; round < 1500 && !moved; ++round) {
    ::Sleep(20);
    moved = snapshot() != first;
  }
  EXPECT_TRUE(moved);
}

TEST_F(RichEditContentTest, ACopiedRangeStartingAtAnObjectWritesNoEmptyText) {
  WithServices(input_, [&](ITextServices* services) {
    Type(services, L"ab");
    vel_comp::InsertFaceObjectToEdit(services, GetAppDirectory() + L"res\\emoji\\emoji_03.png", L"[偷笑]");
    Type(services, L"c");
    std::wstring plain, xml;
    // An object takes one position: a and b are 0 and 1, the face is 2 and c is 3. The range 2 to
    // 4 is therefore the face and c, with no text run before the face.
    EXPECT_TRUE(vel_comp::WriteRichEditFormat(services, CHARRANGE{2, 4}, plain, xml));
    EXPECT_EQ(plain, L"[偷笑]c");
    EXPECT_EQ(vbase::UTF16ToUTF8(xml),
              "<RichEditFormat>\n"
              "    <EditElement type=\"1\" facetag=\"[偷笑]\" />\n"
              "    <EditElement type=\"0\">c</EditElement>\n"
              "</RichEditFormat>\n");
    // Plain text alone: only the text formats go to the clipboard.
    EXPECT_FALSE(vel_comp::WriteRichEditFormat(services, CHARRANGE{0, 2}, plain, xml));
    EXPECT_EQ(plain, L"ab");
  });
}

TEST_F(RichEditContentTest, AFaceWhosePictureIsMissingIsSkippedAndTheRestInserted) {
  app_test::RunOnUiThread([&] {
    input_->SetText(L"");
    // Leaves nothing behind: the checks below find the content of the next call alone.
    vel_comp::InsertFaceToEdit(input_, L"no_such_face.png", L"[微笑]");
    vel_comp::InsertTextWithEmoji(input_, L"a[微笑]b");
    EXPECT_EQ(vel_comp::GetRichEditText(input_), L"a[微笑]b");
    // The range asks for more than there is and is cut at the end. A size of 3 means a, one
    // character for the face object and b, so the face was really embedded and not left as a tag.
    EXPECT_EQ(input_->GetTextRange(0, 10).size(), 3u);
  });
}

TEST_F(RichEditContentTest, PicturesGoAfterTheSelection) {
  app_test::RunOnUiThread([&] {
    input_->SetText(L"keep");
    // The whole word is selected. Replacing the selection would lose it, so finding "keep" still
    // in front of the picture shows that the insert went behind it.
    input_->SetSel(0, 4);
    vel_comp::InsertImageAtSelectionEnd(input_, Icon(L"file_doc.png"));
    // An empty path inserts nothing, hence two items and not three.
    vel_comp::InsertFileAtSelectionEnd(input_, L"");
    ITextServices* services = input_->GetTextServices();
    std::vector<RichEditContentItem> items;
    vel_comp::GetRichEditContentItems(services, items);
    services->Release();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, L"keep");
    EXPECT_EQ(items[1].type, vel_comp::RE_OLE_TYPE_IMAGE);
  });
}

// The match is case-sensitive, so .PDF falls back to the default icon, as do a missing extension
// and a trailing dot. The text after the last dot decides: x.tar.zip counts as zip.
TEST(FileIconPathTest, TheExtensionPicksTheIconExactly) {
  const struct {
    const wchar_t* path;
    const wchar_t* icon;
  } cases[] = {
      {L"C:\\a\\report.pdf", L"file_pdf.png"},   {L"C:\\a\\REPORT.PDF", L"file_default.png"},
      {L"C:\\a\\noext", L"file_default.png"},    {L"C:\\a\\dot.", L"file_default.png"},
      {L"x.docx", L"file_doc.png"},              {L"x.pptx", L"file_ppt.png"},
      {L"x.xls", L"file_excel.png"},             {L"x.mp3", L"file_mp3.png"},
      {L"x.htm", L"file_html.png"},              {L"x.text", L"file_txt.png"},
      {L"x.tar.zip", L"file_zip.png"},           {L"x.rar", L"file_rar.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vel_comp::GetFileIconPath(c.path), GetAppDirectory() + L"res\\icons\\" + c.icon) << c.path;
}

}  // namespace

// The OLE callback's decisions: what a copy offers, which pastes and drops
// it takes over, which objects may be embedded.
namespace {

bool Offers(IDataObject* data, UINT format) {
  // Asks for the format as global memory without having the data rendered. The index -1 stands for
  // the whole content.
  FORMATETC etc = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data->QueryGetData(&etc) == S_OK;
}

std::wstring Unicode(IDataObject* data) {
  FORMATETC etc = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  // The marker keeps a failed request apart from an empty text in the comparisons.
  if (data->GetData(&etc, &medium) != S_OK) return L"<none>";
  // The string is copied before the medium is released, because that call may free the memory it
  // points to.
  std::wstring text(static_cast<const wchar_t*>(::GlobalLock(medium.hGlobal)));
  ::GlobalUnlock(medium.hGlobal);
  ::ReleaseStgMedium(&medium);
  return text;
}

}  // namespace

TEST_F(RichEditContentTest, OleCallbackCopyOffersThePrivateFormatOnlyWithObjects) {
  const UINT rich = ::RegisterClipboardFormatW(vel_comp::kRichEditClipboardFormat);
  WithServices(input_, [&](ITextServices* services) {
    auto* callback = new vel_comp::IRichEditOleCallbackEx(services, nullptr);
    // The callback is created with no references, so the caller takes the first one here and its
    // last Release deletes the object.
    callback->AddRef();
    EXPECT_EQ(rich, callback->clipboard_format());
    Type(services, L"plain words");
    CHARRANGE words = {0, 5};
    IDataObject* data = nullptr;
    ASSERT_EQ(S_OK, callback->GetClipboardData(&words, RECO_COPY, &data));
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(Offers(data, CF_TEXT));
    EXPECT_EQ(L"plain", Unicode(data));
    EXPECT_FALSE(Offers(data, rich)) << "text alone leaves the private format out";
    data->Release();

    vel_comp::InsertFaceObjectToEdit(services, GetAppDirectory() + L"res\emoji\emoji_02.png", L"[开心]");
    CHARRANGE all = {0, 12};
    data = nullptr;
    ASSERT_EQ(S_OK, callback->GetClipboardData(&all, RECO_CUT, &data));
    EXPECT_TRUE(Offers(data, CF_TEXT));
    EXPECT_EQ(L"plain words[开心]", Unicode(data));
    EXPECT_TRUE(Offers(data, rich));

    // An empty range leaves the copy to the control.
    CHARRANGE empty = {3, 3};
    IDataObject* none = nullptr;
    // E_NOTIMPL tells the control to build the data object itself; the out pointer stays null.
    EXPECT_EQ(E_NOTIMPL, callback->GetClipboardData(&empty, RECO_COPY, &none));
    EXPECT_EQ(nullptr, none);

    // Pasting the copy elsewhere rebuilds the face.
    ITextServices* other = paste_->GetTextServices();
    auto* paste_callback = new vel_comp::IRichEditOleCallbackEx(other, nullptr);
    paste_callback->AddRef();
    // S_FALSE tells the control that the callback has done the paste itself, so it must not insert
    // the data a second time.
    EXPECT_EQ(S_FALSE, paste_callback->QueryAcceptData(data, nullptr, RECO_PASTE, TRUE, nullptr));
    std::vector<RichEditContentItem> items;
    vel_comp::GetRichEditContentItems(other, items);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(L"plain words[开心]", items[0].text);
    std::wstring plain;
    Xml(other, &plain);
    EXPECT_EQ(L"plain words[开心]", plain);
    paste_callback->Release();
    other->Release();
    data->Release();

    auto* orphan = new vel_comp::IRichEditOleCallbackEx(nullptr, nullptr);
    orphan->AddRef();
    data = nullptr;
    // With no text services there is nothing to read, so even a valid range is handed back to the
    // control.
    EXPECT_EQ(E_NOTIMPL, orphan->GetClipboardData(&all, RECO_COPY, &data));
    orphan->Release();
    callback->Release();
  });
}

TEST_F(RichEditContentTest, OleCallbackTakesOverOnlyRealPastesAndDropsOfThePrivateFormat) {
  const UINT rich = ::RegisterClipboardFormatW(vel_comp::kRichEditClipboardFormat);
  const std::string xml = "<RichEditFormat><EditElement type=\"0\">rich</EditElement></RichEditFormat>";
  // One call of QueryAcceptData: the flags say what the data object offers, and text_after is what
  // the edit must hold afterwards. private_format matters only together with with_data.
  struct Case {
    const char* what;
    bool with_data;
    bool private_format;
    DWORD operation;
    BOOL really;
    HRESULT expected;
    const wchar_t* text_after;
  };
  // S_FALSE needs three things at once: the private format, a paste or drop, and really being
  // TRUE. With any of them missing the answer is S_OK and the edit stays empty, since the test
  // asks the callback directly and no control follows up with its own paste.
  const Case cases[] = {
      {"paste of the private format", true, true, RECO_PASTE, TRUE, S_FALSE, L"rich"},
      {"drop of the private format", true, true, RECO_DROP, TRUE, S_FALSE, L"rich"},
      {"drag over, not dropped yet", true, true, RECO_DROP, FALSE, S_OK, L""},
      {"a copy asks", true, true, RECO_COPY, TRUE, S_OK, L""},
      {"a drag asks", true, true, RECO_DRAG, TRUE, S_OK, L""},
      {"no data object", false, false, RECO_PASTE, TRUE, S_OK, L""},
      {"text of another program", true, false, RECO_PASTE, TRUE, S_OK, L""},
      {"dropped text of another program", true, false, RECO_DROP, TRUE, S_OK, L""},
  };
  for (const Case& c : cases) {
    WithServices(paste_, [&](ITextServices* services) {
      // All cases share one edit, so the text of an earlier paste has to go first.
      paste_->SetText(L"");
      auto* callback = new vel_comp::IRichEditOleCallbackEx(services, nullptr);
      callback->AddRef();
      IDataObject* data = nullptr;
      if (c.with_data) {
        data = new vel_comp::SdkDataObject();
        vel_comp::SetDataObjectText(data, CF_UNICODETEXT, L"plain");
        if (c.private_format) vel_comp::SetDataObjectText(data, rich, vbase::UTF8ToUTF16(xml));
      }
      EXPECT_EQ(c.expected, callback->QueryAcceptData(data, nullptr, c.operation, c.really, nullptr)) << c.what;
      EXPECT_EQ(c.text_after, vel_comp::GetRichEditText(paste_)) << c.what;
      if (data) data->Release();
      callback->Release();
    });
  }
}

TEST_F(RichEditContentTest, OleCallbackEmbedsOnlyTheClientsImageObject) {
  // Created without text services: none of the answers checked here depends on an edit.
  auto* callback = new vel_comp::IRichEditOleCallbackEx(nullptr, nullptr);
  callback->AddRef();
  CLSID image = vel_comp::kClsidImageOle;
  const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(S_OK, callback->QueryInsertObject(&image, nullptr, 0));
  EXPECT_EQ(E_NOTIMPL, callback->QueryInsertObject(const_cast<CLSID*>(&other), nullptr, 0));
  LPSTORAGE storage = nullptr;
  EXPECT_EQ(E_NOTIMPL, callback->GetNewStorage(&storage));
  DWORD effect = DROPEFFECT_COPY;
  EXPECT_EQ(E_NOTIMPL, callback->GetDragDropEffect(TRUE, 0, &effect));
  // Starts as a non-null value so that the check below proves the callback cleared it; S_OK with a
  // null menu means no menu is shown.
  HMENU menu = reinterpret_cast<HMENU>(1);
  EXPECT_EQ(S_OK, callback->GetContextMenu(0, nullptr, nullptr, &menu));
  EXPECT_EQ(nullptr, menu);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(S_OK, callback->QueryInterface(IID_IRichEditOleCallback, reinterpret_cast<void**>(&unknown)));
  unknown->Release();
  EXPECT_EQ(E_NOINTERFACE, callback->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&unknown)));
  // A count of zero shows that the successful query added exactly the one reference released above
  // and that the refused query added none.
  EXPECT_EQ(0u, callback->Release());
}

TEST(ReadGlobalTextTest, NeverReadsPastTheBlock) {
  // The system may round the block up, so GlobalSize can exceed 4 and bytes after "abcd" may be
  // read too. The test therefore checks the beginning and the upper bound, not an exact text.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 4);
  memcpy(::GlobalLock(block), "abcd", 4);  // no terminating zero
  ::GlobalUnlock(block);
  const std::string text = vel_comp::ReadGlobalText(block);
  EXPECT_EQ(0u, text.find("abcd"));
  EXPECT_LE(text.size(), ::GlobalSize(block));
  ::GlobalFree(block);
  // A null handle gives an empty string.
  EXPECT_EQ("", vel_comp::ReadGlobalText(nullptr));
}
