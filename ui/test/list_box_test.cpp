// The list box: selection by code, mouse, keyboard and wheel, the "select"
// event's indexes, insertion and removal, and scrolling items into view.
#include <gtest/gtest.h>

#include "ui/box/list_box.h"
#include "ui/control/scroll_bar.h"
#include "ui/test/control_fixture.h"

namespace {

// Checks a list of six 50-pixel rows in a 200-pixel-high view, so 100 pixels of content always
// start out of sight. The fixture opens the form, fills the list, attaches a recorder and lets
// layout settle before a test body runs. Tests then drive the list by direct calls, hand-built
// events or a real click, and compare the selected index, the row numbering, the scroll offset and
// the recorded log. A log entry reads name:event number:first value:second value, and for the
// list's select event the two values are the new and the previous index.
const char kListSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,300" shadowattached="false">
  <VBox bkcolor="white">
    <VListBox name="list" height="200" vscrollbar="true"/>
  </VBox>
</Window>
)";

class ListBoxTest : public ui_test::ControlFixture {
 protected:
  void SetUp() override {
    OpenForm(L"list.xml", kListSkin);
    list_ = Find<ui::ListBox>(L"list");
    ASSERT_NE(list_, nullptr);
    for (int i = 0; i < 6; ++i) list_->Add(MakeItem(i));
    // Attached after the rows are in, so nothing raised while filling the list can reach the log.
    list_->AttachEvent(ui::kEventSelect, Recorder("list"));
    Settle();
  }
  ui::ListContainerElement* MakeItem(int i) {
    ui::ListContainerElement* item = new ui::ListContainerElement();
    item->SetFixedHeight(50);
    item->SetName(L"item" + std::to_wstring(i));
    return item;
  }
  // Yields null when the entry is not a ListContainerElement, since the dynamic_cast then fails.
  ui::ListContainerElement* Item(int i) {
    return dynamic_cast<ui::ListContainerElement*>(list_->GetItemAt(i));
  }
  ui::ListBox* list_ = nullptr;
};

TEST_F(ListBoxTest, SelectRaisesNewAndPreviousIndex) {
  EXPECT_TRUE(list_->SelectItem(2, false, true));
  EXPECT_TRUE(list_->SelectItem(4, false, true));
  // The second entry carries 2 as its previous index, while the first carries -1 because nothing
  // was selected yet.
  EXPECT_EQ(log_, std::vector<std::string>({"list:30:2:-1", "list:30:4:2"}));
  EXPECT_TRUE(Item(4)->IsSelected());
  EXPECT_FALSE(Item(2)->IsSelected());
  // Out of range: false and no selection any more.
  EXPECT_FALSE(list_->SelectItem(9, false, true));
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_FALSE(Item(4)->IsSelected());
}

TEST_F(ListBoxTest, InsertAndRemoveKeepSelectionOnSameItem) {
  list_->SelectItem(2, false, false);
  // Inserting exactly at the selected index pushes the selected row down, so the selection follows
  // it from 2 to 3; removing row 1 then brings it back to 2.
  ASSERT_TRUE(list_->AddAt(MakeItem(9), 2));
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(Item(3)->GetIndex(), 3);
  EXPECT_EQ(Item(2)->GetIndex(), 2);
  ASSERT_TRUE(list_->RemoveAt(1));
  EXPECT_EQ(list_->GetCurSel(), 2);
  for (int i = 0; i < list_->GetCount(); ++i) EXPECT_EQ(Item(i)->GetIndex(), i);
  // Through the box interface the list still keeps its numbering.
  ui::Box* box = list_;
  ASSERT_TRUE(box->AddAt(MakeItem(10), 0));
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(Item(1)->GetIndex(), 1);
}

TEST_F(ListBoxTest, RemovingSelectedItemSelectsNextSelectable) {
  list_->SelectItem(4, false, false);
  log_.clear();
  ASSERT_TRUE(list_->RemoveAt(4));
  // The old row 5 moves into index 4 and becomes selected. The event reports -1 as previous index
  // because the removed row no longer counts as a selection.
  EXPECT_EQ(list_->GetCurSel(), 4);
  EXPECT_EQ(log_, std::vector<std::string>({"list:30:4:-1"}));
  // Backward from the removed index finds nothing selectable, forward does.
  list_->SelectItem(0, false, false);
  // Rows 1 to 3 are disabled, and after row 0 goes they sit at 0 to 2, leaving index 3 as the sole
  // selectable row.
  for (int i = 1; i < 4; ++i) Item(i)->SetEnabled(false);
  ASSERT_TRUE(list_->RemoveAt(0));
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(list_->FindSelectable(1, false), 3);
}

