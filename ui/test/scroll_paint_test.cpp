// A scrolled list moves the picture it has already painted and paints only
// what comes into view, also when rows added at its end scroll it: the
// window then holds, and shows on the screen, exactly what a fresh paint of
// the whole window gives. Where moving cannot
// give that (a background picture, a border, round corners, an animation, a
// pending layout) the list is painted whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/animation/timer_manager.h"
#include "ui/box/list_box.h"
#include "ui/control/scroll_bar.h"
#include "ui/render/render_helper.h"
#include "ui/test/control_fixture.h"

namespace {

const char kScrollSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="320,380">
  <VBox bkcolor="white">
    <Control height="30" bkcolor="blue"/>
    <Box name="content" bkcolor="bk_wnd_darkcolor">
      <VListBox name="list" vscrollbar="true" padding="0,6,0,10"/>
      <Control name="badge" width="60" height="24" margin="120,100,0,0" bkcolor="red"/>
    </Box>
    <Control height="40" bkcolor="blue"/>
  </VBox>
</Window>
)";

// A row that counts the paints that covered its whole width: a row painted
// again whole, not only where a strip or an overlay crosses it.
class CountingRow : public ui::ListContainerElement {
 public:
  explicit CountingRow(int* whole_paints) : whole_paints_(whole_paints) {}
  void Paint(HDC dc, const RECT& update_rect) override {
    ui::ListContainerElement::Paint(dc, update_rect);
    const RECT painted = GetPaintRect();
    if (painted.right - painted.left == rect_.right - rect_.left) ++*whole_paints_;
  }

 private:
  int* whole_paints_;
};

class ScrollPaintTest : public ui_test::ControlFixture {
 protected:
  void SetUp() override { Open(true); }

  // The form with 120 rows; the list's scroll bar shows, or hides as it does
  // while the mouse is elsewhere.
  void Open(bool bar_shown) {
    ui_test::ParkCursor();
    OpenForm(L"scroll_paint.xml", kScrollSkin, 60, 60);
    // The screen's pixels are compared too: nothing may cover the form.
    ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    list_ = Find<ui::ListBox>(L"list");
    ASSERT_NE(list_, nullptr);
    list_->GetVerticalScrollBar()->SetAutoHideScroll(!bar_shown);
    for (int i = 0; i < 120; ++i) AddRow(i);
    Settle();
    Paint();
  }

  // Row |i| of the list's pattern, added at its end.
  void AddRow(int i) {
    const wchar_t* colors[] = {L"", L"white", L"bk_listitem_hovered", L"", L"#FFF0D0A0"};
    auto* row = new CountingRow(&whole_paints_);
    row->SetFixedHeight(22 + (i % 4) * 9);
    row->SetBkColor(colors[i % 5]);
    row->SetText(L"row " + std::to_wstring(i) + (i % 3 == 0 ? L" 一行较长的文字 with more words" : L""));
    row->SetAttribute(L"textpadding", L"12,0,24,0");
    row->SetAttribute(L"align", i % 2 ? L"right" : L"left");
    if (i % 7 == 0) row->SetBorderColor(L"gray"), row->SetBorderSize(1);
    list_->Add(row);
  }

  void Paint() { ::SendMessageW(hwnd_, WM_PAINT, 0, 0); }

  std::vector<DWORD> Picture() {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const DWORD* bits = static_cast<const DWORD*>(form_->GetBackgroundBits());
    return std::vector<DWORD>(bits, bits + client.right * client.bottom);
  }

