// The classroom board's text commands: what a drawer writes, what a
// receiver reads from whatever arrives, and how a sync cuts a board into
// packets.
#include "gui/chatroom/board_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vel_chatroom {
namespace {

// The zero defaults serve the types that carry no arguments, so Op(4) is enough for a bare
// command.
ui::MultiBoardOpInfo Op(int type, float x = 0, float y = 0, uint32_t color = 0) {
  ui::MultiBoardOpInfo op;
  op.type = type;
  op.x = x;
  op.y = y;
  op.color = color;
  return op;
}

TEST(BoardCommand, FormatsOwnOperations) {
  struct Case {
    ui::MultiBoardOpInfo op;
    const char* text;
  };
  const Case cases[] = {
      {Op(1, 0.25f, 0.5f, 13697564), "1:0.250,0.500,13697564;"},
      {Op(2, 1.0f, 0.0f, 0), "2:1.000,0.000,0;"},
      {Op(3, 0.1234f, 0.9876f, 10161653), "3:0.123,0.988,10161653;"},
      {Op(12, 0.5f, 0.5f, 0xFF000000), "12:0.500,0.500,-16777216;"},
      {Op(4), "4;"},
      {Op(6), "6;"},
      {Op(13), "13;"},
      // Types that the own layer never sends write nothing.
      {Op(7), ""},
      {Op(9), ""},
      {Op(14), ""},
      {Op(-1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatBoardOp(c.op), c.text) << c.op.type;
  EXPECT_EQ(FormatBareBoardCommand(8), "8;");
  EXPECT_EQ(FormatDocPageCommand("d41d8cd98f00b204e9800998ecf8427e", 3, 10, false),
            "14:d41d8cd98f00b204e9800998ecf8427e,3,10,0;");
  EXPECT_EQ(FormatDocPageCommand("", 0, 0, true), "14:,0,0,1;");
  // The packet text is the header, with 0 for "not the last", followed directly by the strokes
  // handed in.
  EXPECT_EQ(FormatSyncPacket("student01", false, "6;"), "9:student01,0;6;");
}

// One expected record: type and the fields its type carries.
struct Expected {
  int type;
  float x = 0, y = 0;
  // The colour a record keeps when its command carries no usable argument list. It differs from 0,
  // so a test can tell arguments that were never read from arguments that were read as 0.
  uint32_t color = 0xFF000000;
  std::string account;
  bool last = false;
  std::string doc_id;
  int page = 0, page_count = 0;
  bool flag = false;
};

Expected Pen(int type, float x, float y, uint32_t color) {
  Expected e{type};
  e.x = x;
  e.y = y;
  e.color = color;
  return e;
}
Expected Bare(int type) { return Expected{type}; }
Expected Sync(const std::string& account, bool last) {
  Expected e{9};
  e.account = account;
  e.last = last;
  return e;
}
Expected Page(const std::string& id, int page, int count, bool flag) {
  Expected e{14};
  e.doc_id = id;
  e.page = page;
  e.page_count = count;
  e.flag = flag;
  return e;
}

// Fixes how the parser treats damaged input. A command counts only once its semicolon has arrived,
// so a cut-off tail is dropped while the commands before it stay. Too few arguments leave the type
// with default fields, whereas arguments that are not numbers are read as 0.
TEST(BoardCommand, ParsesWhateverArrives) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<Expected> ops;
  };
  // The clamped row turns 99999999999 into 2147483647, the largest 32-bit value. The last row
  // passes the length 14 explicitly: 12 characters of pen command, a zero byte and a semicolon.
  // Without the length the string would end at the zero byte and the second command would never be
  // tested.
  const Case cases[] = {
      {"empty", "", {}},
      {"no terminator", "1:0.5,0.5,0", {}},
      {"pen down", "1:0.250,0.500,13697564;", {Pen(1, 0.25f, 0.5f, 13697564)}},
      {"batch in order", "2:0.1,0.2,0;2:0.3,0.4,0;3:0.5,0.6,0;",
       {Pen(2, 0.1f, 0.2f, 0), Pen(2, 0.3f, 0.4f, 0), Pen(3, 0.5f, 0.6f, 0)}},
      {"truncated second command", "1:0.1,0.2,5;2:0.3,0.", {Pen(1, 0.1f, 0.2f, 5)}},
      {"pen up with one argument", "3:0.5;", {Bare(3)}},
      {"pen move with two arguments", "2:0.25,0.5;", {Bare(2)}},
      {"signed colour", "1:0,0,-16777216;", {Pen(1, 0, 0, 0xFF000000)}},
      {"arguments without numbers", "12:a,b,c;", {Pen(12, 0, 0, 0)}},
      {"extra arguments ignored", "2:0.5,0.5,7,99;", {Pen(2, 0.5f, 0.5f, 7)}},
      {"type alone", "5;", {Bare(5)}},
      {"colon first", ":5;", {Bare(0)}},
      {"empty command", ";", {Bare(0)}},
      {"no number", "abc;", {Bare(0)}},
      {"unknown type keeps defaults", "99:0.5,0.5,3;", {Bare(99)}},
      {"negative type", "-3:0.5,0.5,3;", {Bare(-3)}},
      {"bare commands", "6;7;8;10;11;13;4;",
       {Bare(6), Bare(7), Bare(8), Bare(10), Bare(11), Bare(13), Bare(4)}},
      {"sync header then strokes", "9:student01,0;1:0.1,0.1,0;",
       {Sync("student01", false), Pen(1, 0.1f, 0.1f, 0)}},
      {"last sync header", "9:student01,1;", {Sync("student01", true)}},
      {"sync header without flag", "9:student01;", {Bare(9)}},
      {"document page", "14:abc123,3,10,0;", {Page("abc123", 3, 10, false)}},
      {"document page flag", "14:abc123,1,2,1;", {Page("abc123", 1, 2, true)}},
      {"closed document", "14:,0,0,0;", {Page("", 0, 0, false)}},
      {"document page missing count", "14:abc123,3;", {Bare(14)}},
      {"huge numbers are clamped", "14:x,99999999999,-99999999999,1;",
       {Page("x", INT32_MAX, INT32_MIN, true)}},
      {"zero bytes are text", std::string("1:0.5,0.5,1;\0;", 14), {Pen(1, 0.5f, 0.5f, 1), Bare(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::list<ui::MultiBoardOpInfo> ops = ParseBoardCommands(c.data);
    // Must stop the test on a mismatch, since the loop below advances both lists together and
    // would run past the end of a shorter result.
    ASSERT_EQ(ops.size(), c.ops.size());
    auto it = ops.begin();
    for (const Expected& e : c.ops) {
      EXPECT_EQ(it->type, e.type);
      EXPECT_FLOAT_EQ(it->x, e.x);
      EXPECT_FLOAT_EQ(it->y, e.y);
      EXPECT_EQ(it->color, e.color);
      EXPECT_EQ(it->sync_account, e.account);
      EXPECT_EQ(it->sync_last, e.last);
      EXPECT_EQ(it->doc_id, e.doc_id);
      EXPECT_EQ(it->doc_page, e.page);
      EXPECT_EQ(it->doc_page_count, e.page_count);
      EXPECT_EQ(it->doc_flag, e.flag);
      ++it;
    }
  }
}

// Joins seven written commands and parses them as one text, so a missing terminator or a changed
// order would show in the list of types. The x of 0.125 fits three decimals exactly and therefore
// comes back unchanged.
TEST(BoardCommand, WrittenOperationsReadBack) {
  std::string data;
  for (const ui::MultiBoardOpInfo& op :
       {Op(1, 0.125f, 0.75f, 2264056), Op(2, 0.5f, 0.5f, 2264056), Op(3, 1, 1, 2264056),
        Op(4), Op(12, 0.25f, 0.25f, 0), Op(13), Op(6)})
    data += FormatBoardOp(op);
  const std::list<ui::MultiBoardOpInfo> ops = ParseBoardCommands(data);
  std::vector<int> types;
  for (const auto& op : ops) types.push_back(op.type);
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 4, 12, 13, 6}));
  EXPECT_FLOAT_EQ(ops.front().x, 0.125f);
  EXPECT_EQ(ops.front().color, 2264056u);
}

// Pen moves of 16 characters ("2:0.250,0.500,0;") and of 17 ("...,10;").
std::list<ui::MultiBoardOpInfo> Moves(int short_ones, int long_ones) {
  std::list<ui::MultiBoardOpInfo> ops;
  for (int i = 0; i < short_ones; ++i) ops.push_back(Op(2, 0.25f, 0.5f, 0));
  for (int i = 0; i < long_ones; ++i) ops.push_back(Op(2, 0.25f, 0.5f, 10));
  return ops;
}

// The limit counts the commands without the header: 2484 moves of 16 characters and 15 of 17 make
// 39744 + 255 = 39999 and stay in one packet. 2500 moves of 16 make exactly 40000, which closes
// the packet and leaves a header-only one to carry the last flag. 6000 moves split into 2500, 2500
// and 1000.
TEST(BoardCommand, SyncPacketsCloseAtFortyThousandCharacters) {
  struct Case {
    const char* name;
    std::list<ui::MultiBoardOpInfo> ops;
    std::vector<std::string> headers;  // of each packet, in order
    size_t pen_ops;
  };
  // Two pen moves followed by three other types. Type 12 has coordinates and a colour just like a
  // pen move, yet it must be left out too, so two operations are expected.
  std::list<ui::MultiBoardOpInfo> mixed = Moves(2, 0);
  mixed.push_back(Op(4));
  mixed.push_back(Op(12, 0.1f, 0.1f, 0));
  mixed.push_back(Op(6));
  const Case cases[] = {
      {"no strokes", {}, {"9:student01,1;"}, 0},
      {"only pen operations travel", mixed, {"9:student01,1;"}, 2},
      {"39999 characters stay one packet", Moves(2484, 15), {"9:student01,1;"}, 2499},
      {"40000 characters close a packet", Moves(2500, 0), {"9:student01,0;", "9:student01,1;"}, 2500},
      {"40015 characters", Moves(2484, 16), {"9:student01,0;", "9:student01,1;"}, 2500},
      {"three packets", Moves(6000, 0),
       {"9:student01,0;", "9:student01,0;", "9:student01,1;"}, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry already in the list shows that new packets are appended behind it and that the
    // returned count covers the new ones alone.
    std::list<std::string> packets{"earlier"};
    EXPECT_EQ(BuildSyncPackets("student01", c.ops, packets), static_cast<int>(c.headers.size()));
    // Guards the header iterator, which moves one step per packet and has no end check of its own.
    ASSERT_EQ(packets.size(), c.headers.size() + 1);
    EXPECT_EQ(packets.front(), "earlier");
    packets.pop_front();
    size_t pen_ops = 0;
    auto header = c.headers.begin();
    for (const std::string& packet : packets) {
      EXPECT_EQ(packet.compare(0, header->size(), *header), 0) << packet.substr(0, 20);
      // A packet closes after the command that reaches the limit, so it may overshoot. The worst
      // case here is 39999 characters plus a move of 17, which is 40016, or 16 over.
      EXPECT_LE(packet.size() - header->size(), kBoardSyncPacketChars + 16);
      std::list<ui::MultiBoardOpInfo> ops = ParseBoardCommands(packet);
      ASSERT_FALSE(ops.empty());
      EXPECT_EQ(ops.front().type, 9);
      EXPECT_EQ(ops.front().sync_account, "student01");
      // The first parsed record is the sync header, so it is not counted as a stroke.
      pen_ops += ops.size() - 1;
      ++header;
    }
    // The sum over the packets shows that no stroke is lost or sent twice where a board is cut.
    EXPECT_EQ(pen_ops, c.pen_ops);
  }
}

}  // namespace
}  // namespace vel_chatroom
