// Clean-up closures run when the entry point ends, last registered first.
// The entry point creates one stack on its own frame before anything else;
// its destruction runs the closures and makes the previous stack current.
#ifndef BASE_FRAMEWORK_EXIT_CALLBACK_STACK_H_
#define BASE_FRAMEWORK_EXIT_CALLBACK_STACK_H_

#include <stack>

#include "base/callback/closure.h"
#include "base/synchronization/lock.h"

namespace vbase {

class ExitCallbackStack {
 public:
  ExitCallbackStack();
  ~ExitCallbackStack();
  ExitCallbackStack(const ExitCallbackStack&) = delete;
  ExitCallbackStack& operator=(const ExitCallbackStack&) = delete;

  // Adds |callback| to the current stack; dropped unrun when there is none.
  static void RegisterCallback(const StdClosure& callback);
  // Runs and removes the current stack's closures, last registered first.
  static void RunAll();

 private:
  Lock lock_;
  std::stack<StdClosure> stack_;
  ExitCallbackStack* next_;  // the stack that was current before this one
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_EXIT_CALLBACK_STACK_H_
