// A thread-safe handle to a message loop that outlives the loop: posts
// through it return false once the loop is gone. The loop owns the first
// reference; the thread registry and other threads hold copies.
#ifndef BASE_FRAMEWORK_MESSAGE_LOOP_PROXY_H_
#define BASE_FRAMEWORK_MESSAGE_LOOP_PROXY_H_

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/callback/closure.h"
#include "base/callback/weak_callback.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace vbase {

class MessageLoop;

class MessageLoopProxy : public SupportWeakCallback {
 public:
  // A copy of the calling thread's proxy; empty when it runs no loop.
  static std::shared_ptr<MessageLoopProxy> Current();

  ~MessageLoopProxy() override;

  // True when the task was handed to the loop; false when the loop is gone
  // (the closure is then not kept). A zero delay posts an immediate task.
  virtual bool PostTask(const StdClosure& task);
  virtual bool PostDelayedTask(const StdClosure& task, TimeDelta delay);
  virtual bool PostNonNestableTask(const StdClosure& task);
  virtual bool PostNonNestableDelayedTask(const StdClosure& task, TimeDelta delay);
  virtual bool BelongsToCurrentThread();

  // Runs |task| on this proxy's loop, then |reply| with its result on the
  // calling thread's loop (which must exist). False when the task could not
  // be posted. The reply is dropped when the calling thread's loop is gone
  // by the time the result is ready.
  template <typename Task, typename Reply>
  bool PostTaskAndReply(Task&& task, Reply&& reply);

 protected:
  virtual void WillDestroyCurrentMessageLoop();
  // The deleter of every shared reference: deletes the proxy on its loop's
  // thread while that loop exists, at once otherwise.
  virtual void DestroyOnLoopThread();

 private:
  friend class MessageLoop;
  template <typename R>
  class PostTaskAndReplyRelay;

  // Called by the loop's constructor.
  static std::shared_ptr<MessageLoopProxy> Create(MessageLoop* target);

  explicit MessageLoopProxy(MessageLoop* target);
  bool PostTaskHelper(const StdClosure& task, TimeDelta delay, bool nestable);

  Lock lock_;
  MessageLoop* target_;  // null once the loop has announced its end
};

// Carries a task, its reply and the result between the two threads. The
// closures share ownership of the relay, so it is freed even when a loop
// discards one of them unrun; the reply's state is released on the origin
// thread once the reply has run.
template <typename R>
class MessageLoopProxy::PostTaskAndReplyRelay
    : public std::enable_shared_from_this<PostTaskAndReplyRelay<R>> {
 public:
  PostTaskAndReplyRelay(std::shared_ptr<MessageLoopProxy> origin,
                        std::function<R()> task,
                        std::function<void(const R&)> reply)
      : origin_proxy_(std::move(origin)), task_(std::move(task)), reply_(std::move(reply)) {}

  // On the target thread.
  void RunTaskAndPostReply() {
    auto self = this->shared_from_this();
    R result = task_();
    if (origin_proxy_)
      origin_proxy_->PostTask([self, result]() { self->RunReply(result); });
  }

 private:
  // On the origin thread.
  void RunReply(const R& result) {
    task_ = nullptr;
    std::function<void(const R&)> reply;
    reply.swap(reply_);
    if (reply)
      reply(result);
  }

  std::shared_ptr<MessageLoopProxy> origin_proxy_;
  std::function<R()> task_;
  std::function<void(const R&)> reply_;
};

template <typename Task, typename Reply>
bool MessageLoopProxy::PostTaskAndReply(Task&& task, Reply&& reply) {
  typedef std::decay_t<decltype(task())> R;
  auto relay = std::make_shared<PostTaskAndReplyRelay<R>>(
      Current(), std::function<R()>(std::forward<Task>(task)),
      std::function<void(const R&)>(std::forward<Reply>(reply)));
  return PostTask([relay]() { relay->RunTaskAndPostReply(); });
}

}  // namespace vbase

#endif  // BASE_FRAMEWORK_MESSAGE_LOOP_PROXY_H_
