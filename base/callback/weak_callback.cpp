#include "base/callback/weak_callback.h"

namespace vbase {

std::weak_ptr<WeakFlag> SupportWeakCallback::GetWeakFlag() {
  // make_shared keeps the flag and its reference counts in one allocation.
  if (!weak_flag_)
    weak_flag_ = std::make_shared<WeakFlag>();
  return weak_flag_;
}

}  // namespace vbase
