#include "base/framework/message_loop.h"

#include <utility>

#include "base/framework/default_message_pump.h"
#include "base/framework/lazy_tls_slot.h"
#include "base/framework/message_loop_proxy.h"
#include "base/framework/win_io_message_pump.h"
#include "base/framework/win_ui_message_pump.h"

namespace vbase {

namespace {

// The calling thread's loop.
LazyTlsSlot g_current_loop_slot;

// Passes over the queues at destruction: destroying a closure may post new
// tasks, which the next pass collects.
const int kMaxDestructionPasses = 100;

}  // namespace

PendingTask::PendingTask(const StdClosure& task, TimeTicks delayed_run_time, bool nestable)
    : delayed_run_time(delayed_run_time), nestable(nestable), task(task) {}

PendingTask::PendingTask(StdClosure&& task, TimeTicks delayed_run_time, bool nestable)
    : delayed_run_time(delayed_run_time), nestable(nestable), task(std::move(task)) {}

bool PendingTask::operator<(const PendingTask& other) const {
  if (delayed_run_time < other.delayed_run_time)
    return false;
  if (delayed_run_time > other.delayed_run_time)
    return true;
  return sequence_num > other.sequence_num;
}

MessageLoop::MessageLoop() : MessageLoop(kDefaultMessageLoop, std::make_shared<DefaultMessagePump>()) {}

MessageLoop::MessageLoop(int type, std::shared_ptr<MessagePump> pump)
    : type_(type), pump_(std::move(pump)) {
  g_current_loop_slot.Set(this);
  proxy_ = MessageLoopProxy::Create(this);
}

MessageLoop::~MessageLoop() {
  // Discard everything still queued. Destroying a closure can post more
  // tasks; stop once a pass found no delayed task.
  bool did_work = false;
  for (int i = 0; i < kMaxDestructionPasses; ++i) {
    DeletePendingTasks();
    ReloadWorkQueue();
    did_work = DeletePendingTasks();
    if (!did_work)
      break;
  }

  destruction_observers_.Notify(
      [](DestructionObserver* observer) { observer->WillDestroyCurrentMessageLoop(); });

  // From here on posts through the proxy fail.
  proxy_->WillDestroyCurrentMessageLoop();
  proxy_.reset();

  g_current_loop_slot.Set(nullptr);
  pump_.reset();
}

MessageLoop* MessageLoop::current() {
  return static_cast<MessageLoop*>(g_current_loop_slot.Get());
}

void MessageLoop::PostTask(const StdClosure& task) {
  AddToIncomingQueue(PendingTask(task, TimeTicks(), true));
}

void MessageLoop::PostDelayedTask(const StdClosure& task, TimeDelta delay) {
  AddToIncomingQueue(PendingTask(task, TimeTicks::Now() + delay, true));
}

void MessageLoop::PostNonNestableTask(const StdClosure& task) {
  AddToIncomingQueue(PendingTask(task, TimeTicks(), false));
}

void MessageLoop::PostNonNestableDelayedTask(const StdClosure& task, TimeDelta delay) {
  AddToIncomingQueue(PendingTask(task, TimeTicks::Now() + delay, false));
}

void MessageLoop::AddToIncomingQueue(PendingTask&& task) {
  std::shared_ptr<MessagePump> pump;
  {
    ScopedLock lock(incoming_queue_lock_);
    bool was_empty = incoming_queue_.empty();
    incoming_queue_.push(std::move(task));
    // A non-empty queue means an earlier post has already asked for a wake-up.
    if (!was_empty)
      return;
    pump = pump_;
  }
  // Woken outside the lock through a local reference, so the pump stays
  // valid even while the loop is being torn down.
  pump->ScheduleWork();
}

void MessageLoop::Run() {
  RunState run_state;
  run_state.run_depth = state_ ? state_->run_depth + 1 : 1;
  run_state.quit_when_idle = false;
  RunState* previous_state = state_;
  state_ = &run_state;
  pump_->Run(this);
  state_ = previous_state;
}

void MessageLoop::QuitWhenIdle() {
  if (state_)
    state_->quit_when_idle = true;
}

bool MessageLoop::DoWork() {
  if (!nestable_tasks_allowed_)
    return false;
  for (;;) {
    ReloadWorkQueue();
    if (work_queue_.empty())
      return false;
    while (!work_queue_.empty()) {
      PendingTask task = std::move(work_queue_.front());
      work_queue_.pop();
      if (!task.delayed_run_time.is_null()) {
        TimeTicks run_time = task.delayed_run_time;
        AddToDelayedWorkQueue(std::move(task));
        // A new earliest task: the pump must wake for it.
        if (delayed_work_queue_.top().delayed_run_time == run_time &&
            delayed_work_queue_.top().sequence_num == next_sequence_num_ - 1)
          pump_->ScheduleDelayedWork(run_time);
      } else if (DeferOrRunPendingTask(std::move(task))) {
        return true;
      }
    }
  }
}

bool MessageLoop::DoDelayedWork(TimeTicks* next_delayed_work_time) {
  if (!nestable_tasks_allowed_ || delayed_work_queue_.empty()) {
    recent_time_ = *next_delayed_work_time = TimeTicks();
    return false;
  }
  // The clock is read only when the cached time is behind the next run time,
  // so a backlog of due tasks runs without a clock read per task.
  TimeTicks next_run_time = delayed_work_queue_.top().delayed_run_time;
  if (next_run_time > recent_time_) {
    recent_time_ = TimeTicks::Now();
    if (next_run_time > recent_time_) {
      *next_delayed_work_time = next_run_time;
      return false;
    }
  }
  PendingTask task = std::move(const_cast<PendingTask&>(delayed_work_queue_.top()));
  delayed_work_queue_.pop();
  if (!delayed_work_queue_.empty())
    *next_delayed_work_time = delayed_work_queue_.top().delayed_run_time;
  return DeferOrRunPendingTask(std::move(task));
}

bool MessageLoop::DoIdleWork() {
  if (state_ && state_->run_depth == 1 && !deferred_non_nestable_work_queue_.empty()) {
    PendingTask task = std::move(deferred_non_nestable_work_queue_.front());
    deferred_non_nestable_work_queue_.pop();
    RunTask(task);
    return true;
  }
  if (state_ && state_->quit_when_idle)
    pump_->Quit();
  return false;
}

bool MessageLoop::DeferOrRunPendingTask(PendingTask&& task) {
  if (task.nestable || (state_ && state_->run_depth == 1)) {
    RunTask(task);
    return true;
  }
  // A non-nestable task inside a nested run waits for the outermost level.
  deferred_non_nestable_work_queue_.push(std::move(task));
  return false;
}

void MessageLoop::RunTask(const PendingTask& task) {
  // Tasks never nest: while this one runs (even inside a modal loop of the
  // operating system), DoWork and DoDelayedWork return at once.
  nestable_tasks_allowed_ = false;
  task_observers_.Notify([](TaskObserver* observer) { observer->PreProcessTask(); });
  task.Run();
  task_observers_.Notify([](TaskObserver* observer) { observer->PostProcessTask(); });
  nestable_tasks_allowed_ = true;
}

void MessageLoop::AddToDelayedWorkQueue(PendingTask&& task) {
  task.sequence_num = next_sequence_num_++;
  delayed_work_queue_.push(std::move(task));
}

void MessageLoop::ReloadWorkQueue() {
  // One lock per batch, and only once the work queue has been used up.
  if (!work_queue_.empty())
    return;
  ScopedLock lock(incoming_queue_lock_);
  if (!incoming_queue_.empty())
    incoming_queue_.swap(work_queue_);
}

bool MessageLoop::DeletePendingTasks() {
  while (!work_queue_.empty()) {
    PendingTask task = std::move(work_queue_.front());
    work_queue_.pop();
    if (!task.delayed_run_time.is_null())
      AddToDelayedWorkQueue(std::move(task));
  }
  while (!deferred_non_nestable_work_queue_.empty())
    deferred_non_nestable_work_queue_.pop();
  bool had_delayed_tasks = !delayed_work_queue_.empty();
  while (!delayed_work_queue_.empty())
    delayed_work_queue_.pop();
  return had_delayed_tasks;
}

UIMessageLoop::UIMessageLoop() : MessageLoop(kUIMessageLoop, std::make_shared<WinUIMessagePump>()) {}

IOMessageLoop::IOMessageLoop() : MessageLoop(kIOMessageLoop, std::make_shared<WinIOMessagePump>()) {}

}  // namespace vbase
