// A window lays out again only what changed: a row appended to a long list
// is placed alone while the rows above stand. What changes out of sight is
// placed all the same: a control shown or added inside a hidden tab page
// (placed when the page shows), a row that builds its controls while it is
// painted, and a control shown deep inside a row while the whole window is
// laid out in the same paint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/window.h"
#include "ui/test/test_form.h"
#include "ui/test/test_util.h"

namespace {

using ui_test::TestForm;

const char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,400">
  <VBox bkcolor="white" name="content">
    <TabBox name="tabs" height="60">
      <VBox name="chat_page">
        <VListBox name="page_list" vscrollbar="true"/>
      </VBox>
      <VBox name="member_page">
        <HBox name="member_row" height="30">
          <Control name="member_name"/>
          <Control name="grant" width="20" visible="false"/>
        </HBox>
      </VBox>
    </TabBox>
    <VListBox name="list" vscrollbar="true"/>
  </VBox>
</Window>
)";

const int kRowHeight = 30;

std::string Describe(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom);
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom && inner.right > inner.left && inner.bottom > inner.top;
}

// A list row as lists of many contacts make them: its controls are built
// the first time it is painted, under the window's build-while-painting
// guard, and placed inside the row at once.
class LazyRow : public ui::ListContainerElement {
 public:
  LazyRow() { SetFixedHeight(kRowHeight); }
  void Paint(HDC dc, const RECT& update_rect) override {
    if (!built_) {
      ui::Window::ScopedBuildWhilePainting quiet(GetWindow());
      built_ = true;
      auto* line = new ui::HBox();
      auto* name = new ui::Control();
      name->SetName(L"name");
      auto* mark = new ui::Control();
      mark->SetName(L"mark");
      mark->SetFixedWidth(16);
      mark->SetVisible(false);
      line->Add(name);
      line->Add(mark);
      Add(line);
      SetPos(GetPos(true));
    }
    ui::ListContainerElement::Paint(dc, update_rect);
  }
  bool built() const { return built_; }
  ui::Control* Find(const wchar_t* name) {
    ui::Box* line = built_ ? dynamic_cast<ui::Box*>(GetItemAt(0)) : nullptr;
    if (!line) return nullptr;
    for (int i = 0; i < line->GetCount(); ++i) {
      if (line->GetItemAt(i)->GetName() == name) return line->GetItemAt(i);
    }
    return nullptr;
  }

 private:
  bool built_ = false;
};

ui::Control* CALLBACK AddNameIfUnplaced(ui::Control* control, LPVOID names) {
  if (control->NeedsArrange()) *static_cast<std::string*>(names) += control->GetUTF8Name() + " ";
  return nullptr;
}

// The controls of |window| that show but still wait to be placed (the
// search a paint no longer makes): none once it has painted.
std::string Unplaced(ui::Window* window) {
  std::string names;
  window->GetRoot()->FindControl(&AddNameIfUnplaced, &names, ui::kFindVisible);
  return names;
}

// A row that counts the searches through it (hit tests aside).
class SearchCountingRow : public ui::HBox {
 public:
  explicit SearchCountingRow(int* searches) : searches_(searches) {}
  ui::Control* FindControl(ui::FindControlProc proc, LPVOID data, UINT flags, POINT offset) override {
    if (!(flags & ui::kFindHitTest)) ++*searches_;
    return ui::HBox::FindControl(proc, data, flags, offset);
  }

 private:
  int* searches_;
};

class IncrementalLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_test::ParkCursor();
    form_ = ui_test::ShowTestForm(L"incremental_layout.xml", kSkin, POINT{120, 100});
    ASSERT_NE(form_, nullptr);
    hwnd_ = form_->GetHWND();
    list_ = dynamic_cast<ui::ListBox*>(form_->FindControl(L"list"));
    tabs_ = dynamic_cast<ui::TabBox*>(form_->FindControl(L"tabs"));
    ASSERT_NE(list_, nullptr);
    ASSERT_NE(tabs_, nullptr);
    Settle();
  }
  void TearDown() override {
    if (hwnd_ && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    ui_test::PumpFor(20);
  }

  // Lays out and paints what is pending, as the next WM_PAINT does.
  void Settle() {
    ui_test::PumpFor(10);
    ::SendMessageW(hwnd_, WM_PAINT, 0, 0);
    ui_test::PumpFor(10);
  }
  RECT PosOf(const wchar_t* name) {
    ui::Control* control = form_->FindControl(name);
    EXPECT_NE(control, nullptr) << name;
    return control ? control->GetPos(true) : RECT{};
  }
  // A row of the list: a text that takes the room and a fixed mark, each
  // counting the times it is placed.
  ui::HBox* AddRow() {
    auto* row = new ui::HBox();
    row->SetFixedHeight(kRowHeight);
    auto* text = new ui::Control();
    auto* mark = new ui::Control();
    mark->SetFixedWidth(24);
    row->Add(text);
    row->Add(mark);
    list_->Add(row);
    for (ui::Control* control : {static_cast<ui::Control*>(row), text, mark}) {
      control->AttachEvent(ui::kEventResize, [this](ui::EventArgs*) {
        ++placed_;
        return true;
      });
    }
    return row;
  }

  TestForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  ui::ListBox* list_ = nullptr;
  ui::TabBox* tabs_ = nullptr;
  int placed_ = 0;
};

