// The classroom board's text commands, as they travel over the board
// conference's data channel. A message is a run of commands, each ended by
// ";": the type alone ("6;") or the type, ":" and arguments separated by ","
// ("2:0.250,0.500,13697564;"). Coordinates are fractions of the board with
// three decimals; colours are signed decimal 32-bit values. Portable: no
// Windows headers, so the fuzzers build it natively.
#ifndef GUI_CHATROOM_BOARD_COMMAND_H_
#define GUI_CHATROOM_BOARD_COMMAND_H_

#include <cstddef>
#include <list>
#include <string>

#include "gui/video/multi_board_op.h"

namespace vel_chatroom {

// A sync packet closes as soon as its command text reaches this many
// characters, so one message never carries a whole busy board.
const size_t kBoardSyncPacketChars = 40000;

// The command of one own-layer operation: pen (1, 2, 3) and pointer (12)
// with position and colour, undo (4), clear (6) and pointer gone (13) bare;
// any other type gives an empty text.
std::string FormatBoardOp(const ui::MultiBoardOpInfo& op);

// A command without arguments ("7;", "8;", "10;", "11;").
std::string FormatBareBoardCommand(int type);

// The document-page command (14): id, page, page count and flag.
std::string FormatDocPageCommand(const std::string& doc_id, int page, int page_count, bool flag);

// A sync packet: the header naming |account| with its last flag, followed
// by |commands|.
std::string FormatSyncPacket(const std::string& account, bool last, const std::string& commands);

// Every command of received |data| in order, whatever its type; text after
// the last ";" is dropped and missing arguments keep the record's defaults.
std::list<ui::MultiBoardOpInfo> ParseBoardCommands(std::string data);

// Appends the sync packets of |account|'s pen operations (1, 2, 3; others
// are left out) to |packets|: packets of about kBoardSyncPacketChars
// characters with last flag 0, then one with last flag 1, even when empty.
// Returns the number appended.
int BuildSyncPackets(const std::string& account, const std::list<ui::MultiBoardOpInfo>& ops,
                     std::list<std::string>& packets);

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_BOARD_COMMAND_H_
