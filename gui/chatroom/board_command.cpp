/*
 * Translates board operations to and from the text commands of the data channel. Outgoing
 * operations pass through FormatBoardOp one at a time, or through BuildSyncPackets when a whole
 * set of pen strokes is sent; ParseBoardCommands turns received text back into records.
 * HasPosition is shared by both directions, so the types written with coordinates are the ones
 * read with them.
 */
#include "gui/chatroom/board_command.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gui/video/board_record.h"

namespace vel_chatroom {

namespace {

bool HasPosition(int type) {
  return type == ui::kBoardOpPenDown || type == ui::kBoardOpPenMove ||
         type == ui::kBoardOpPenUp || type == ui::kBoardOpPointerAt;
}

// The colour is written as a signed number: 0xFFFF0000 goes out as -65536, and the cast to
// uint32_t in ParseBoardCommands restores it. Type 2 at (0.25, 0.5) in that colour gives
// "2:0.250,0.500,-65536;".
void AppendPositionCommand(const ui::MultiBoardOpInfo& op, std::string& out) {
  char text[96];
  int length = std::snprintf(text, sizeof(text), "%d:%.3f,%.3f,%d;", op.type,
                             static_cast<double>(op.x), static_cast<double>(op.y),
                             static_cast<int32_t>(op.color));
  // Only an absurd coordinate (1e38) runs past the buffer; it is cut, and
  // the receiver drops the command for want of its ";".
  if (length > 0)
    out.append(text, static_cast<size_t>(length) < sizeof(text) ? length : sizeof(text) - 1);
}

}  // namespace

std::string FormatBoardOp(const ui::MultiBoardOpInfo& op) {
  std::string text;
  if (HasPosition(op.type)) {
    AppendPositionCommand(op, text);
  } else if (op.type == ui::kBoardOpUndo || op.type == ui::kBoardOpClear ||
             op.type == ui::kBoardOpPointerGone) {
    text = FormatBareBoardCommand(op.type);
  }
  return text;
}

std::string FormatBareBoardCommand(int type) { return std::to_string(type) + ";"; }

// The id is written without escaping, so it must not contain "," or ";", which would shift the
// fields or end the command early.
std::string FormatDocPageCommand(const std::string& doc_id, int page, int page_count, bool flag) {
  return std::to_string(ui::kBoardOpDocPage) + ":" + doc_id + "," + std::to_string(page) + "," +
         std::to_string(page_count) + "," + (flag ? "1" : "0") + ";";
}

std::string FormatSyncPacket(const std::string& account, bool last, const std::string& commands) {
  return std::to_string(ui::kBoardOpSyncHeader) + ":" + account + (last ? ",1;" : ",0;") +
         commands;
}

// Each ";" yields one record, even when the command before it is empty or short of arguments. For
// "4;2:0.250,0.500,7;6" the result is two records, and the trailing "6" is dropped. Arguments
// beyond the expected number are ignored.
std::list<ui::MultiBoardOpInfo> ParseBoardCommands(std::string data) {
  std::list<ui::MultiBoardOpInfo> ops;
  size_t start = 0;
  for (;;) {
    const size_t end = data.find(';', start);
    if (end == std::string::npos)
      return ops;  // text after the last ";" is no command
    const std::string command = data.substr(start, end - start);
    start = end + 1;

    ui::MultiBoardOpInfo op;
    std::string arguments;
    const size_t colon = command.find(':');
    if (colon != std::string::npos && colon > 0) {
      op.type = vel_comp::ReadBoardInt(command.substr(0, colon));
      arguments = command.substr(colon + 1);
    } else {
      // A ":" in the first place counts as absent: the whole command is
      // read as the type (and so gives 0).
      op.type = vel_comp::ReadBoardInt(command);
      arguments = command;
    }

    const std::vector<std::string> parts = vel_comp::SplitByComma(arguments);
    if (HasPosition(op.type)) {
      if (parts.size() >= 3) {
        op.x = vel_comp::ReadBoardFloat(parts[0]);
        op.y = vel_comp::ReadBoardFloat(parts[1]);
        op.color = static_cast<uint32_t>(vel_comp::ReadBoardInt(parts[2]));
      }
    } else if (op.type == ui::kBoardOpSyncHeader) {
      if (parts.size() >= 2) {
        op.sync_account = parts[0];
        op.sync_last = vel_comp::ReadBoardInt(parts[1]) > 0;
      }
    } else if (op.type == ui::kBoardOpDocPage) {
      if (parts.size() >= 4) {
        op.doc_id = parts[0];
        op.doc_page = vel_comp::ReadBoardInt(parts[1]);
        op.doc_page_count = vel_comp::ReadBoardInt(parts[2]);
        op.doc_flag = vel_comp::ReadBoardInt(parts[3]) > 0;
      }
    }
    ops.push_back(op);
  }
}

// The length is tested after a command is added, so a command is never split and a packet may run
// over the limit by part of its last one. With 2000 pen operations of 21 characters, the first
// packet closes at 1905 commands (40005 characters), the last carries the other 95, and 2 is
// returned.
int BuildSyncPackets(const std::string& account, const std::list<ui::MultiBoardOpInfo>& ops,
                     std::list<std::string>& packets) {
  int count = 0;
  std::string text;
  for (const ui::MultiBoardOpInfo& op : ops) {
    if (op.type != ui::kBoardOpPenDown && op.type != ui::kBoardOpPenMove &&
        op.type != ui::kBoardOpPenUp)
      continue;
    AppendPositionCommand(op, text);
    if (text.size() >= kBoardSyncPacketChars) {
      packets.push_back(FormatSyncPacket(account, false, text));
      text.clear();
      ++count;
    }
  }
  // Sent even when no text is left, because only this packet carries the last flag 1.
  packets.push_back(FormatSyncPacket(account, true, text));
  return count + 1;
}

}  // namespace vel_chatroom
