/*
 * Writes timed pieces of data to one file per account. The constructor picks the file name and
 * opens the file for appending, so a later object with the same folder and account adds to what is
 * there. Append writes nothing once the stream has failed.
 */
#include "localcloud/service/rts_record.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

namespace localcloud {

namespace {
void PutLittleEndian32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
}  // namespace

std::string RtsRecord::FileNameOf(const std::string& account) {
  bool plain = !account.empty() && account.size() <= 128 && account[0] != '.';
  for (unsigned char c : account) {
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != '@') plain = false;
  }
  if (plain) return account;
  static const char* kHex = "0123456789abcdef";
  // "a b" becomes "x612062" and an empty account "x"; with 100 bytes at most, the name stays
  // within 201 characters.
  std::string hex = "x";
  for (unsigned char c : account.substr(0, 100)) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

RtsRecord::RtsRecord(const std::string& folder, const std::string& account) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  path_ = folder + "/" + FileNameOf(account);
  out_.open(path_, std::ios::binary | std::ios::app);
}

void RtsRecord::Append(int64_t time_ms, const std::string& data) {
  // The stored length counts the header too: 5 bytes of data are written with length 13.
  if (!out_ || data.size() > std::numeric_limits<uint32_t>::max() - 8) return;
  std::string header;
  PutLittleEndian32(&header, static_cast<uint32_t>(data.size() + 8));
  // A negative time becomes 0, and one past 2147483647 ms (almost 25 days) stays there, so a
  // signed reader sees no negative time.
  const int64_t clamped = std::max<int64_t>(0, std::min<int64_t>(time_ms, std::numeric_limits<int32_t>::max()));
  PutLittleEndian32(&header, static_cast<uint32_t>(clamped));
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
  out_.write(data.data(), static_cast<std::streamsize>(data.size()));
  out_.flush();  // a record is whole on disk as soon as it is written
}

}  // namespace localcloud