  // The list's part of the screen as 0xRRGGBB, top row first.
  std::vector<DWORD> ScreenOfList() {
    const RECT rc = list_->GetPos(true);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    POINT corner = {rc.left, rc.top};
    ::ClientToScreen(hwnd_, &corner);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = ui::RenderHelper::CreateDib32(screen, width, height, &bits);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, corner.x, corner.y, SRCCOPY);
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
    for (DWORD& pixel : pixels) pixel &= 0x00FFFFFF;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
  }

  // The list's part of the offscreen picture as 0xRRGGBB, top row first.
  std::vector<DWORD> PictureOfList(const std::vector<DWORD>& picture) {
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const RECT rc = list_->GetPos(true);
    std::vector<DWORD> pixels;
    for (int y = rc.top; y < rc.bottom; ++y) {
      for (int x = rc.left; x < rc.right; ++x) {
        pixels.push_back(picture[(client.bottom - 1 - y) * client.right + x] & 0x00FFFFFF);
      }
    }
    return pixels;
  }

  // The pixels of the list that differ between the screen and the window's
  // picture; the compositor may take a moment to show the last update, and
  // Wine shows what went into an ordinary window once its thread waits for
  // messages again.
  int ScreenDiffers() {
    int differing = 0;
    ui_test::PumpUntil([&] {
      const std::vector<DWORD> painted = PictureOfList(Picture());
      const std::vector<DWORD> screen = ScreenOfList();
      differing = 0;
      for (size_t i = 0; i < screen.size(); ++i) differing += screen[i] != painted[i];
      return differing == 0;
    });
    return differing;
  }

  // The rows the list shows now.
  int RowsInView() {
    RECT view = list_->GetPos(true);
    int rows = 0;
    for (int i = 0; i < list_->GetCount(); ++i) {
      RECT rc = list_->GetItemAt(i)->GetPos(true), overlap;
      ::OffsetRect(&rc, 0, -list_->GetScrollPos().cy);
      if (::IntersectRect(&overlap, &rc, &view)) ++rows;
    }
    return rows;
  }

  // The number of differing pixels between the picture painted now and a
  // fresh paint of the whole window, with where the first one is.
  int DiffersFromFreshPaint(std::string* first) {
    const std::vector<DWORD> painted = Picture();
    form_->GetRoot()->Invalidate();
    Paint();
    const std::vector<DWORD> fresh = Picture();
    RECT client;
    ::GetClientRect(hwnd_, &client);
    int differing = 0;
    for (size_t i = 0; i < painted.size(); ++i) {
      if (painted[i] == fresh[i]) continue;
      if (differing++ == 0) {
        const int x = static_cast<int>(i % client.right);
        const int y = client.bottom - 1 - static_cast<int>(i / client.right);
        *first = "at " + std::to_string(x) + "," + std::to_string(y);
      }
    }
    return differing;
  }

  // Scrolls through the table of steps below, each against a fresh paint.
  void RunSteps();

  ui::ListBox* list_ = nullptr;
  int whole_paints_ = 0;
};

struct ScrollStep {
  const char* name;
  std::vector<int> moves;  // scroll steps made before one paint
  // The most rows painted again whole: those crossing the strips that came
  // into view (and a changed row); -1 when every row in view is.
  int most_whole_rows;
  // Something changed in the list after the first move, before the paint.
  std::function<void(ui::ListBox*)> change;
};

TEST_F(ScrollPaintTest, MovedPictureEqualsFreshPaint) {
  for (bool bar_shown : {true, false}) {
    if (!bar_shown) {
      ::DestroyWindow(hwnd_);
      ui_test::PumpFor(10);
      Open(false);
    }
    SCOPED_TRACE(bar_shown ? "scroll bar shown" : "scroll bar hidden");
    ASSERT_EQ(list_->GetVerticalScrollBar()->IsVisible(), bar_shown);
    RunSteps();
  }
}

