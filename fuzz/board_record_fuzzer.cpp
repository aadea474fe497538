// The reader of recorded whiteboard files (records of a length, a time and
// board command text) and of the board command text itself. The first byte
// picks whole files or one record body; what was read must keep to the
// format: only replayable types, times taken from the records, and a reader
// that ends inside the input.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "gui/video/board_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::list<ui::MultiBoardOpInfo> ops;
  if (data[0] & 1) {
    vel_comp::BoardRecordResult result = vel_comp::ParseBoardRecords(input, ops);
    if (result.end != vel_comp::BoardRecordEnd::kComplete && result.bad_offset >= input.size())
      __builtin_trap();
    // Times are signed: only a file without operations is sure to keep -1.
    if (ops.empty() && (result.first_time != -1 || result.max_time != -1)) __builtin_trap();
  } else {
    vel_comp::ParseBoardRecordBody(input, 7, ops);
    for (const auto& op : ops)
      if (op.time != 7) __builtin_trap();
    if (vel_comp::SplitByComma(input).empty()) __builtin_trap();
  }
  // At most one operation per command, and every command ends with ";".
  if (ops.size() > input.size()) __builtin_trap();
  for (const auto& op : ops) {
    switch (op.type) {
      case 1: case 2: case 3: case 4: case 6: case 7: break;
      default: __builtin_trap();
    }
  }
  return 0;
}
