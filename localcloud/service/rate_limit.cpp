/*
 * Keeps a token count per key that is refilled lazily: no timer runs, and Refilled brings a bucket
 * up to date from the time passed before Take, HasRoom or Charge looks at it.
 */
#include "localcloud/service/rate_limit.h"

#include <algorithm>

namespace localcloud {
namespace {
// Beyond this many keys, the full buckets (keys idle long enough) are dropped.
constexpr size_t kMaxKeys = 10000;
}  // namespace

RateLimit::Bucket& RateLimit::Refilled(const std::string& key, int64_t now_ms) {
  // Dropping a full bucket loses nothing, since a new key starts at burst_ anyway. Partly spent
  // ones stay, so the map can still grow past kMaxKeys.
  if (buckets_.size() >= kMaxKeys && !buckets_.count(key)) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double tokens = it->second.tokens + (now_ms - it->second.at_ms) / 1000.0 * per_second_;
      it = tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now_ms});
  Bucket& b = it->second;
  // A clock that steps back adds nothing. At 2 a second, 3 tokens become 6 after 1500 ms, if
  // burst_ allows it.
  if (!added && now_ms > b.at_ms) {
    b.tokens = std::min(burst_, b.tokens + (now_ms - b.at_ms) / 1000.0 * per_second_);
    b.at_ms = now_ms;
  }
  return b;
}

bool RateLimit::Take(const std::string& key, int64_t now_ms, double cost) {
  Bucket& b = Refilled(key, now_ms);
  if (b.tokens < cost) return false;
  b.tokens -= cost;
  return true;
}

bool RateLimit::HasRoom(const std::string& key, int64_t now_ms) { return Refilled(key, now_ms).tokens >= 1; }

bool RateLimit::IsFull(const std::string& key, int64_t now_ms) {
  // An unknown key counts as full without a bucket being made for it.
  auto it = buckets_.find(key);
  return it == buckets_.end() || Refilled(key, now_ms).tokens >= burst_;
}

void RateLimit::Charge(const std::string& key, int64_t now_ms, double cost) {
  Bucket& b = Refilled(key, now_ms);
  b.tokens = std::max(0.0, b.tokens - cost);
}

}  // namespace localcloud
