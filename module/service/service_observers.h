// Observer tables of the process-wide services. Each registration keeps the
// service's own copy of the caller's closure, keyed by the copy's address,
// and hands back an unregister closure that is a weak callback of the
// service: run after the service is gone, it does nothing.
#ifndef MODULE_SERVICE_SERVICE_OBSERVERS_H_
#define MODULE_SERVICE_SERVICE_OBSERVERS_H_

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/callback/weak_callback.h"

namespace vel_comp {

typedef std::function<void()> UnregisterCallback;

template <typename Callback>
class ObserverTable {
 public:
  Callback* Add(const Callback& callback) {
    auto copy = std::make_unique<Callback>(callback);
    Callback* key = copy.get();
    table_[key] = std::move(copy);
    return key;
  }
  void Remove(Callback* key) { table_.erase(key); }
  bool empty() const { return table_.empty(); }

  // Calls every observer in key order. An observer may register or
  // unregister others (itself included) while it is called: the walk goes
  // over the keys taken before it began and skips entries removed since.
  template <typename... Args>
  void Notify(const Args&... args) {
    std::vector<Callback*> keys;
    keys.reserve(table_.size());
    for (const auto& entry : table_) keys.push_back(entry.first);
    for (Callback* key : keys) {
      auto it = table_.find(key);
      if (it == table_.end()) continue;
      Callback callback = *it->second;  // survives its own unregistration
      if (callback) callback(args...);
    }
  }

 private:
  std::map<Callback*, std::unique_ptr<Callback>> table_;
};

// Adds |callback| to |table|, a member of |owner|, and returns the closure
// that removes it again while |owner| lives.
template <typename Callback>
UnregisterCallback RegisterObserver(vbase::SupportWeakCallback* owner, ObserverTable<Callback>* table,
                                    const Callback& callback) {
  Callback* key = table->Add(callback);
  return owner->ToWeakCallback([table, key]() { table->Remove(key); });
}

}  // namespace vel_comp

#endif  // MODULE_SERVICE_SERVICE_OBSERVERS_H_
