// Observer lists that tolerate observers being added or removed while a
// notification walks them: removal during a walk leaves a null hole that is
// compacted once the outermost walk has finished.
#ifndef BASE_FRAMEWORK_OBSERVER_LIST_H_
#define BASE_FRAMEWORK_OBSERVER_LIST_H_

#include <stddef.h>

#include <algorithm>
#include <vector>

namespace vbase {

class LazyEraser {
 public:
  virtual ~LazyEraser() = default;
  // Removes the holes left by observers removed during a notification.
  virtual void Compact() = 0;
};

template <typename Observer>
class ObserverList : public LazyEraser {
 public:
  void AddObserver(Observer* observer) {
    if (observer && !HasObserver(observer))
      observers_.push_back(observer);
  }

  void RemoveObserver(Observer* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
      return;
    if (notify_depth_ > 0)
      *it = nullptr;
    else
      observers_.erase(it);
  }

  bool HasObserver(Observer* observer) const {
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
  }

  size_t size() const { return observers_.size(); }

  // Calls |notify| with each observer. The length is re-read every step so
  // observers added during the walk are notified too.
  template <typename Function>
  void Notify(Function notify) {
    if (observers_.empty())
      return;  // the common case: once per task, nothing to notify
    ++notify_depth_;
    for (size_t i = 0; i < observers_.size(); ++i) {
      if (observers_[i])
        notify(observers_[i]);
    }
    if (--notify_depth_ < 1)
      Compact();
  }

  void Compact() override {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
  }

 private:
  int notify_depth_ = 0;
  std::vector<Observer*> observers_;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_OBSERVER_LIST_H_