TEST_F(IncrementalLayoutTest, AppendedRowIsPlacedAloneAndAWiderListPlacesEveryRow) {
  std::vector<ui::HBox*> rows;
  for (int i = 0; i < 60; ++i) rows.push_back(AddRow());
  Settle();
  ASSERT_GT(list_->GetScrollRange().cy, 0);
  std::vector<std::string> before;
  for (ui::HBox* row : rows) before.push_back(Describe(row->GetItemAt(1)->GetPos()));

  placed_ = 0;
  ui::HBox* added = AddRow();
  Settle();
  // The new row and its two controls; none of the 60 rows above.
  EXPECT_EQ(placed_, 3);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Describe(rows[i]->GetItemAt(1)->GetPos()), before[i]) << "row " << i;
  }
  const RECT last = rows.back()->GetPos();
  const RECT mark = added->GetItemAt(1)->GetPos();
  EXPECT_EQ(Describe(added->GetPos()), Describe(RECT{last.left, last.bottom, last.right, last.bottom + kRowHeight}));
  EXPECT_EQ(Describe(mark), Describe(RECT{last.right - 24, last.bottom, last.right, last.bottom + kRowHeight}));

  // A change of width reaches every row's controls.
  RECT window_rect;
  ::GetWindowRect(hwnd_, &window_rect);
  ::MoveWindow(hwnd_, window_rect.left, window_rect.top, window_rect.right - window_rect.left + 40,
               window_rect.bottom - window_rect.top, TRUE);
  Settle();
  for (ui::HBox* row : rows) {
    const RECT rc = row->GetPos();
    EXPECT_EQ(rc.right - rc.left, last.right - last.left + 40);
    EXPECT_EQ(row->GetItemAt(1)->GetPos().right, rc.right);
  }
}

// A control deep in a long list that asks to be placed again is placed at
// the next paint without a search through the rows; one that asks and is
// gone before the paint is forgotten.
TEST_F(IncrementalLayoutTest, AControlAskingForLayoutIsPlacedWithoutASearchThroughTheRows) {
  int searches = 0;
  std::vector<ui::HBox*> rows;
  for (int i = 0; i < 300; ++i) {
    auto* row = new SearchCountingRow(&searches);
    row->SetFixedHeight(kRowHeight);
    row->Add(new ui::Control());
    auto* mark = new ui::Control();
    mark->SetFixedWidth(24);
    row->Add(mark);
    list_->Add(row);
    rows.push_back(row);
  }
  Settle();
  const RECT row_rect = rows[150]->GetPos();
  ASSERT_GT(row_rect.right - row_rect.left, 100);

  searches = 0;
  ui::Control* mark = rows[150]->GetItemAt(1);
  mark->SetFixedWidth(40);
  // Asks, then goes before the window paints.
  rows[200]->GetItemAt(1)->SetFixedWidth(40);
  ASSERT_TRUE(list_->Remove(rows[200]));
  ASSERT_TRUE(form_->IsArrangePending());
  Settle();
  EXPECT_EQ(Describe(mark->GetPos()), Describe(RECT{row_rect.right - 40, row_rect.top, row_rect.right, row_rect.bottom}));
  EXPECT_EQ(rows[150]->GetItemAt(0)->GetPos().right, row_rect.right - 40);
  EXPECT_EQ(searches, 0);
}

TEST_F(IncrementalLayoutTest, ControlsShownOrAddedInAHiddenPageArePlacedWhenItShows) {
  ASSERT_TRUE(tabs_->SelectItem(1));
  Settle();
  const RECT row = PosOf(L"member_row");
  ASSERT_GT(row.right - row.left, 100);
  EXPECT_EQ(Describe(PosOf(L"member_name")), Describe(row));

  // The teacher's grant comes while the chat page is in front.
  ASSERT_TRUE(tabs_->SelectItem(0));
  Settle();
  form_->FindControl(L"grant")->SetVisible(true);
  auto* badge = new ui::Control();
  badge->SetFixedWidth(10);
  dynamic_cast<ui::Box*>(form_->FindControl(L"member_row"))->Add(badge);
  Settle();

  ASSERT_TRUE(tabs_->SelectItem(1));
  Settle();
  EXPECT_EQ(Describe(PosOf(L"member_name")), Describe(RECT{row.left, row.top, row.right - 30, row.bottom}));
  EXPECT_EQ(Describe(PosOf(L"grant")), Describe(RECT{row.right - 30, row.top, row.right - 10, row.bottom}));
  EXPECT_EQ(Describe(badge->GetPos()), Describe(RECT{row.right - 10, row.top, row.right, row.bottom}));
}

