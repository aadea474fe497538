// The board keeps its proportions whatever room the window gives it.
#include "gui/chatroom/board_tool_box.h"

#include <gtest/gtest.h>

namespace vel_chatroom {
namespace {

struct FitCase {
  SIZE available;
  SIZE ratio;
  SIZE expected;
};

TEST(BoardToolBoxTest, PadsTheBoardToACentredRectangleOfItsRatio) {
  const FitCase cases[] = {
      {{1000, 500}, {664, 498}, {166, 0}},  // wide area: 667 wide, side bars of 166
      {{664, 1000}, {664, 498}, {0, 250}},  // tall area: 499 high, bars of 250 above and below
      {{800, 600}, {800, 600}, {0, 0}},     // exact fit
  };
  for (const FitCase& c : cases) {
    SIZE padding = FitBoardPadding(c.available, c.ratio.cx, c.ratio.cy);
    EXPECT_EQ(c.expected.cx, padding.cx) << c.available.cx << "x" << c.available.cy;
    EXPECT_EQ(c.expected.cy, padding.cy) << c.available.cx << "x" << c.available.cy;
  }
}

TEST(BoardToolBoxTest, APageImageTakesTheLargestSizeOfItsProportions) {
  const FitCase cases[] = {
      {{400, 400}, {800, 600}, {400, 301}},
      {{1000, 300}, {800, 600}, {401, 300}},
  };
  for (const FitCase& c : cases) {
    SIZE size = FitImageSize(c.available, c.ratio.cx, c.ratio.cy);
    EXPECT_EQ(c.expected.cx, size.cx);
    EXPECT_EQ(c.expected.cy, size.cy);
  }
}

}  // namespace
}  // namespace vel_chatroom
