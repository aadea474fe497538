// Pop-ups: a menu built from a skin opens at a point inside the monitor and
// reports the chosen entry; a combo opens its list under itself and selects.
#include <gtest/gtest.h>

#include "ui/control/combo.h"
#include "ui/control/menu.h"
#include "ui/core/global_resources.h"
#include "ui/test/control_fixture.h"
#include "ui/test/guarded_heap.h"

namespace {

// Opens real pop-up windows and drives them with window messages while the tests pump the message
// loop. A menu is created straight from a skin file written for that test, and its entries log
// their names into chosen_ when selected. A combo lives in a host form and puts its list into a
// drop window, which the tests reach through GetDropWindow until it becomes null. Closing
// completes through the message loop, so a test has to wait for it before judging the result.
// Window handles are saved early because the objects behind them can vanish with the window.
const char kMenuSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window shadowattached="false">
  <VListBox class="menu_box" width="auto" height="auto">
    <MenuElement name="first" class="menu_element" width="120" text="First"/>
    <MenuElement name="second" class="menu_element" width="120" text="Second"/>
    <MenuElement name="third" class="menu_element" width="120" text="Third"/>
  </VListBox>
</Window>
)";

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_test::EnsureToolkit();
    // The unique name keeps one test's skin file apart from another's, and TearDown deletes the
    // file again.
    skin_file_ = ui_test::UniqueName(L"ui_test_menu.xml");
    ui_test::WriteSkin(L"menu", skin_file_, kMenuSkin);
  }
  void TearDown() override {
    ::DeleteFileW((ui::GlobalResources::GetResourcePath() + L"menu\\" + skin_file_).c_str());
  }
  // Opens a menu at (x, y) and records the select events of its entries.
  HWND Open(int direction, int x, int y) {
    // The tests never delete the menu: it is freed along with its window. After the window has
    // closed menu_ is stale, so the handle returned by Open is what remains usable.
    menu_ = new ui::CMenuWnd();
    menu_->ShowPopup(skin_file_.c_str(), direction, x, y);
    HWND hwnd = menu_->GetHWND();
    for (const wchar_t* name : {L"first", L"second", L"third"}) {
      ui::Control* entry = menu_->FindControl(name);
      EXPECT_NE(entry, nullptr);
      // Copies the wide characters one by one into a narrow string, which is lossless for these
      // plain ASCII names.
      std::string who(name, name + wcslen(name));
      if (entry) {
        entry->AttachEvent(ui::kEventSelect, [this, who](ui::EventArgs*) {
          chosen_.push_back(who);
          return true;
        });
      }
    }
    // Placed once the handlers are attached, then pumped so that the window has handled its
    // pending messages before the test measures or clicks it.
    menu_->PlacePopup();
    ui_test::PumpFor(50);
    return hwnd;
  }
  bool WaitClosed(HWND hwnd) {
    // Asks the system about the handle instead of touching the menu, which may already be freed.
    return ui_test::PumpUntil([hwnd] { return !::IsWindow(hwnd); });
  }

  std::wstring skin_file_;  // outlives the menus that read it
  ui::CMenuWnd* menu_ = nullptr;
  std::vector<std::string> chosen_;
};

TEST_F(MenuTest, OpensInsideMonitorAndReportsChosenEntry) {
  HWND hwnd = Open(0, 100, 100);
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.top, 100);
  // Each entry is 120 wide, so the two padding pixels make 122. The height of 98 less 8 pixels of
  // padding leaves 30 per entry.
  EXPECT_EQ(rc.right - rc.left, 122);  // entries plus the 1-pixel side padding
  EXPECT_EQ(rc.bottom - rc.top, 98);   // three entries plus 4 above and below
  ui::Control* second = menu_->FindControl(L"second");
  // The entry's position is in the window's client coordinates, as mouse messages expect, so it
  // goes into the message without conversion.
  RECT entry = second->GetPos();
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(entry.left + 5, entry.top + 5));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(entry.left + 5, entry.top + 5));
  EXPECT_TRUE(WaitClosed(hwnd));
  EXPECT_EQ(chosen_, std::vector<std::string>({"second"}));
}

TEST_F(MenuTest, NearScreenEdgesOpensUpwardsAndShiftsLeft) {
  HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(monitor, &info);
  // Ten pixels to the right and twenty below cannot hold a menu of 122 by 98. It must therefore
  // slide left to the monitor's edge and grow upwards, with its bottom on the requested y.
  HWND hwnd = Open(0, info.rcMonitor.right - 10, info.rcMonitor.bottom - 20);
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.right, info.rcMonitor.right);
  EXPECT_EQ(rc.bottom, info.rcMonitor.bottom - 20);
  ::DestroyWindow(hwnd);
  // Upwards without room above: downwards instead.
  hwnd = Open(1, 50, info.rcMonitor.top + 10);
  ::GetWindowRect(hwnd, &rc);
  // Ten pixels above the point are too few for 98, so direction 1 falls back to opening with its
  // top at the point.
  EXPECT_EQ(rc.top, info.rcMonitor.top + 10);
  ::DestroyWindow(hwnd);
}