void ScrollPaintTest::RunSteps() {
  const ScrollStep steps[] = {
      {"one wheel notch down", {30}, 3, nullptr},
      {"three notches down", {90}, 5, nullptr},
      {"a little up", {-13}, 2, nullptr},
      {"three moves, one paint", {7, 7, -3}, 3, nullptr},
      {"a row changed before the paint", {-45}, 4,
       [](ui::ListBox* list) { list->GetItemAt(10)->SetBkColor(L"#FF80C0FF"); }},
      {"moved on after a change", {12, 5}, 3, [](ui::ListBox* list) { list->GetItemAt(12)->SetBkColor(L"red"); }},
      {"half a page", {150}, 8, nullptr},
      {"more than a page", {600}, -1, nullptr},
      {"back up more than a page", {-400}, -1, nullptr},
  };
  for (const ScrollStep& step : steps) {
    whole_paints_ = 0;
    for (size_t i = 0; i < step.moves.size(); ++i) {
      list_->SetScrollPos(SIZE{0, list_->GetScrollPos().cy + step.moves[i]});
      if (i == 0 && step.change) step.change(list_);
    }
    Paint();
    const int rows = RowsInView();
    if (step.most_whole_rows >= 0) {
      EXPECT_LE(whole_paints_, step.most_whole_rows) << step.name << " (" << rows << " rows in view)";
    } else {
      EXPECT_GE(whole_paints_, rows - 1) << step.name;
    }
    EXPECT_EQ(ScreenDiffers(), 0) << step.name << ": the screen shows what the window painted";
    std::string where;
    EXPECT_EQ(DiffersFromFreshPaint(&where), 0) << step.name << ": first difference " << where;
  }
}

struct Fallback {
  const char* name;
  // Made just before the scroll (true) or painted first (false).
  bool just_before;
  std::function<void(ui_test::TestForm*, ui::ListBox*)> make;
};

TEST_F(ScrollPaintTest, BoxesThatCannotMovePixelsArePaintedWhole) {
  const std::wstring picture = ui_test::TestDataPath(L"img_red.png");
  const Fallback cases[] = {
      {"background picture", false, [&](ui_test::TestForm*, ui::ListBox* list) { list->SetBkImage(picture); }},
      {"picture behind the list", false,
       [&](ui_test::TestForm* form, ui::ListBox*) {
         ui::Control* content = form->FindControl(L"content");
         content->SetBkColor(L"");
         content->SetBkImage(picture);
       }},
      {"border", false,
       [](ui_test::TestForm*, ui::ListBox* list) {
         list->SetBorderColor(L"gray");
         list->SetBorderSize(2);
       }},
      {"round corners", false, [](ui_test::TestForm*, ui::ListBox* list) { list->SetBorderRound(SIZE{12, 12}); }},
      {"fading parent", false,
       [](ui_test::TestForm* form, ui::ListBox*) { form->FindControl(L"content")->SetAlpha(200); }},
      {"sliding to its end", true, [](ui_test::TestForm*, ui::ListBox* list) { list->ScrollToBottom(true, true); }},
      {"layout pending", true, [](ui_test::TestForm*, ui::ListBox* list) { list->GetItemAt(3)->SetFixedHeight(70); }},
  };
  for (const Fallback& c : cases) {
    list_->SetScrollPos(SIZE{0, 300});
    Paint();
    if (!c.just_before) {
      c.make(form_, list_);
      Paint();
    }
    whole_paints_ = 0;
    if (c.just_before) c.make(form_, list_);
    list_->SetScrollPos(SIZE{0, list_->GetScrollPos().cy - 30});
    Paint();
    EXPECT_GE(whole_paints_, RowsInView() - 1) << c.name;
    std::string where;
    EXPECT_EQ(DiffersFromFreshPaint(&where), 0) << c.name << ": first difference " << where;
    // The next case starts from the plain form.
    ::DestroyWindow(hwnd_);
    ui_test::PumpFor(10);
    SetUp();
  }
}

struct Append {
  const char* name;
  // Scrolled up from the end first: the rows come in out of view.
  bool scrolled_up;
  // Changes the list as the chat does, before one paint.
  std::function<void(ui::ListBox*)> change;
  // The most rows painted again whole; -1 when any number may be.
  int most_whole_rows;
};

