// Recorded whiteboard files and the board command text inside them. A file
// is a sequence of records: a 4-byte little-endian length that counts the
// 8 header bytes, a 4-byte little-endian signed time in milliseconds since
// the session began, and a body of board commands ("type" or
// "type:arg,arg,...", each ended by ";"). Portable: no Windows headers, so
// the fuzzers build it natively.
#ifndef GUI_VIDEO_BOARD_RECORD_H_
#define GUI_VIDEO_BOARD_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "gui/video/multi_board_op.h"

namespace vel_comp {

// Cuts |text| at every ","; the piece after the last "," counts even when
// empty, so an empty text gives one empty piece.
std::vector<std::string> SplitByComma(const std::string& text);

// Numbers of board command arguments, read from their leading characters
// the way atoi and atof read them (0 when there is none), kept inside the
// result's range.
int32_t ReadBoardInt(const std::string& text);
float ReadBoardFloat(const std::string& text);

// How reading a recorded file ended.
enum class BoardRecordEnd {
  kComplete,   // every byte belonged to a whole record
  kTruncated,  // the last record runs past the end of the file, or a tail
               // too short for a record header is left
  kBadLength,  // a record claims fewer bytes than its own header
};

struct BoardRecordResult {
  BoardRecordEnd end = BoardRecordEnd::kComplete;
  size_t bad_offset = 0;  // where the record that ended the file begins
  int64_t first_time = -1;  // of the first operation; -1 without any
  int64_t last_time = 0;    // of the last operation
  int64_t max_time = -1;    // the largest time of any operation; -1 without any
};

// Appends the pen, undo and clear operations of the records in |bytes| to
// |ops|, each stamped with its record's time. Reading stops at the first
// record that is cut short or whose length is below the header's size; the
// operations before it stay. Board-sync packets (type 9) end their record's
// commands; other types are dropped.
BoardRecordResult ParseBoardRecords(const std::string& bytes,
                                    std::list<ui::MultiBoardOpInfo>& ops);

// The operations of one record body with time |time|; false when a sync
// packet ended the body early.
bool ParseBoardRecordBody(const std::string& body, int64_t time,
                          std::list<ui::MultiBoardOpInfo>& ops);

// One record as the recorder writes it (tests and tools).
std::string MakeBoardRecord(int32_t time, const std::string& body);

}  // namespace vel_comp

#endif  // GUI_VIDEO_BOARD_RECORD_H_