TEST_F(MenuTest, FocusLossClosesWithoutSelect) {
  HWND hwnd = Open(0, 100, 100);
  ::SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
  // Losing focus may close the menu only after SendMessage has returned, hence the wait.
  EXPECT_TRUE(WaitClosed(hwnd));
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(MenuTest, ReleaseOutsideEntryKeepsMenuOpen) {
  HWND hwnd = Open(0, 100, 100);
  RECT first = menu_->FindControl(L"first")->GetPos();
  RECT third = menu_->FindControl(L"third")->GetPos();
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 5, first.top + 5));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(third.left + 5, third.top + 5));
  // Gives a menu that wrongly decided to close enough time to do so; checking at once could pass
  // by accident.
  ui_test::PumpFor(400);
  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_TRUE(chosen_.empty());
  ::PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(WaitClosed(hwnd));
}

// The select handler runs inside the menu's routing of WM_LBUTTONUP; the
// menu lives in the guarded heap, so a read of it after it was freed ends the
// program instead of passing unnoticed.
TEST_F(MenuTest, HandlerMayDestroyMenu) {
  // Must be in force before Open, because only then is the menu allocated from the guarded heap;
  // the assertion below confirms it.
  ui_test::GuardedHeapScope guard;
  HWND hwnd = Open(0, 100, 100);
  ASSERT_TRUE(ui_test::GuardedHeapScope::IsGuarded(menu_));
  ui::Control* first = menu_->FindControl(L"first");
  // Comes in addition to the recorder Open attached, and both run, so "first" is still logged
  // although the window is destroyed. The handle is captured by value to keep the handler
  // independent of the menu.
  first->AttachEvent(ui::kEventSelect, [hwnd](ui::EventArgs*) {
    ::DestroyWindow(hwnd);
    return true;
  });
  RECT entry = first->GetPos();
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(entry.left + 5, entry.top + 5));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(entry.left + 5, entry.top + 5));
  EXPECT_TRUE(WaitClosed(hwnd));
  EXPECT_EQ(chosen_, std::vector<std::string>({"first"}));
  // Only the address is handed over here; the freed menu itself is not read.
  EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(menu_));
}

const char kComboSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100" shadowattached="false">
  <VBox bkcolor="white">
    <Combo name="combo" width="100" height="24" dropboxsize="200,300" bkcolor="white"
           dropbox="bkcolor=&quot;lightgray&quot;"/>
  </VBox>
</Window>
)";

// Host form with one combo. Open takes the form's y position and the number of 24-pixel entries,
// which together decide where the list drops and whether it has to scroll.
class ComboTest : public ui_test::ControlFixture {
 protected:
  void Open(int y, int entries) {
    OpenForm(L"combo.xml", kComboSkin, 100, y);
    combo_ = Find<ui::Combo>(L"combo");
    ASSERT_NE(combo_, nullptr);
    for (int i = 0; i < entries; ++i) {
      ui::ListContainerElement* entry = new ui::ListContainerElement();
      entry->SetFixedHeight(24);
      entry->SetText(L"entry " + std::to_wstring(i));
      combo_->Add(entry);
    }
    // Attached last, so adding entries leaves no trace in the log.
    combo_->AttachEvent(ui::kEventAll, Recorder("combo"));
  }
  std::vector<std::string> Selects() const {
    std::vector<std::string> result;
    for (const std::string& entry : log_) {
      // The prefix is exactly 9 characters long, and its closing colon keeps other event numbers
      // that begin with 30 out.
      if (entry.compare(0, 9, "combo:30:") == 0) result.push_back(entry);
    }
    return result;
  }
  ui::Combo* combo_ = nullptr;
};

TEST_F(ComboTest, DropDownSizeAndChoice) {
  Open(100, 5);
  EXPECT_EQ(combo_->GetListBox()->GetBkColor(), L"lightgray");  // "dropbox" reaches the list
  combo_->Activate();
  ui::CComboWnd* drop = combo_->GetDropWindow();
  ASSERT_NE(drop, nullptr);
  combo_->Activate();
  EXPECT_EQ(combo_->GetDropWindow(), drop);  // no second pop-up
  HWND popup = drop->GetHWND();
  RECT rc;
  ::GetWindowRect(popup, &rc);
  RECT combo_rect = combo_->GetPos();
  // The combo's rectangle is relative to the form, so its lower left corner is converted before
  // being compared with the pop-up's screen rectangle.
  POINT combo_screen = {combo_rect.left, combo_rect.bottom};
  ::ClientToScreen(hwnd_, &combo_screen);
  EXPECT_EQ(rc.left, combo_screen.x);
  EXPECT_EQ(rc.top, combo_screen.y + 1);
  EXPECT_EQ(rc.right - rc.left, 200);
  // Five entries of 24 make 120, plus 2 for the frame; the 300 in dropboxsize is an upper bound,
  // while its 200 is the width used.
  EXPECT_EQ(rc.bottom - rc.top, 122);
  ui_test::PumpFor(60);
  // The pop-up paints the list with the colour the "dropbox" attribute gave.
  ASSERT_TRUE(ui_test::PumpUntil([drop] { return drop->GetInnerWindow().GetBackgroundBits(); }));
  const DWORD* bits = static_cast<const DWORD*>(drop->GetInnerWindow().GetBackgroundBits());
  // Rows are stored bottom-up, so row 60 from the top is stored row 122 - 1 - 60 = 61, and column
  // 100 is added to 61 * 200. The mask drops the alpha byte, which is not part of the comparison.
  EXPECT_EQ(bits[(122 - 1 - 60) * 200 + 100] & 0x00FFFFFF, 0xCCCCCCu);

  ui::Control* third = combo_->GetListBox()->GetItemAt(2);
  RECT entry = third->GetPos();
  ::PostMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(entry.left + 5, entry.top + 5));
  ::PostMessageW(popup, WM_LBUTTONUP, 0, MAKELPARAM(entry.left + 5, entry.top + 5));
  ASSERT_TRUE(ui_test::PumpUntil([this] { return combo_->GetDropWindow() == nullptr; }));
  // Opening the list and clicking the third entry yields a single select, from -1 to 2.
  EXPECT_EQ(Selects(), std::vector<std::string>({"combo:30:2:-1"}));
  EXPECT_EQ(combo_->GetCurSel(), 2);
  EXPECT_EQ(combo_->GetText(), L"entry 2");
  EXPECT_FALSE(::IsWindow(popup));
}

