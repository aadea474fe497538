#include "app/notify/notify_center.h"

#include <vector>

namespace vel_comp {

NotifyCenter* NotifyCenter::GetInstance() {
  static NotifyCenter instance;
  return &instance;
}

NotifyCenter::~NotifyCenter() = default;

UnregisterCallback NotifyCenter::RegisterNotify(int type, const OnNotifyCallback& callback) {
  CallbackPtr stored = std::make_shared<OnNotifyCallback>(callback);
  const OnNotifyCallback* id = stored.get();
  observers_[type][id] = stored;
  return ToWeakCallback([this, type, id]() { Unregister(type, id); });
}

void NotifyCenter::Unregister(int type, const OnNotifyCallback* id) {
  auto it = observers_.find(type);
  if (it != observers_.end())
    it->second.erase(id);
}

void NotifyCenter::Invoke(int type, const Json::Value& value) {
  auto it = observers_.find(type);
  if (it == observers_.end())
    return;
  // A callback may unregister itself or others while this runs: iterate
  // over a snapshot, holding each callback alive while it is called, and
  // skip the ones removed meanwhile.
  std::vector<std::weak_ptr<OnNotifyCallback>> snapshot;
  for (const auto& entry : it->second)
    snapshot.push_back(entry.second);
  for (const auto& weak : snapshot) {
    CallbackPtr callback = weak.lock();
    if (callback && *callback)
      (*callback)(value);
  }
}

}  // namespace vel_comp
