// Convenience header: the base library's threads, tasks, weak callbacks and
// time.
#ifndef BASE_BASE_H_
#define BASE_BASE_H_

#include "base/callback/closure.h"
#include "base/callback/weak_callback.h"
#include "base/framework/exit_callback_stack.h"
#include "base/framework/framework_thread.h"
#include "base/framework/message_loop.h"
#include "base/framework/message_loop_proxy.h"
#include "base/framework/thread.h"
#include "base/framework/thread_manager.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

#endif  // BASE_BASE_H_
