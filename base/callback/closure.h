// A task: a closure without arguments or result, posted between threads.
#ifndef BASE_CALLBACK_CLOSURE_H_
#define BASE_CALLBACK_CLOSURE_H_

#include <functional>

namespace vbase {

typedef std::function<void()> StdClosure;

}  // namespace vbase

#endif  // BASE_CALLBACK_CLOSURE_H_
