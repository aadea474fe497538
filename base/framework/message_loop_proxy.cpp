/*
 * Forwards closures to a message loop through a pointer that the loop can clear. The public post
 * methods funnel into PostTaskHelper, which tests the pointer and posts under one lock.
 * WillDestroyCurrentMessageLoop clears it under the same lock, and from then on posts return
 * false. When the last shared reference goes, the deleter set in Create calls DestroyOnLoopThread.
 */
#include "base/framework/message_loop_proxy.h"

#include "base/framework/message_loop.h"

namespace vbase {

std::shared_ptr<MessageLoopProxy> MessageLoopProxy::Create(MessageLoop* target) {
  // The deleter does not delete: it sends the proxy to its loop's thread.
  return std::shared_ptr<MessageLoopProxy>(new MessageLoopProxy(target),
                                           [](MessageLoopProxy* proxy) { proxy->DestroyOnLoopThread(); });
}

std::shared_ptr<MessageLoopProxy> MessageLoopProxy::Current() {
  MessageLoop* loop = MessageLoop::current();
  if (!loop)
    return std::shared_ptr<MessageLoopProxy>();
  return loop->message_loop_proxy();
}

MessageLoopProxy::MessageLoopProxy(MessageLoop* target) : target_(target) {}

MessageLoopProxy::~MessageLoopProxy() = default;

bool MessageLoopProxy::PostTask(const StdClosure& task) {
  return PostTaskHelper(task, TimeDelta(), true);
}

bool MessageLoopProxy::PostDelayedTask(const StdClosure& task, TimeDelta delay) {
  return PostTaskHelper(task, delay, true);
}

bool MessageLoopProxy::PostNonNestableTask(const StdClosure& task) {
  return PostTaskHelper(task, TimeDelta(), false);
}

bool MessageLoopProxy::PostNonNestableDelayedTask(const StdClosure& task, TimeDelta delay) {
  return PostTaskHelper(task, delay, false);
}

bool MessageLoopProxy::PostTaskHelper(const StdClosure& task, TimeDelta delay, bool nestable) {
  // Held while the task is handed over: the loop clears |target_| under this
  // lock before it frees anything, so a post either completes or fails.
  ScopedLock lock(lock_);
  if (!target_)
    return false;
  // Only an exact zero is immediate; a negative delay still takes the delayed path.
  bool immediate = delay == TimeDelta();
  if (nestable) {
    if (immediate)
      target_->PostTask(task);
    else
      target_->PostDelayedTask(task, delay);
  } else {
    if (immediate)
      target_->PostNonNestableTask(task);
    else
      target_->PostNonNestableDelayedTask(task, delay);
  }
  return true;
}

bool MessageLoopProxy::BelongsToCurrentThread() {
  ScopedLock lock(lock_);
  // Without the null test, a cleared pointer would equal the null current() of a thread that runs
  // no loop.
  return target_ && target_ == MessageLoop::current();
}

void MessageLoopProxy::WillDestroyCurrentMessageLoop() {
  ScopedLock lock(lock_);
  target_ = nullptr;
}

void MessageLoopProxy::DestroyOnLoopThread() {
  bool posted = false;
  {
    ScopedLock lock(lock_);
    if (target_ && target_ != MessageLoop::current()) {
      target_->PostNonNestableTask(ToWeakCallback([this]() { delete this; }));
      posted = true;
    }
  }
  // Deleting waits until the guard above is gone, since lock_ is a member and must outlive its own
  // release.
  if (!posted)
    delete this;
}

}  // namespace vbase
