// The whiteboard data record of one member of a real-time session: every
// piece of data the member sends while recording is on, appended as one
// record of a 4-byte little-endian length (including the 8 header bytes), a
// 4-byte little-endian signed time in milliseconds since the session began,
// and the data itself. One file per member, named after the member's
// account, so that the replay window shows the file name as the member.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace localcloud {

class RtsRecord {
 public:
  // Opens (creating folders) <folder>/<file name of the account>.
  RtsRecord(const std::string& folder, const std::string& account);
  bool ok() const { return static_cast<bool>(out_); }
  const std::string& path() const { return path_; }
  void Append(int64_t time_ms, const std::string& data);

  // The account as a file name: kept as it is when made of letters, digits
  // and "_-.@" (and not starting with "."), otherwise hex-encoded.
  static std::string FileNameOf(const std::string& account);

 private:
  std::string path_;
  std::ofstream out_;
};

}  // namespace localcloud