// A list of a hidden page placed at once (to scroll it to its end) while a
// row just added waits hidden in it stands placed; the row is placed all
// the same when the page shows, as are the controls that asked to be
// placed while their page was hidden and those moved from box to box or
// from window to window before a paint.
TEST_F(IncrementalLayoutTest, WhatWaitedHiddenOrMovedIsPlacedAtTheNextPaintItShowsIn) {
  auto* page_list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"page_list"));
  auto* member_row = dynamic_cast<ui::Box*>(form_->FindControl(L"member_row"));
  ASSERT_NE(page_list, nullptr);
  ASSERT_NE(member_row, nullptr);
  TestForm* other = ui_test::ShowTestForm(L"incremental_layout_other.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100"><HBox name="other_row" bkcolor="white"/></Window>
)",
                                          POINT{460, 100});
  ASSERT_NE(other, nullptr);
  auto* other_row = dynamic_cast<ui::Box*>(other->FindControl(L"other_row"));
  ::SendMessageW(other->GetHWND(), WM_PAINT, 0, 0);

  // The chat page with its list hides; a row comes and the list scrolls.
  ASSERT_TRUE(tabs_->SelectItem(1));
  Settle();
  const RECT member = PosOf(L"member_row");
  auto* row = new ui::ListContainerElement();
  row->SetFixedHeight(kRowHeight);
  auto* text = new ui::Control();
  row->Add(text);
  page_list->AddAt(row, 0);
  page_list->ScrollToBottom();
  // A control of the shown page asks to be placed, and moves to another
  // box, then to the other window, before the paint.
  auto* wanderer = new ui::Control();
  wanderer->SetFixedWidth(30);
  member_row->Add(wanderer);
  Settle();
  wanderer->SetFixedWidth(40);
  wanderer->Arrange();
  member_row->SetAutoDestroy(false);
  ASSERT_TRUE(member_row->Remove(wanderer));
  member_row->SetAutoDestroy(true);
  other_row->Add(wanderer);
  Settle();
  ::SendMessageW(other->GetHWND(), WM_PAINT, 0, 0);
  const RECT other_rect = other_row->GetPos();
  EXPECT_EQ(Describe(wanderer->GetPos()),
            Describe(RECT{other_rect.left, other_rect.top, other_rect.left + 40, other_rect.bottom}));
  EXPECT_EQ(Describe(PosOf(L"member_name")), Describe(member));
  // The chat page shows; a control of the now hidden member page shows
  // and asks to be placed.
  ASSERT_TRUE(tabs_->SelectItem(0));
  ui::Control* grant = form_->FindControl(L"grant");
  grant->SetVisible(true);
  grant->SetFixedWidth(25);
  Settle();

  const RECT list = page_list->GetPos();
  ASSERT_GT(list.right - list.left, 100);
  EXPECT_EQ(Describe(row->GetPos()), Describe(RECT{list.left, list.top, list.right, list.top + kRowHeight}));
  EXPECT_EQ(Describe(text->GetPos()), Describe(row->GetPos()));
  EXPECT_EQ(Unplaced(form_), "");

  ASSERT_TRUE(tabs_->SelectItem(1));
  Settle();
  EXPECT_EQ(Describe(PosOf(L"grant")), Describe(RECT{member.right - 25, member.top, member.right, member.bottom}));
  EXPECT_EQ(Unplaced(form_), "");
  EXPECT_EQ(Unplaced(other), "");
  ::DestroyWindow(other->GetHWND());
}

TEST_F(IncrementalLayoutTest, RowsBuiltWhilePaintingArePlacedAndFollowLaterChanges) {
  std::vector<LazyRow*> rows;
  for (int i = 0; i < 5; ++i) {
    rows.push_back(new LazyRow());
    list_->Add(rows.back());
  }
  Settle();
  for (LazyRow* row : rows) {
    ASSERT_TRUE(row->built());
    EXPECT_TRUE(Inside(row->Find(L"name")->GetPos(), row->GetPos())) << Describe(row->Find(L"name")->GetPos());
  }
  // More rows come, built at their first paint, the first ones standing.
  const std::string first_name = Describe(rows[0]->Find(L"name")->GetPos());
  for (int i = 0; i < 3; ++i) {
    rows.push_back(new LazyRow());
    list_->Add(rows.back());
  }
  Settle();
  EXPECT_EQ(Describe(rows[0]->Find(L"name")->GetPos()), first_name);
  for (LazyRow* row : rows) {
    ASSERT_TRUE(row->built());
    EXPECT_TRUE(Inside(row->Find(L"name")->GetPos(), row->GetPos()));
  }

  // A mark shown inside a built row while the whole window is laid out
  // again in the same paint (the root's own layout, not the search for
  // controls asking for one).
  LazyRow* row = rows[2];
  form_->GetRoot()->Arrange();
  row->Find(L"mark")->SetVisible(true);
  Settle();
  const RECT rc = row->GetPos();
  EXPECT_EQ(Describe(row->Find(L"mark")->GetPos()), Describe(RECT{rc.right - 16, rc.top, rc.right, rc.bottom}));
  EXPECT_EQ(row->Find(L"name")->GetPos().right, rc.right - 16);
}

}  // namespace