TEST_F(ListBoxTest, KeysMoveSelectionAndEndOnDisabledLastClears) {
  list_->SetFocus();
  ui::EventArgs key;
  key.type = ui::kEventKeyDown;
  key.key_char = VK_UP;  // from no selection: the first selectable item
  list_->HandleEvent(key);
  EXPECT_EQ(list_->GetCurSel(), 0);
  key.key_char = VK_DOWN;
  list_->HandleEvent(key);
  list_->HandleEvent(key);
  EXPECT_EQ(list_->GetCurSel(), 2);
  Item(5)->SetEnabled(false);
  key.key_char = VK_END;
  list_->HandleEvent(key);
  EXPECT_EQ(list_->GetCurSel(), -1);
  key.key_char = VK_HOME;
  list_->HandleEvent(key);
  EXPECT_EQ(list_->GetCurSel(), 0);
}

TEST_F(ListBoxTest, ScrollSelectMovesSelectionWithWheel) {
  list_->SetAttribute(L"scrollselect", L"true");
  list_->SelectItem(1, false, false);
  ui::EventArgs wheel;
  wheel.type = ui::kEventMouseScrollWheel;
  // One wheel notch towards the user is -120, and each notch moves the selection by one row: 1, 2,
  // 3, then 4.
  wheel.wparam = static_cast<WPARAM>(-120);
  list_->HandleEvent(wheel);
  list_->HandleEvent(wheel);
  list_->HandleEvent(wheel);
  EXPECT_EQ(list_->GetCurSel(), 4);
  // The selected item was scrolled so that its bottom meets the view's bottom.
  RECT item = Item(4)->GetPos();
  RECT view = list_->GetPos();
  // Row 4 ends at 5 * 50 = 250 in content coordinates, so a 200-pixel view has to scroll by 50 to
  // show it whole.
  EXPECT_EQ(item.bottom - list_->GetScrollPos().cy, view.bottom);
  list_->SelectItem(0, false, false);
  EXPECT_EQ(list_->GetScrollPos().cy, 0);
}

TEST_F(ListBoxTest, ClickSelectsAndReturnRaisesReturn) {
  Item(1)->AttachEvent(ui::kEventAll, Recorder("item1"));
  RECT item = Item(1)->GetPos();
  Click(item.left + 10, item.top + 10);
  EXPECT_EQ(list_->GetCurSel(), 1);
  std::vector<std::string> events;
  for (const std::string& entry : log_) {
    // The recorder on the row takes every event type, so mouse traffic is dropped here and just
    // the numbers the test cares about stay, in their original order.
    if (entry.find(":29:") != std::string::npos || entry.find(":30:") != std::string::npos ||
        entry.find(":36:") != std::string::npos) {
      events.push_back(entry);
    }
  }
  // The row reports its own events before the list raises select with the indexes.
  EXPECT_EQ(events, std::vector<std::string>({"item1:29:0:0", "item1:30:0:0", "list:30:1:-1"}));
  log_.clear();
  Item(1)->SendEvent(ui::kEventKeyDown, VK_RETURN, 0, VK_RETURN);
  EXPECT_EQ(log_, std::vector<std::string>({"item1:8:13:0", "item1:36:0:0"}));
}

TEST_F(ListBoxTest, HidingSelectedItemClearsSelection) {
  list_->SelectItem(3, false, false);
  Item(3)->SetFadeVisible(false);
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_FALSE(Item(3)->IsSelected());
}

TEST_F(ListBoxTest, RowRebuiltInPlaceStaysFindableByName) {
  ui::Control* old_row = Item(2);
  ASSERT_EQ(Find<ui::Control>(L"item2"), old_row);
  ASSERT_TRUE(list_->Remove(old_row));
  ui::ListContainerElement* new_row = MakeItem(2);
  // The new row takes the name while the old one may still await deletion, so that later deletion
  // must not remove the name from the lookup.
  ASSERT_TRUE(list_->AddAt(new_row, 2));
  Settle();  // the old row is deleted by now
  EXPECT_EQ(Find<ui::Control>(L"item2"), new_row);
}

TEST_F(ListBoxTest, ScrollItemToTopByName) {
  EXPECT_TRUE(list_->ScrollItemToTopByName(L"item2"));
  // Two rows of 50 lie above item2, giving 100, which is also the furthest this list can scroll
  // (300 - 200).
  EXPECT_EQ(list_->GetScrollPos().cy, 100);
  EXPECT_EQ(list_->GetTopItem(), Item(1));  // item 1's bottom meets the view's top
  EXPECT_FALSE(list_->ScrollItemToTopByName(L"nobody"));
  list_->RemoveAll();
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_EQ(list_->GetCount(), 0);
}

}  // namespace
