#include "base/framework/exit_callback_stack.h"

#include <utility>

namespace vbase {

namespace {
ExitCallbackStack* g_top_stack = nullptr;
}  // namespace

ExitCallbackStack::ExitCallbackStack() : next_(g_top_stack) { g_top_stack = this; }

ExitCallbackStack::~ExitCallbackStack() {
  if (g_top_stack != this)
    return;
  RunAll();
  g_top_stack = next_;
}

void ExitCallbackStack::RegisterCallback(const StdClosure& callback) {
  ExitCallbackStack* stack = g_top_stack;
  if (!stack)
    return;
  ScopedLock lock(stack->lock_);
  stack->stack_.push(callback);
}

void ExitCallbackStack::RunAll() {
  ExitCallbackStack* stack = g_top_stack;
  if (!stack)
    return;
  ScopedLock lock(stack->lock_);
  while (!stack->stack_.empty()) {
    // Removed before it runs, so a closure that registers another one while
    // running neither loses it nor runs itself twice.
    StdClosure callback = std::move(stack->stack_.top());
    stack->stack_.pop();
    callback();
  }
}

}  // namespace vbase
