// Tables of layout cases: each builds a box with children from attribute
// lists, places the box and compares every child's rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/test/test_util.h"

namespace {

// Turns rows of data into boxes and checks how they arrange, measure and show their children. A
// row's kind selects the box type, then attributes are applied to the box and to each new child
// before that child is added. From there the placement rows go through SetPos and compare
// rectangles, while the estimate rows go through EstimateSize and compare one size. The last test
// uses no table and follows visibility through nested boxes.
enum LayoutKind { kFree, kHorizontal, kVertical, kTile };

// One placement row. Entry i of expected belongs to entry i of children, hidden and floating
// children included, so both lists need the same length.
struct LayoutCase {
  const char* name;
  LayoutKind kind;
  const wchar_t* box_attributes;
  std::vector<const wchar_t*> children;
  RECT box_rect;
  std::vector<RECT> expected;
};

// kFree has no case of its own and takes the default branch, a plain Box given a basic Layout.
std::unique_ptr<ui::Box> MakeBox(LayoutKind kind) {
  switch (kind) {
    case kHorizontal: return std::make_unique<ui::HBox>();
    case kVertical: return std::make_unique<ui::VBox>();
    case kTile: return std::make_unique<ui::TileBox>();
    default: return std::make_unique<ui::Box>(new ui::Layout());
  }
}

// RECT has no equality operator, and as text a failed comparison shows both rectangles, such as
// "0,0,34,20".
std::string Describe(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
         std::to_string(rc.right) + "," + std::to_string(rc.bottom);
}

// Minimum and maximum widths are applied after the stretch share is worked out, and the rest is
// not shared again. Two children in 100 get 50 each: a minimum of 60 pushes the second to 60..110,
// beyond the box, and a maximum of 20 leaves it at 20..70. Fixed sizes, margins, padding and gaps
// are taken off first: in padding_margin_childmargin 120 - 20 - 20 - 30 - 30 leaves 20 for the
// last child. In tile_fixed_children_centred a row is as high as its tallest child, 16, so the
// next starts at 16 + 4 = 20.
const LayoutCase kCases[] = {
    // Leftover pixels go to the first stretch children in list order.
    {"three_stretch_share_100", kHorizontal, L"", {L"", L"", L""}, {0, 0, 100, 20},
     {{0, 0, 34, 20}, {34, 0, 67, 20}, {67, 0, 100, 20}}},
    {"four_stretch_share_102", kHorizontal, L"", {L"", L"", L"", L""}, {0, 0, 102, 10},
     {{0, 0, 26, 10}, {26, 0, 52, 10}, {52, 0, 77, 10}, {77, 0, 102, 10}}},
    {"fixed_and_stretch", kHorizontal, L"", {L"width=\"30\"", L"", L""}, {0, 0, 100, 20},
     {{0, 0, 30, 20}, {30, 0, 65, 20}, {65, 0, 100, 20}}},
    // Stretch children never get a negative share.
    {"fixed_exceed_width", kHorizontal, L"", {L"width=\"80\"", L"width=\"40\"", L""},
     {0, 0, 100, 20}, {{0, 0, 80, 20}, {80, 0, 120, 20}, {120, 0, 120, 20}}},
    {"minimum_width_raises_stretch", kHorizontal, L"", {L"minwidth=\"60\"", L""},
     {0, 0, 100, 20}, {{0, 0, 60, 20}, {60, 0, 110, 20}}},
    {"maximum_width_limits_stretch", kHorizontal, L"", {L"maxwidth=\"20\"", L""},
     {0, 0, 100, 20}, {{0, 0, 20, 20}, {20, 0, 70, 20}}},
    // A maximum width of -1 leaves the width unbounded, while a maximum
    // height of -1 limits the height to -1: an empty rectangle.
    {"maximum_height_minus_one_limits", kHorizontal, L"",
     {L"maxheight=\"-1\"", L"maxwidth=\"-1\" width=\"10\""}, {0, 0, 100, 40},
     {{0, 0, 90, 0}, {90, 0, 100, 40}}},
    {"vertical_maximum_height_minus_one", kVertical, L"",
     {L"height=\"20\" maxheight=\"stretch\"", L"height=\"20\""}, {0, 0, 40, 100},
     {{0, 0, 40, 0}, {0, -1, 40, 19}}},
    {"free_maximum_height_minus_one", kFree, L"", {L"maxheight=\"-1\" maxwidth=\"-1\""},
     {0, 0, 40, 30}, {{0, 0, 40, 0}}},
    {"padding_margin_childmargin", kHorizontal, L"padding=\"10,5,10,5\" childmargin=\"10\"",
     {L"width=\"20\" margin=\"5,0,5,0\"", L"width=\"20\" margin=\"5,2,5,3\"", L""},
     {0, 0, 120, 30}, {{15, 5, 35, 25}, {55, 7, 75, 22}, {90, 5, 110, 25}}},
    {"vertical_alignment", kHorizontal, L"",
     {L"width=\"10\" height=\"10\" valign=\"center\"", L"width=\"10\" height=\"10\" valign=\"bottom\"",
      L"width=\"10\" height=\"10\" valign=\"center\" margin=\"0,4,0,0\""},
     {0, 0, 100, 31}, {{0, 10, 10, 20}, {10, 21, 20, 31}, {20, 12, 30, 22}}},
    {"invisible_and_float_skipped", kHorizontal, L"",
     {L"width=\"10\" visible=\"false\"", L"float=\"true\" width=\"5\" height=\"5\"", L""},
     {0, 0, 50, 10}, {{0, 0, 0, 0}, {0, 0, 5, 5}, {0, 0, 50, 10}}},
    {"vertical_stretch_and_fixed", kVertical, L"childmargin=\"2\"",
     {L"height=\"20\"", L"", L""}, {0, 0, 40, 101},
     {{0, 0, 40, 20}, {0, 22, 40, 61}, {0, 63, 40, 101}}},
    {"vertical_alignment_and_margins", kVertical, L"padding=\"1,2,3,4\"",
     {L"width=\"10\" height=\"10\" halign=\"center\"", L"width=\"10\" height=\"10\" halign=\"right\"",
      L"height=\"10\" margin=\"2,1,2,1\""},
     {0, 0, 41, 100}, {{14, 2, 24, 12}, {28, 12, 38, 22}, {3, 23, 36, 33}}},
    {"vertical_minimum_height", kVertical, L"", {L"minheight=\"70\"", L""}, {0, 0, 10, 100},
     {{0, 0, 10, 70}, {0, 70, 10, 120}}},
    {"free_alignment", kFree, L"padding=\"10,10,10,10\"",
     {L"width=\"20\" height=\"10\" halign=\"center\" valign=\"center\"",
      L"width=\"20\" height=\"10\" halign=\"right\" valign=\"bottom\"", L"margin=\"5,5,5,5\""},
     {0, 0, 101, 61}, {{40, 25, 60, 35}, {71, 41, 91, 51}, {15, 15, 86, 46}}},
    // 103 / 50 gives 2 columns; the first tile of a row takes the extra pixel.
    {"tile_two_columns_extra_pixel", kTile, L"itemsize=\"50,20\"",
     {L"height=\"20\"", L"height=\"20\"", L"height=\"20\""}, {0, 0, 103, 100},
     {{0, 0, 52, 20}, {52, 0, 103, 20}, {0, 20, 52, 40}}},
    {"tile_narrower_than_item", kTile, L"itemsize=\"50,20\"", {L"height=\"20\"", L"height=\"20\""},
     {0, 0, 40, 100}, {{0, 0, 40, 20}, {0, 20, 40, 40}}},
    {"tile_fixed_children_centred", kTile, L"columns=\"2\" childmargin=\"4\"",
     {L"width=\"20\" height=\"10\"", L"width=\"20\" height=\"16\"", L"width=\"20\" height=\"10\""},
     {0, 0, 100, 100}, {{15, 3, 35, 13}, {65, 0, 85, 16}, {15, 20, 35, 30}}},
};

class LayoutCaseTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutCaseTest, PlacesChildren) {
  const LayoutCase& c = GetParam();
  std::unique_ptr<ui::Box> box = MakeBox(c.kind);
  box->ApplyAttributeList(c.box_attributes);
  std::vector<ui::Control*> children;
  for (const wchar_t* attributes : c.children) {
    ui::Control* child = new ui::Control();
    // Attributes are set before the child joins the box, so size, margin and visibility are in
    // place when the layout runs.
    child->ApplyAttributeList(attributes);
    // The box takes the child over here; the test keeps plain pointers for reading positions and
    // deletes none of them.
    ASSERT_TRUE(box->Add(child));
    children.push_back(child);
  }
  // Placing the box is what arranges the children, so it has to come after the last Add.
  box->SetPos(c.box_rect);
  // The loop below indexes expected by child number, so a row with lists of different lengths must
  // stop here.
  ASSERT_EQ(children.size(), c.expected.size());
  for (size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(Describe(children[i]->GetPos()), Describe(c.expected[i])) << "child " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutCaseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           // The row's name becomes the end of the test name, so it has to be
                           // unique in its table and use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// One measuring row; expected is the size of the whole box, padding included.
struct EstimateCase {
  const char* name;
  LayoutKind kind;
  const wchar_t* box_attributes;
  std::vector<const wchar_t*> children;
  SIZE expected;
};

// Along its direction a box adds up children, margins and gaps; across it the largest child
// counts. The horizontal row gives 10 + 2 + 20 + 3 = 35 by 7, the vertical one 20 + 4 = 24 by 5 +
// 9 + 4 = 18. Without a visible child the result is -9999 plus padding, here -9995 by -9993. Three
// tiles in 100 / 50 = 2 columns need 2 rows, so 2 * 20 + 4 = 44, and the second child's height of
// 30 does not count.
const EstimateCase kEstimateCases[] = {
    {"free_without_visible_child", kFree, L"width=\"auto\" height=\"auto\" padding=\"1,2,3,4\"",
     {L"visible=\"false\""}, {-9999 + 4, -9999 + 6}},
    {"horizontal_sums_widths", kHorizontal, L"width=\"auto\" height=\"auto\" childmargin=\"3\"",
     {L"width=\"10\" height=\"5\" margin=\"1,0,1,0\"", L"width=\"20\" height=\"7\""},
     {10 + 2 + 20 + 3, 7}},
    {"vertical_sums_heights", kVertical, L"width=\"auto\" height=\"auto\" padding=\"2,2,2,2\"",
     {L"width=\"10\" height=\"5\"", L"width=\"20\" height=\"7\" margin=\"0,1,0,1\""},
     {20 + 4, 5 + 9 + 4}},
    {"fixed_dimension_kept", kVertical, L"width=\"50\" height=\"auto\"",
     {L"width=\"10\" height=\"5\""}, {50, 5}},
    {"tile_rows_times_first_height", kTile,
     L"width=\"100\" height=\"auto\" itemsize=\"50,20\" childmargin=\"4\"",
     {L"height=\"20\"", L"height=\"30\"", L"height=\"20\""}, {100, 2 * 20 + 4}},
};

class EstimateCaseTest : public testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateCaseTest, MeasuresBox) {
  const EstimateCase& c = GetParam();
  std::unique_ptr<ui::Box> box = MakeBox(c.kind);
  box->ApplyAttributeList(c.box_attributes);
  for (const wchar_t* attributes : c.children) {
    ui::Control* child = new ui::Control();
    child->ApplyAttributeList(attributes);
    box->Add(child);
  }
  // The offer is larger than any box in the table, so it must not show up in the result. The tile
  // row counts columns from its own width of 100; the offered 1000 would put all three tiles into
  // one row.
  SIZE size = box->EstimateSize(SIZE{1000, 1000});
  EXPECT_EQ(size.cx, c.expected.cx);
  EXPECT_EQ(size.cy, c.expected.cy);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EstimateCaseTest, testing::ValuesIn(kEstimateCases),
                         [](const testing::TestParamInfo<EstimateCase>& info) {
                           return std::string(info.param.name);
                         });

// A box hidden by its skin gets its children while hidden; showing it later
// shows them, and hiding it hides them again, nested boxes included.
TEST(BoxVisibilityTest, ShowingAHiddenBoxShowsWhatWasAddedWhileHidden) {
  ui::VBox outer;
  // Hidden before anything is added, so the children have to pick up the hidden state when they
  // join.
  outer.SetVisible(false);
  auto* inner = new ui::HBox();
  auto* label = new ui::Control();
  // The label joins inner while inner is still visible and without a parent, so adding inner to
  // outer has to pass the hidden state down two levels.
  inner->Add(label);
  outer.Add(inner);
  EXPECT_FALSE(inner->IsVisible());
  EXPECT_FALSE(label->IsVisible());
  outer.SetVisible(true);
  EXPECT_TRUE(inner->IsVisible());
  EXPECT_TRUE(label->IsVisible());
  // A child hidden on its own stays hidden through its parent's changes.
  label->SetVisible(false);
  // Hides and shows the outer box once more: inner must return with it, while the label's own
  // hidden state has to survive both changes.
  outer.SetVisible(false);
  outer.SetVisible(true);
  EXPECT_TRUE(inner->IsVisible());
  EXPECT_FALSE(label->IsVisible());
}

}  // namespace
