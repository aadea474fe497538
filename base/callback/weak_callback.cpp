#include "base/callback/weak_callback.h"

namespace vbase {

std::weak_ptr<WeakFlag> SupportWeakCallback::GetWeakFlag() {
  // Several threads may ask for the first flag at once (workers posting back
  // to one owner): exactly one flag may win, or callbacks tied to a lost
  // flag would expire at once and silently do nothing.
  std::shared_ptr<WeakFlag> flag = std::atomic_load(&weak_flag_);
  if (flag)
    return flag;
  // make_shared keeps the flag and its reference counts in one allocation.
  std::shared_ptr<WeakFlag> created = std::make_shared<WeakFlag>();
  if (std::atomic_compare_exchange_strong(&weak_flag_, &flag, created))
    return created;
  return flag;  // another thread won; |flag| now holds its flag
}

}  // namespace vbase