TEST_F(ComboTest, ManyEntriesScrollAndFocusLossSelectsQuietly) {
  Open(100, 40);
  combo_->Activate();
  ui::CComboWnd* drop = combo_->GetDropWindow();
  ASSERT_NE(drop, nullptr);
  RECT rc;
  ::GetWindowRect(drop->GetHWND(), &rc);
  // Forty entries would need 960 pixels, so the height stops at 300 and the rest is reached by
  // scrolling.
  EXPECT_EQ(rc.bottom - rc.top, 300);
  ui_test::PumpFor(60);
  EXPECT_GT(combo_->GetListBox()->GetScrollRange().cy, 0);
  // Changes the list without raising an event; closing by focus loss then keeps index 5 and must
  // not report it afterwards.
  combo_->GetListBox()->SelectItem(5, false, false);
  ::SendMessageW(drop->GetHWND(), WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(ui_test::PumpUntil([this] { return combo_->GetDropWindow() == nullptr; }));
  EXPECT_TRUE(Selects().empty());
  EXPECT_EQ(combo_->GetCurSel(), 5);
}

TEST_F(ComboTest, NearBottomOfWorkAreaOpensAbove) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  // At most about 56 pixels remain under the 24-pixel combo, too few for a 122-pixel list.
  Open(info.rcWork.bottom - 80, 5);
  combo_->Activate();
  ASSERT_NE(combo_->GetDropWindow(), nullptr);
  RECT rc;
  ::GetWindowRect(combo_->GetDropWindow()->GetHWND(), &rc);
  RECT combo_rect = combo_->GetPos();
  POINT combo_top = {combo_rect.left, combo_rect.top};
  ::ClientToScreen(hwnd_, &combo_top);
  // Opened upwards, the list touches the combo's top edge directly, without the one-pixel gap used
  // below it.
  EXPECT_EQ(rc.bottom, combo_top.y);
  EXPECT_EQ(rc.right - rc.left, 200);
  ::SendMessageW(combo_->GetDropWindow()->GetHWND(), WM_KILLFOCUS, 0, 0);
  ASSERT_TRUE(ui_test::PumpUntil([this] { return combo_->GetDropWindow() == nullptr; }));
}

TEST_F(ComboTest, SelectionByIndexAndRemovalDeletesEntries) {
  Open(100, 3);
  EXPECT_FALSE(combo_->SetSelectedIndex(3));
  EXPECT_TRUE(combo_->SetSelectedIndex(1));
  EXPECT_EQ(combo_->GetText(), L"entry 1");
  // -1 is a valid argument that clears selection and text, unlike 3, which lies past the last of
  // the three entries.
  EXPECT_TRUE(combo_->SetSelectedIndex(-1));
  EXPECT_TRUE(combo_->GetText().empty());
  // A weak pointer can tell that the entry was deleted without touching its memory.
  std::weak_ptr<vbase::WeakFlag> entry_alive = combo_->GetListBox()->GetItemAt(0)->GetWeakFlag();
  combo_->RemoveAll();
  EXPECT_EQ(combo_->GetCount(), 0);
  EXPECT_EQ(combo_->GetCurSel(), -1);
  // Removed entries may be deleted later from the message loop, so it runs before the check.
  ui_test::PumpFor(30);
  EXPECT_TRUE(entry_alive.expired());
}

TEST(ComboAloneTest, DestroyingComboDeletesEntries) {
  ui_test::EnsureToolkit();
  auto* combo = new ui::Combo();
  auto* entry = new ui::ListContainerElement();
  std::weak_ptr<vbase::WeakFlag> alive = entry->GetWeakFlag();
  combo->Add(entry);
  delete combo;
  // No pumping happens here: deleting the combo has to delete its entries at once, even when it
  // never belonged to a window.
  EXPECT_TRUE(alive.expired());
}

}  // namespace
