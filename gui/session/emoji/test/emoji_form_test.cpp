// The emoticon and sticker picker with the product's skins, pictures and
// language tables, driven by clicks on its window: a face reports its tag,
// a sticker its catalog and name, each catalog's page is built once from
// its tab, and every way out reports the closing once. Screenshots of both
// pages in both languages go to the build folder.
#include "app/test/login_test_support.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "gui/session/emoji/emoji_form.h"
#include "module/emoji/emoji_info.h"
#include "ui/control/option.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"

namespace vel_comp {
namespace {

void StartToolkit(bool english) {
  app_test::EnsureUiThread();
  app_test::RunOnUiThread([english] {
    ui::GlobalResources::SetLanguagePath(app_test::ProgramFolder() +
                                         (english ? L"lang\\en_US\\" : L"lang\\zh_CN\\"));
    emoji::LoadEmoji();
  });
  app_test::UseProgramSkins(english);
}

// What the picker reported, in order.
struct Reports {
  std::vector<std::wstring> faces;
  std::vector<std::pair<std::wstring, std::wstring>> stickers;
  int closed = 0;
};

class EmojiFormTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { StartToolkit(GetParam()); }
  void TearDown() override {
    app_test::RunOnUiThread([this] {
      if (::IsWindow(hwnd_))
        ::DestroyWindow(hwnd_);
    });
    app_test::FlushUiThread();
  }

  void Open(bool only_emoji, HWND owner = nullptr) {
    app_test::RunOnUiThread([this, only_emoji, owner] {
      form_ = new EmojiForm();
      form_->ShowEmoji(
          only_emoji, POINT{120, 80},
          [this](const std::wstring& tag) { reports_.faces.push_back(tag); },
          [this](const std::wstring& catalog, const std::wstring& name) {
            reports_.stickers.emplace_back(catalog, name);
          },
          [this] { ++reports_.closed; }, owner);
      hwnd_ = form_->GetHWND();
    });
    ASSERT_TRUE(::IsWindow(hwnd_));
    Painted();
  }

  void Painted() {
    app_test::WaitUntilSettled(form_);  // the fade-in
  }

  // Waits until the pop-up has gone and its reports have run.
  bool Gone() {
    const HWND hwnd = hwnd_;
    const bool gone = app_test::WaitOnUiThreadUntil([hwnd] { return !::IsWindow(hwnd); });
    app_test::FlushUiThread();
    return gone;
  }

  // On the UI thread.
  ui::Box* Page(const wchar_t* name) { return dynamic_cast<ui::Box*>(form_->FindControl(name)); }

  int CountOf(const wchar_t* page) {
    int count = -1;
    app_test::RunOnUiThread([&] { count = Page(page)->GetCount(); });
    return count;
  }

  // Clicks the |index|th item of |page|.
  void ClickItem(const wchar_t* page, int index) {
    app_test::RunOnUiThread([&] { app_test::ClickOnUiThread(form_, Page(page)->GetItemAt(index)); });
  }

  std::wstring Shot(const wchar_t* what) const {
    return app_test::ProgramFolder() + L"emoji_picker_" + what + (GetParam() ? L"_en.png" : L"_zh.png");
  }

  // Pixels of the client area near |colour| (0xRRGGBB, each part within 24).
  static int CountNear(const app_test::Pixels& pixels, DWORD colour) {
    int found = 0;
    for (DWORD rgb : pixels.rgb) {
      bool close_enough = true;
      for (int shift : {0, 8, 16}) {
        const int a = (rgb >> shift) & 0xFF, b = (colour >> shift) & 0xFF;
        close_enough = close_enough && a - b <= 24 && b - a <= 24;
      }
      found += close_enough ? 1 : 0;
    }
    return found;
  }

  EmojiForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  Reports reports_;
};

TEST_P(EmojiFormTest, AFaceReportsItsTagOnceAndCloses) {
  std::vector<emoji::Emoticon> emoticons;
  app_test::RunOnUiThread([&] { emoji::GetEmoticon(emoticons); });
  ASSERT_GT(emoticons.size(), 2u);
  Open(false);
  ASSERT_EQ(static_cast<int>(emoticons.size()), CountOf(L"tile_emoj"));
  app_test::RunOnUiThread([&] {
    const std::wstring& tag = emoticons[0].tag;
    EXPECT_EQ(tag.substr(1, tag.size() - 2), Page(L"tile_emoj")->GetItemAt(0)->GetToolTipText());
    EXPECT_TRUE(form_->FindControl(L"sticker_vector_container")->IsVisible());
  });
  const app_test::Pixels pixels = app_test::CaptureClientWhen(
      hwnd_, [](const app_test::Pixels& shown) { return CountNear(shown, 0xFFCA28) > 2000; });
  app_test::SavePng(pixels, Shot(L"faces"));
  EXPECT_GT(CountNear(pixels, 0xFFCA28), 2000) << "the yellow faces are painted";

  // The second click lands while the pop-up fades out: it is not reported.
  app_test::RunOnUiThread([&] {
    app_test::ClickOnUiThread(form_, Page(L"tile_emoj")->GetItemAt(1));
    EXPECT_TRUE(form_->closing());
    app_test::ClickOnUiThread(form_, Page(L"tile_emoj")->GetItemAt(2));
  });
  ASSERT_TRUE(Gone());
  EXPECT_EQ(std::vector<std::wstring>{emoticons[1].tag}, reports_.faces);
  EXPECT_TRUE(reports_.stickers.empty());
  EXPECT_EQ(1, reports_.closed);
}

TEST_P(EmojiFormTest, EachCatalogIsBuiltOnceFromItsTabAndAStickerReportsItsName) {
  Open(false);
  EXPECT_EQ(0, CountOf(L"sticker_mochi"));
  app_test::ClickControl(form_, L"sticker_op_mochi");
  Painted();
  ASSERT_EQ(8, CountOf(L"sticker_mochi"));
  app_test::RunOnUiThread([&] {
    ui::Box* page = Page(L"sticker_mochi");
    EXPECT_EQ(L"mochi", page->GetDataID());
    EXPECT_EQ(L"mochi001", page->GetItemAt(0)->GetDataID());
    EXPECT_EQ(L"mochi008", page->GetItemAt(7)->GetDataID());
    EXPECT_EQ(L"", form_->FindControl(L"sticker_op_mochi")->GetDataID());
    EXPECT_TRUE(page->IsVisible());
  });
  const app_test::Pixels pixels = app_test::CaptureClientWhen(hwnd_, [](const app_test::Pixels& shown) {
    return CountNear(shown, 0xFFF6E8) + CountNear(shown, 0xC9A27A) > 3000;
  });
  app_test::SavePng(pixels, Shot(L"stickers"));
  EXPECT_GT(CountNear(pixels, 0xFFF6E8) + CountNear(pixels, 0xC9A27A), 3000) << "the stickers are painted";

  // A catalog whose tab says 3 builds three; no page is built twice; a tab
  // that names no number builds nothing.
  app_test::RunOnUiThread([&] { form_->FindControl(L"sticker_op_kumo")->SetDataID(L"3"); });
  app_test::ClickControl(form_, L"sticker_op_kumo");
  app_test::ClickControl(form_, L"option_emoji");
  app_test::ClickControl(form_, L"sticker_op_mochi");
  app_test::ClickControl(form_, L"sticker_op_kumo");
  Painted();
  EXPECT_EQ(8, CountOf(L"sticker_mochi"));
  ASSERT_EQ(3, CountOf(L"sticker_kumo"));
  app_test::RunOnUiThread([&] { EXPECT_EQ(L"kumo003", Page(L"sticker_kumo")->GetItemAt(2)->GetDataID()); });

  ClickItem(L"sticker_kumo", 1);
  ASSERT_TRUE(Gone());
  ASSERT_EQ(1u, reports_.stickers.size());
  EXPECT_EQ(L"kumo", reports_.stickers[0].first);
  EXPECT_EQ(L"kumo002", reports_.stickers[0].second);
  EXPECT_TRUE(reports_.faces.empty());
  EXPECT_EQ(1, reports_.closed);
}

TEST_P(EmojiFormTest, EmoticonsOnlyHidesTheStickersAndLosingTheFocusCloses) {
  Open(true);
  app_test::RunOnUiThread([&] {
    EXPECT_FALSE(form_->FindControl(L"sticker_vector_container")->IsVisible());
    for (const wchar_t* bad : {L"x", L"0", L"-2", L""}) {
      form_->FindControl(L"sticker_op_mochi")->SetDataID(bad);
      dynamic_cast<ui::Option*>(form_->FindControl(L"option_emoji"))->Selected(true, true);
      dynamic_cast<ui::Option*>(form_->FindControl(L"sticker_op_mochi"))->Selected(true, true);
      EXPECT_EQ(0, Page(L"sticker_mochi")->GetCount()) << bad;
    }
    ::SetForegroundWindow(hwnd_);
    ::SetFocus(hwnd_);
    ::SetFocus(nullptr);  // as a click elsewhere takes it
  });
  ASSERT_TRUE(Gone());
  EXPECT_TRUE(reports_.faces.empty());
  EXPECT_TRUE(reports_.stickers.empty());
  EXPECT_EQ(1, reports_.closed);
}

// Plain top-level windows that keep the characters typed into them; UI
// thread only.
class TypingWindows {
 public:
  TypingWindows() {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &Proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"EmojiTestTyping";
    ::RegisterClassW(&window_class);
  }
  ~TypingWindows() {
    for (const auto& typed : Typed()) ::DestroyWindow(typed.first);
    Typed().clear();
  }
  HWND Add(int x, int y) {
    HWND hwnd = ::CreateWindowExW(0, L"EmojiTestTyping", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 400, 300,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    Typed()[hwnd];
    return hwnd;
  }
  static std::wstring TypedInto(HWND hwnd) { return Typed()[hwnd]; }

 private:
  static std::map<HWND, std::wstring>& Typed() {
    static std::map<HWND, std::wstring> typed;
    return typed;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CHAR) {
      Typed()[hwnd] += static_cast<wchar_t>(wparam);
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
};

// Typed on the keyboard: the characters of |text| to the window in front.
void TypeOnKeyboard(const std::wstring& text) {
  std::vector<INPUT> keys;
  for (wchar_t c : text) {
    INPUT key = {};
    key.type = INPUT_KEYBOARD;
    key.ki.wScan = c;
    key.ki.dwFlags = KEYEVENTF_UNICODE;
    keys.push_back(key);
    key.ki.dwFlags |= KEYEVENTF_KEYUP;
    keys.push_back(key);
  }
  ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// After a face is picked, the keys typed next go to the window the picker
// was opened from, although another window lies right below the pop-up.
TEST_P(EmojiFormTest, AfterAPickTheKeysGoBackToTheWindowItCameFrom) {
  // Made and destroyed on the UI thread, whatever way the test ends.
  struct OnUiThread {
    std::unique_ptr<TypingWindows> windows;
    ~OnUiThread() {
      app_test::RunOnUiThread([this] { windows.reset(); });
    }
  } typing;
  HWND opener = nullptr, other = nullptr;
  app_test::RunOnUiThread([&] {
    typing.windows.reset(new TypingWindows());
    opener = typing.windows->Add(60, 60);
    other = typing.windows->Add(90, 90);
    ::SetForegroundWindow(opener);
    ::SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  });
  Open(false, opener);
  // The user's click on the pop-up brings it to the front.
  app_test::RunOnUiThread([&] { ::SetForegroundWindow(hwnd_); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return ::GetForegroundWindow() == hwnd_; }));
  ClickItem(L"tile_emoj", 0);
  ASSERT_TRUE(Gone());
  ASSERT_EQ(1u, reports_.faces.size());
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return ::GetForegroundWindow() == opener; }));
  TypeOnKeyboard(L"ok");
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return TypingWindows::TypedInto(opener) == L"ok"; }));
  app_test::RunOnUiThread([&] { EXPECT_EQ(L"", TypingWindows::TypedInto(other)); });
}

INSTANTIATE_TEST_SUITE_P(Languages, EmojiFormTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "English" : "Chinese");
                         });

}  // namespace
}  // namespace vel_comp
