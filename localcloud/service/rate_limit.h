// A token bucket per key (an account, an address): each key may spend
// `per_second` a second on average and up to `burst` at once. Used to keep
// one account from flooding the others and to slow down password guessing.
// Not thread-safe: each user keeps its own on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace localcloud {

class RateLimit {
 public:
  RateLimit(double per_second, double burst) : per_second_(per_second), burst_(burst) {}

  // Spends cost when that much is left; false (and nothing spent) otherwise.
  bool Take(const std::string& key, int64_t now_ms, double cost = 1);
  // Whether at least one unit is left; spends nothing.
  bool HasRoom(const std::string& key, int64_t now_ms);
  // Whether nothing of the burst is spent (the key has not been charged
  // lately); spends nothing.
  bool IsFull(const std::string& key, int64_t now_ms);
  // Spends cost whatever is left (for what is only known afterwards, such as
  // a failed sign-in).
  void Charge(const std::string& key, int64_t now_ms, double cost = 1);
  // Forgets a key (a successful sign-in clears its failures).
  void Reset(const std::string& key) { buckets_.erase(key); }

 private:
  struct Bucket {
    double tokens = 0;
    int64_t at_ms = 0;
  };
  Bucket& Refilled(const std::string& key, int64_t now_ms);

  double per_second_;
  double burst_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace localcloud
