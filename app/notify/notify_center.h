// Program-wide notices from one publisher to any number of windows that do
// not know each other. A window registers a callback for a notify type and
// keeps the returned unregister closure; the publisher hands a JSON value to
// every callback of that type. Used on the UI thread only.
#ifndef APP_NOTIFY_NOTIFY_CENTER_H_
#define APP_NOTIFY_NOTIFY_CENTER_H_

#include <functional>
#include <map>
#include <memory>

#include <json/json.h>

#include "base/callback/closure.h"
#include "base/callback/weak_callback.h"

namespace vel_comp {

// Notify types.
enum NotifyType {
  kNotifyLink = 0,  // link state of the SDK connection: {"link": boolean}
};

typedef std::function<void(const Json::Value&)> OnNotifyCallback;
typedef vbase::StdClosure UnregisterCallback;

class NotifyCenter : public vbase::SupportWeakCallback {
 public:
  static NotifyCenter* GetInstance();

  NotifyCenter() = default;
  ~NotifyCenter() override;
  NotifyCenter(const NotifyCenter&) = delete;
  NotifyCenter& operator=(const NotifyCenter&) = delete;

  // Stores a copy of |callback|; running the returned closure removes it
  // (again, or after the notify center is gone, it does nothing).
  UnregisterCallback RegisterNotify(int type, const OnNotifyCallback& callback);

  // Calls every callback registered under |type| in registration-id order.
  // Callbacks registered or unregistered by a callback during the call
  // take effect from the next call on; an unregistered one is not called.
  void Invoke(int type, const Json::Value& value);

 private:
  typedef std::shared_ptr<OnNotifyCallback> CallbackPtr;
  // The id of a callback is the address of its stored copy.
  typedef std::map<const OnNotifyCallback*, CallbackPtr> CallbackMap;

  void Unregister(int type, const OnNotifyCallback* id);

  std::map<int, CallbackMap> observers_;
};

}  // namespace vel_comp

#endif  // APP_NOTIFY_NOTIFY_CENTER_H_