TEST_F(ScrollPaintTest, RowsAddedAtTheEndPaintOnlyWhatComesIntoView) {
  int next = 120;
  const Append cases[] = {
      {"a row kept in view", false,
       [&](ui::ListBox* list) {
         AddRow(next++);
         list->ScrollToBottom(true, false);
       },
       3},
      {"three rows, one paint", false,
       [&](ui::ListBox* list) {
         for (int i = 0; i < 3; ++i) AddRow(next++);
         list->ScrollToBottom(true, false);
       },
       7},
      {"a row while the user reads above", true, [&](ui::ListBox*) { AddRow(next++); },
       0},
      {"the last row removed", false,
       [](ui::ListBox* list) {
         list->RemoveAt(static_cast<size_t>(list->GetCount() - 1));
         list->ScrollToBottom(true, false);
       },
       -1},
      {"the last row hidden", false,
       [](ui::ListBox* list) {
         list->GetItemAt(static_cast<size_t>(list->GetCount() - 1))->SetVisible(false);
       },
       -1},
      {"a row in view grown, then one added", false,
       [&](ui::ListBox* list) {
         list->GetItemAt(static_cast<size_t>(list->GetCount() - 3))->SetFixedHeight(64);
         AddRow(next++);
         list->ScrollToBottom(true, false);
       },
       -1},
  };
  for (const Append& c : cases) {
    list_->ScrollToBottom(true, false);
    if (c.scrolled_up) list_->SetScrollPos(SIZE{0, list_->GetScrollPos().cy - 200});
    Paint();
    const int pos_before = list_->GetScrollPos().cy;
    whole_paints_ = 0;
    c.change(list_);
    Paint();
    if (c.most_whole_rows >= 0) {
      EXPECT_LE(whole_paints_, c.most_whole_rows) << c.name;
    }
    if (c.scrolled_up) {
      EXPECT_EQ(list_->GetScrollPos().cy, pos_before) << c.name << ": the view stays where the user is";
    } else {
      EXPECT_EQ(list_->GetScrollPos().cy, list_->GetScrollRange().cy) << c.name << ": the list shows its end";
    }
    EXPECT_EQ(ScreenDiffers(), 0) << c.name << ": the screen shows what the window painted";
    std::string where;
    EXPECT_EQ(DiffersFromFreshPaint(&where), 0) << c.name << ": first difference " << where;
  }
}

// The messages queued for the thread are handled in order until the
// window's paint, as the message loop would; returns how many came before.
int HandleMessagesUntilPaintOf(HWND hwnd) {
  int before = 0;
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    if (msg.message == WM_PAINT && msg.hwnd == hwnd) return before;
    ++before;
  }
  return -1;
}

// A chat is often busy while an animation ticks (a caret, a fading bar):
// the row its handler adds is painted by the next paint the window's queue
// brings, not after the ticks queued meanwhile.
TEST_F(ScrollPaintTest, RowAddedAtTheEndIsOnScreenAtTheWindowsNextPaint) {
  int next = 120;
  vbase::WeakCallbackFlag ticking;
  ui::TimerManager::GetInstance()->AddTimer(ticking.GetWeakFlag(), [] {}, 16, -1);
  for (bool scrolled_up : {false, true}) {
    SCOPED_TRACE(scrolled_up ? "read above" : "kept at the end");
    list_->ScrollToBottom(true, false);
    if (scrolled_up) list_->SetScrollPos(SIZE{0, list_->GetScrollPos().cy - 200});
    Paint();
    ASSERT_TRUE(ui_test::WaitForTimerTicks(8));
    AddRow(next++);
    if (!scrolled_up) list_->ScrollToBottom(true, false);
    const int before = HandleMessagesUntilPaintOf(hwnd_);
    ASSERT_GE(before, 0) << "the window was not painted";
    EXPECT_LE(before, 2) << "messages handled before the window's paint";
    EXPECT_EQ(ScreenDiffers(), 0) << "the screen shows what the window painted";
    std::string where;
    EXPECT_EQ(DiffersFromFreshPaint(&where), 0) << "first difference " << where;
  }
  ticking.Cancel();
}

}  // namespace
