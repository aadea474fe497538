#include "app/modal_wnd/async_modal_runner.h"

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"

namespace {

const char kRunnerThreadName[] = "AsyncModalRunner";

}  // namespace

AsyncModalRunner::AsyncModalRunner(Delegate* delegate)
    : delegate_(delegate), started_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

AsyncModalRunner::~AsyncModalRunner() {
  CancelModalThenExit();
  // The window is deleted only once no thread uses it.
  Join();
  modal_window_.reset();
  if (started_event_)
    ::CloseHandle(started_event_);
}

bool AsyncModalRunner::DoModal(ModalWndBase* modal_window) {
  if (is_running_)
    return false;
  modal_window_.reset(modal_window);
  if (!Create())
    return false;
  is_running_ = ::WaitForSingleObject(started_event_, INFINITE) == WAIT_OBJECT_0;
  return is_running_;
}

void AsyncModalRunner::CancelModalThenExit() {
  if (!is_running_ || quit_sent_)
    return;
  quit_sent_ = true;
  ::PostThreadMessageW(thread_id(), WM_QUIT, 0, 0);
}

void AsyncModalRunner::Run() {
  SetThreadName(::GetCurrentThreadId(), kRunnerThreadName);
  // The thread's message queue exists before the starter goes on, so that a
  // WM_QUIT posted at once is not lost.
  MSG message;
  ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  ::SetEvent(started_event_);
  if (modal_window_)
    modal_window_->SyncShowModal();
  if (delegate_)
    delegate_->OnRunnerFinished(this);
}

AsyncModalRunnerManager* AsyncModalRunnerManager::GetInstance() {
  static AsyncModalRunnerManager instance;
  return &instance;
}

AsyncModalRunnerManager::~AsyncModalRunnerManager() { CancelAll(); }

bool AsyncModalRunnerManager::DoModal(ModalWndBase* modal_window) {
  if (!modal_window)
    return false;
  std::shared_ptr<AsyncModalRunner> runner = std::make_shared<AsyncModalRunner>(this);
  {
    vbase::ScopedLock lock(lock_);
    runners_.push_back(runner);
  }
  return runner->DoModal(modal_window);
}

void AsyncModalRunnerManager::CancelAll() {
  std::list<std::shared_ptr<AsyncModalRunner>> runners;
  {
    vbase::ScopedLock lock(lock_);
    runners.swap(runners_);
  }
  // Every window is told to end before the first join, so the threads end
  // in parallel.
  for (const auto& runner : runners)
    runner->CancelModalThenExit();
  for (const auto& runner : runners)
    runner->Join();
}

size_t AsyncModalRunnerManager::RunnerCount() {
  vbase::ScopedLock lock(lock_);
  return runners_.size();
}

void AsyncModalRunnerManager::OnRunnerFinished(AsyncModalRunner* runner) {
  vbase::ThreadManager::PostTask(
      kThreadUI, ToWeakCallback([this, runner]() { RemoveRunner(runner); }));
}

void AsyncModalRunnerManager::RemoveRunner(AsyncModalRunner* runner) {
  std::shared_ptr<AsyncModalRunner> removed;
  {
    vbase::ScopedLock lock(lock_);
    for (auto it = runners_.begin(); it != runners_.end(); ++it) {
      if (it->get() == runner) {
        removed = *it;
        runners_.erase(it);
        break;
      }
    }
  }
  // Destroyed outside the lock: the destructor joins the thread.
}
