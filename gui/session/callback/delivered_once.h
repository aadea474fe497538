// Remembers which messages and recalls this client has already handled.
// The service delivers at least once: a batch whose acknowledgement was
// lost on a dropped link comes again after the next sign-in, and what was
// handled then must not ring, count or show a second time. Keeps the most
// recent keys only, far more than the batches that can come again. UI
// thread only.
#ifndef GUI_SESSION_CALLBACK_DELIVERED_ONCE_H_
#define GUI_SESSION_CALLBACK_DELIVERED_ONCE_H_

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

class DeliveredOnce {
 public:
  explicit DeliveredOnce(size_t capacity) : capacity_(capacity) {}

  // True the first time |key| is seen (it is remembered from now on);
  // false for a key seen before. An empty key is always new.
  bool First(const std::string& key);

 private:
  size_t capacity_;
  std::deque<std::string> order_;
  std::unordered_set<std::string> keys_;
};

#endif  // GUI_SESSION_CALLBACK_DELIVERED_ONCE_H_
