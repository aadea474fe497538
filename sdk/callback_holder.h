// Heap copies of the callers' function objects, handed to the SDK as the
// opaque user data of its C callbacks, and the delivery of results.
//
// Two lifetimes:
//  - one-shot: made for one asynchronous call (only for a non-empty function)
//    and released by the C callback after its single use. Every outstanding
//    one-shot copy is also listed with its library, so that the library's
//    clean-up frees the copies whose result never came; a copy is freed
//    exactly once, whichever comes first.
//  - kept: made by a registration and held in the module's slot until the
//    same registration is made again.
#ifndef SDK_CALLBACK_HOLDER_H_
#define SDK_CALLBACK_HOLDER_H_

#include <memory>
#include <set>
#include <utility>

#include "base/callback/closure.h"
#include "base/synchronization/lock.h"

namespace vel {

class CallbackHolder {
 public:
  virtual ~CallbackHolder() = default;
};

template <typename Function>
class FunctionHolder : public CallbackHolder {
 public:
  explicit FunctionHolder(const Function& function) : function(function) {}
  const Function function;
};

// The heap copies a library's C callbacks may still receive.
class PendingCallbacks {
 public:
  // Takes ownership; returns the user data for the SDK.
  const void* AddOneShot(CallbackHolder* holder);
  // A copy that the C callback may use several times; freed only by FreeAll.
  const void* AddLasting(CallbackHolder* holder);
  // Removes a one-shot copy and hands it to the caller; null when it is not
  // (or no longer) outstanding.
  std::unique_ptr<CallbackHolder> TakeOneShot(const void* user_data);
  // Frees every outstanding copy: the library has been unloaded and can no
  // longer call back.
  void FreeAll();

 private:
  vbase::Lock lock_;
  std::set<const CallbackHolder*> one_shot_;
  std::set<const CallbackHolder*> lasting_;
};

// Copies of vel.dll's calls; those of the chat-room library are its own.
PendingCallbacks& VelPendingCallbacks();

// Null for an empty function: the SDK then gets no user data.
template <typename Function>
const void* MakeOneShotCopy(PendingCallbacks& pending, const Function& function) {
  if (!function)
    return nullptr;
  return pending.AddOneShot(new FunctionHolder<Function>(function));
}

template <typename Function>
const void* MakeLastingCopy(PendingCallbacks& pending, const Function& function) {
  if (!function)
    return nullptr;
  return pending.AddLasting(new FunctionHolder<Function>(function));
}

// Claims a one-shot copy in a C callback; null when there is nothing to call.
template <typename Function>
std::unique_ptr<FunctionHolder<Function>> TakeOneShotCopy(PendingCallbacks& pending,
                                                          const void* user_data) {
  std::unique_ptr<CallbackHolder> holder = pending.TakeOneShot(user_data);
  return std::unique_ptr<FunctionHolder<Function>>(
      static_cast<FunctionHolder<Function>*>(holder.release()));
}

// The function behind a kept or lasting copy; null when there is none or it
// is empty.
template <typename Function>
const Function* PeekCopy(const void* user_data) {
  if (!user_data)
    return nullptr;
  const CallbackHolder* holder = static_cast<const CallbackHolder*>(user_data);
  const Function& function = static_cast<const FunctionHolder<Function>*>(holder)->function;
  return function ? &function : nullptr;
}

// One registration's slot. The old copy is released when a new one is made;
// the last copy lives to the end of the process.
template <typename Function>
class KeptCallbackSlot {
 public:
  const void* Replace(const Function& function) {
    delete holder_;
    holder_ = new FunctionHolder<Function>(function);
    return user_data();
  }
  const void* user_data() const { return static_cast<const CallbackHolder*>(holder_); }

 private:
  FunctionHolder<Function>* holder_ = nullptr;
};

// Posts |task| to the UI thread (thread 0). When thread 0 is gone (during
// shutdown) the task is dropped.
void PostToUiThread(const vbase::StdClosure& task);

// Posts a call of |function| with copies of |args| to the UI thread.
template <typename Function, typename... Args>
void PostCall(const Function& function, Args... args) {
  PostToUiThread([function, args...]() { function(args...); });
}

}  // namespace vel

#endif  // SDK_CALLBACK_HOLDER_H_
