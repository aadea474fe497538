// One operation of the multi-party whiteboard and the operation types. The
// same numbers travel in the classroom's board commands, in recorded board
// files and in the one-to-one board. Positions are fractions of the board
// (0 the left or top edge, 1 the right or bottom edge), never pixels.
#ifndef GUI_VIDEO_MULTI_BOARD_OP_H_
#define GUI_VIDEO_MULTI_BOARD_OP_H_

#include <cstdint>
#include <string>

namespace ui {

enum MultiBoardOpType {
  kBoardOpPenDown = 1,
  kBoardOpPenMove = 2,
  kBoardOpPenUp = 3,
  kBoardOpUndo = 4,
  kBoardOpClear = 6,
  kBoardOpCleared = 7,     // answer to a clear
  kBoardOpQuery = 8,       // a newcomer asks for the board
  kBoardOpSyncHeader = 9,  // the operations of |sync_account| follow
  kBoardOpSyncStart = 10,
  kBoardOpSyncStartAck = 11,
  kBoardOpPointerAt = 12,
  kBoardOpPointerGone = 13,
  kBoardOpDocPage = 14,
};

struct MultiBoardOpInfo {
  int64_t time = 0;             // milliseconds; set only when read from a recording
  int32_t type = -1;            // MultiBoardOpType; -1 unset
  float x = 0;
  float y = 0;
  uint32_t color = 0xFF000000;  // 0x00RRGGBB; the top byte is ignored when drawing
  bool sync_last = false;       // type 9: the last sync packet of a member
  std::string sync_account;     // type 9: whose operations follow
  std::string doc_id;           // type 14
  int32_t doc_page = 0;         // type 14
  int32_t doc_page_count = 0;   // type 14
  bool doc_flag = false;        // type 14: the fourth argument was above 0
};

}  // namespace ui

#endif  // GUI_VIDEO_MULTI_BOARD_OP_H_
