/*
 * A set tells whether a key was seen, and a queue of the same keys picks the oldest to forget.
 */
#include "gui/session/callback/delivered_once.h"

bool DeliveredOnce::First(const std::string& key) {
  if (key.empty()) return true;
  if (!keys_.insert(key).second) return false;
  order_.push_back(key);
  if (order_.size() > capacity_) {
    keys_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}
