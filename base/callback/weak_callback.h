// Closures tied to the lifetime of their owner. An owner derives from
// SupportWeakCallback and hands out WeakCallbacks for work that may run after
// it is gone (posted tasks, timers, event handlers); once the owner has been
// destroyed such a callback does nothing and returns a value-initialised
// result. Owners are destroyed on the thread that runs their callbacks: the
// liveness test and the call are not one atomic step.
#ifndef BASE_CALLBACK_WEAK_CALLBACK_H_
#define BASE_CALLBACK_WEAK_CALLBACK_H_

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/callback/closure.h"

namespace vbase {

// Only its lifetime matters: weak references to it tell whether the owner lives.
class WeakFlag {};

template <typename T>
class WeakCallback {
 public:
  WeakCallback() = default;
  WeakCallback(const std::weak_ptr<WeakFlag>& weak_flag, const T& callable)
      : weak_flag_(weak_flag), callable_(callable) {}
  WeakCallback(const std::weak_ptr<WeakFlag>& weak_flag, T&& callable)
      : weak_flag_(weak_flag), callable_(std::move(callable)) {}

  // Lets a callback over a lambda or bind result become one over StdClosure.
  template <typename U, typename = std::enable_if_t<std::is_constructible<T, const U&>::value>>
  WeakCallback(const WeakCallback<U>& other)
      : weak_flag_(other.weak_flag()), callable_(other.callable()) {}

  template <typename... Args>
  auto operator()(Args&&... args) const
      -> decltype(std::declval<const T&>()(std::forward<Args>(args)...)) {
    typedef decltype(std::declval<const T&>()(std::forward<Args>(args)...)) Result;
    if (Expired())
      return Result();
    return callable_(std::forward<Args>(args)...);
  }

  bool Expired() const { return weak_flag_.expired(); }

  const std::weak_ptr<WeakFlag>& weak_flag() const { return weak_flag_; }
  const T& callable() const { return callable_; }

 private:
  std::weak_ptr<WeakFlag> weak_flag_;
  T callable_;
};

typedef WeakCallback<StdClosure> WeakClosure;

class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  // A copy is a different owner: it gets a flag of its own when asked.
  SupportWeakCallback(const SupportWeakCallback&) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  // Creates the flag on first use, so owners that never hand out a weak
  // callback never allocate.
  std::weak_ptr<WeakFlag> GetWeakFlag();

  template <typename T>
  WeakCallback<std::decay_t<T>> ToWeakCallback(T&& callable) {
    std::weak_ptr<WeakFlag> flag = GetWeakFlag();
    return WeakCallback<std::decay_t<T>>(flag, std::forward<T>(callable));
  }

 protected:
  // Releases the flag: every weak callback handed out so far expires.
  void ReleaseWeakFlag() { std::atomic_store(&weak_flag_, std::shared_ptr<WeakFlag>()); }

 private:
  std::shared_ptr<WeakFlag> weak_flag_;
};

// A stand-alone owner kept as a member to cancel a group of callbacks early
// (a restarted timer, for example) and then hand out fresh ones.
class WeakCallbackFlag : public SupportWeakCallback {
 public:
  void Cancel() { ReleaseWeakFlag(); }
};

// Binds a member function to an object deriving from SupportWeakCallback, as
// std::bind would, and ties the result to the object's flag.
template <typename F, typename C, typename... Args>
auto BindWeakMember(F&& member, C* object, Args&&... args) {
  std::weak_ptr<WeakFlag> flag = static_cast<SupportWeakCallback*>(object)->GetWeakFlag();
  auto bound = std::bind(std::forward<F>(member), object, std::forward<Args>(args)...);
  return WeakCallback<decltype(bound)>(flag, std::move(bound));
}

}  // namespace vbase

#endif  // BASE_CALLBACK_WEAK_CALLBACK_H_
