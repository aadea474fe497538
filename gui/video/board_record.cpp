/*
 * Turns the bytes of a recorded whiteboard into a list of board operations, and builds single
 * records in the same layout. ParseBoardRecords walks from header to header, checks each length
 * before it touches the body, and hands the body to ParseBoardRecordBody, which cuts it into
 * commands and keeps those that can be replayed. The caller's list is only appended to, so what
 * was read before a damaged record or a sync packet stays. The functions share no state.
 */
#include "gui/video/board_record.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vel_comp {

namespace {

const size_t kHeaderSize = 8;

// The caller makes sure that offset + 3 lies inside |bytes|. Going through unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the higher bytes.
uint32_t ReadLittleEndian32(const std::string& bytes, size_t offset) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

// A decimal integer as C's atoi reads it (leading blanks, a sign, digits,
// 0 for none), kept inside int where atoi's result would be undefined.
int32_t ReadInt(const std::string& text) {
  errno = 0;
  // strtoll stops at its own limits for longer numbers, so the two comparisons catch those as
  // well: "99999999999" gives INT32_MAX.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A decimal fraction as atof reads it, narrowed to float without overflow.
float ReadFloat(const std::string& text) {
  double value = std::strtod(text.c_str(), nullptr);
  // Text such as "nan" comes through here, so callers must expect NaN; an infinity is cut to
  // FLT_MAX below.
  if (std::isnan(value)) return static_cast<float>(value);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace

int32_t ReadBoardInt(const std::string& text) { return ReadInt(text); }

float ReadBoardFloat(const std::string& text) { return ReadFloat(text); }

std::vector<std::string> SplitByComma(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

bool ParseBoardRecordBody(const std::string& body, int64_t time,
                          std::list<ui::MultiBoardOpInfo>& ops) {
  size_t start = 0;
  for (;;) {
    size_t end = body.find(';', start);
    if (end == std::string::npos) return true;  // text after the last ";" is no command
    const std::string command = body.substr(start, end - start);
    start = end + 1;

    int32_t type;
    std::string arguments;
    size_t colon = command.find(':');
    // A colon at the very start separates nothing: ":5" is read whole as a number, gives type 0
    // and is dropped.
    if (colon != std::string::npos && colon > 0) {
      type = ReadInt(command.substr(0, colon));
      arguments = command.substr(colon + 1);
    } else {
      type = ReadInt(command);
      arguments = command;
    }
    if (type == ui::kBoardOpSyncHeader) return false;

    ui::MultiBoardOpInfo op;
    op.time = time;
    op.type = type;
    switch (type) {
      case ui::kBoardOpPenDown:
      case ui::kBoardOpPenMove:
      case ui::kBoardOpPenUp: {
        std::vector<std::string> args = SplitByComma(arguments);
        // With fewer than three arguments the operation is still kept, at 0, 0 and in the default
        // colour.
        if (args.size() >= 3) {
          op.x = ReadFloat(args[0]);
          op.y = ReadFloat(args[1]);
          // A negative number keeps its 32-bit pattern: -16777216 becomes 0xFF000000.
          op.color = static_cast<uint32_t>(ReadInt(args[2]));
        }
        break;
      }
      case ui::kBoardOpUndo:
      case ui::kBoardOpClear:
      case ui::kBoardOpCleared:
        break;
      default:
        continue;  // not replayed
    }
    ops.push_back(op);
  }
}

BoardRecordResult ParseBoardRecords(const std::string& bytes,
                                    std::list<ui::MultiBoardOpInfo>& ops) {
  BoardRecordResult result;
  size_t offset = 0;
  while (offset < bytes.size()) {
    const size_t remaining = bytes.size() - offset;
    if (remaining < kHeaderSize) {
      result.end = BoardRecordEnd::kTruncated;
      result.bad_offset = offset;
      break;
    }
    const uint32_t length = ReadLittleEndian32(bytes, offset);
    const int32_t time = static_cast<int32_t>(ReadLittleEndian32(bytes, offset + 4));
    if (length < kHeaderSize) {
      // Such a record would never move the reader forward.
      result.end = BoardRecordEnd::kBadLength;
      result.bad_offset = offset;
      break;
    }
    // This also bounds the step at the end of the loop: offset never passes the end of |bytes| and
    // lands exactly on it after a last whole record.
    if (length > remaining) {
      result.end = BoardRecordEnd::kTruncated;
      result.bad_offset = offset;
      break;
    }
    // A record counts for the times only when it added operations, so one that holds just a sync
    // packet does not stretch the recording.
    const size_t before = ops.size();
    ParseBoardRecordBody(bytes.substr(offset + kHeaderSize, length - kHeaderSize), time, ops);
    if (ops.size() != before) {
      if (result.first_time < 0) result.first_time = time;
      result.last_time = time;
      if (time > result.max_time) result.max_time = time;
    }
    offset += length;
  }
  return result;
}

// For example, time 1000 and body "4;" give length 10 and the bytes 0A 00 00 00 E8 03 00 00,
// followed by "4;".
std::string MakeBoardRecord(int32_t time, const std::string& body) {
  const uint32_t length = static_cast<uint32_t>(body.size() + kHeaderSize);
  const uint32_t stamp = static_cast<uint32_t>(time);
  std::string record;
  for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<char>(length >> shift));
  for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<char>(stamp >> shift));
  return record + body;
}

}  // namespace vel_comp
