// The classroom board's command text as a receiver reads it from the board
// channel, and the sync packets a teacher builds from what was read. What
// was read must keep to the format: at most one operation per ";", pen
// operations written again read back as the same type, and every sync
// packet names its account and carries no more than one packet's text.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "gui/chatroom/board_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::list<ui::MultiBoardOpInfo> ops = vel_chatroom::ParseBoardCommands(input);

  size_t terminators = 0;
  for (char c : input)
    if (c == ';') ++terminators;
  if (ops.size() > terminators) __builtin_trap();

  size_t pen_ops = 0;
  for (const ui::MultiBoardOpInfo& op : ops) {
    const std::string text = vel_chatroom::FormatBoardOp(op);
    if (text.empty()) continue;
    const std::list<ui::MultiBoardOpInfo> again = vel_chatroom::ParseBoardCommands(text);
    // An absurd coordinate may be cut when written; anything else reads back.
    if (again.size() > 1) __builtin_trap();
    if (again.size() == 1 && again.front().type != op.type) __builtin_trap();
    if (op.type >= 1 && op.type <= 3) ++pen_ops;
  }

  // Sync packets of what was read; the ops are repeated so that packets
  // close even for short inputs.
  std::list<ui::MultiBoardOpInfo> board;
  for (int i = 0; i < 40 && !ops.empty(); ++i) board.insert(board.end(), ops.begin(), ops.end());
  std::list<std::string> packets;
  const int count = vel_chatroom::BuildSyncPackets("student01", board, packets);
  if (count < 1 || static_cast<size_t>(count) != packets.size()) __builtin_trap();
  size_t synced = 0;
  int index = 0;
  for (const std::string& packet : packets) {
    ++index;
    const std::list<ui::MultiBoardOpInfo> read = vel_chatroom::ParseBoardCommands(packet);
    if (read.empty() || read.front().type != 9 || read.front().sync_account != "student01")
      __builtin_trap();
    if (read.front().sync_last != (index == count)) __builtin_trap();
    if (packet.size() > vel_chatroom::kBoardSyncPacketChars + 200) __builtin_trap();
    synced += read.size() - 1;
  }
  if (synced > pen_ops * 40) __builtin_trap();
  return 0;
}
