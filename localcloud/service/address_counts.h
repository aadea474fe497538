// Connections counted by the peer's address, against a bound on all of them
// and a smaller one on each address: one machine (or a few) cannot take all
// the room meant for everybody. Not thread-safe; its owner serialises.
#pragma once

#include <map>
#include <string>

namespace localcloud {

class AddressCounts {
 public:
  // Counts one more for |address| when both bounds allow it.
  bool Take(const std::string& address, int max_total, int max_per_address) {
    if (total_ >= max_total) return false;
    int& count = by_address_[address];
    if (count >= max_per_address) return false;
    ++count;
    ++total_;
    return true;
  }
  void Release(const std::string& address) {
    const auto it = by_address_.find(address);
    if (it == by_address_.end()) return;
    --total_;
    if (--it->second <= 0) by_address_.erase(it);
  }
  int total() const { return total_; }
  int of(const std::string& address) const {
    const auto it = by_address_.find(address);
    return it == by_address_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, int> by_address_;
  int total_ = 0;
};

}  // namespace localcloud
