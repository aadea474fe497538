/*
 * Tracks the heap copies lent to the SDK as user data, so that under one lock either the callback
 * or the clean-up claims each one-shot copy.
 */
#include "sdk/callback_holder.h"

#include <vector>

#include "base/framework/thread_manager.h"

namespace vel {

const void* PendingCallbacks::AddOneShot(CallbackHolder* holder) {
  vbase::ScopedLock guard(lock_);
  one_shot_.insert(holder);
  return holder;
}

const void* PendingCallbacks::AddLasting(CallbackHolder* holder) {
  vbase::ScopedLock guard(lock_);
  lasting_.insert(holder);
  return holder;
}

std::unique_ptr<CallbackHolder> PendingCallbacks::TakeOneShot(const void* user_data) {
  if (!user_data)
    return nullptr;
  const CallbackHolder* holder = static_cast<const CallbackHolder*>(user_data);
  vbase::ScopedLock guard(lock_);
  // The pointer serves only as a search key until erase finds it, so one already taken or freed
  // yields null without being dereferenced.
  if (one_shot_.erase(holder) == 0)
    return nullptr;
  return std::unique_ptr<CallbackHolder>(const_cast<CallbackHolder*>(holder));
}

void PendingCallbacks::FreeAll() {
  std::vector<const CallbackHolder*> doomed;
  {
    vbase::ScopedLock guard(lock_);
    doomed.assign(one_shot_.begin(), one_shot_.end());
    doomed.insert(doomed.end(), lasting_.begin(), lasting_.end());
    one_shot_.clear();
    lasting_.clear();
  }
  // Deleting after the lock is released keeps destructors of captured objects from running under
  // it.
  for (const CallbackHolder* holder : doomed)
    delete holder;
}

PendingCallbacks& VelPendingCallbacks() {
  // Initialisation of a local static is thread-safe, so concurrent first calls share one object.
  static PendingCallbacks* pending = new PendingCallbacks;  // outlives late callbacks at exit
  return *pending;
}

void PostToUiThread(const vbase::StdClosure& task) {
  vbase::ThreadManager::PostTask(0, task);
}

}  // namespace vel
