// Reading recorded board files: records, commands, and files that end
// early or claim impossible lengths.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "gui/video/board_record.h"

namespace vel_comp {
namespace {

// Flattens the operations to "time:type(x,y,colour) " items, so a single string comparison checks
// their number, order and fields at once. %g rounds to six significant digits, which hides the
// float error of values such as 0.6, and the colour is in hex.
std::string Describe(const std::list<ui::MultiBoardOpInfo>& ops) {
  std::string text;
  char item[96];
  for (const auto& op : ops) {
    snprintf(item, sizeof(item), "%lld:%d(%g,%g,%X) ", static_cast<long long>(op.time), op.type,
             op.x, op.y, op.color);
    text += item;
  }
  return text;
}

TEST(SplitByComma, KeepsEveryPieceIncludingEmptyOnes) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {{"", {""}}, {"a", {"a"}}, {"a,b", {"a", "b"}}, {"a,", {"a", ""}}, {",,", {"", "", ""}}};
  for (const Case& c : cases) EXPECT_EQ(SplitByComma(c.text), c.pieces) << c.text;
}

// Every operation takes the record's time, here 7. A command counts only once its ';' has come:
// "4" yields nothing yet is whole, "4;" yields one operation. Missing arguments leave x and y at 0
// and the colour at FF000000. The malformed "9:abc,1" ends the body, so the valid command after it
// is lost, while out-of-range numbers are clamped.
TEST(BoardRecordBody, CommandsBecomeOperations) {
  struct Case {
    const char* body;
    const char* ops;
    bool whole;
  } cases[] = {
      {"1:0.5,0.5,255;2:0.6,0.5,255;9:abc,1;1:0.1,0.1,0;", "7:1(0.5,0.5,FF) 7:2(0.6,0.5,FF) ", false},
      {"4", "", true},
      {"4;", "7:4(0,0,FF000000) ", true},
      {"1:0.5;", "7:1(0,0,FF000000) ", true},
      {"6;7:x;8;10;11;12:0.1,0.1,0;13;14:d,1,2,1;0;5;-3;", "7:6(0,0,FF000000) 7:7(0,0,FF000000) ",
       true},
      {"3:1e300,-1e300,99999999999;", "7:3(3.40282e+38,-3.40282e+38,7FFFFFFF) ", true},
  };
  for (const Case& c : cases) {
    std::list<ui::MultiBoardOpInfo> ops;
    EXPECT_EQ(ParseBoardRecordBody(c.body, 7, ops), c.whole) << c.body;
    EXPECT_EQ(Describe(ops), c.ops) << c.body;
  }
}

TEST(BoardRecords, FilesEndCleanlyWhateverTheirLastBytes) {
  // A record is an 8-byte header and its body, so the first takes 8 + 12 = 20 bytes. The times go
  // back once, to -5: with the last record cut, last is -5 but max is 100. The empty record at 200
  // adds no operation and does not raise max.
  const std::string good = MakeBoardRecord(100, "1:0.1,0.1,0;") + MakeBoardRecord(200, "") +
                           MakeBoardRecord(-5, "2:0.2,0.2,0;") + MakeBoardRecord(300, "3:0.3,0.3,0;");
  std::string short_length = good.substr(0, 20);  // the first record whole
  std::string bad = MakeBoardRecord(0, "");
  bad[0] = 7;  // claims fewer bytes than its header
  struct Case {
    std::string name;
    std::string bytes;
    BoardRecordEnd end;
    size_t ops;
    int64_t first, last, max;
  } cases[] = {
      {"whole", good, BoardRecordEnd::kComplete, 3, 100, 300, 300},
      {"empty", "", BoardRecordEnd::kComplete, 0, -1, 0, -1},
      {"cut in a body", good.substr(0, good.size() - 1), BoardRecordEnd::kTruncated, 2, 100, -5, 100},
      {"cut in a header", good + std::string(5, '\1'), BoardRecordEnd::kTruncated, 3, 100, 300, 300},
      {"short length", short_length + bad + good, BoardRecordEnd::kBadLength, 1, 100, 100, 100},
      {"zero length", std::string(8, '\0'), BoardRecordEnd::kBadLength, 0, -1, 0, -1},
      {"huge length", std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8), BoardRecordEnd::kTruncated, 0, -1, 0, -1},
  };
  for (const Case& c : cases) {
    std::list<ui::MultiBoardOpInfo> ops;
    BoardRecordResult result = ParseBoardRecords(c.bytes, ops);
    EXPECT_EQ(result.end, c.end) << c.name;
    EXPECT_EQ(ops.size(), c.ops) << c.name;
    EXPECT_EQ(result.first_time, c.first) << c.name;
    EXPECT_EQ(result.last_time, c.last) << c.name;
    EXPECT_EQ(result.max_time, c.max) << c.name;
  }
  // The record that ended the file is named by its offset.
  std::list<ui::MultiBoardOpInfo> ops;
  // The first record fills bytes 0 to 19, so the bad one starts at 20.
  EXPECT_EQ(ParseBoardRecords(short_length + bad, ops).bad_offset, 20u);
}

}  // namespace
}  // namespace vel_comp
