/*
 * Runs a message loop on a thread and ties the two lifetimes together. Run creates the loop on the
 * thread itself, because a loop becomes current where it is constructed, and deletes it there
 * after Cleanup. StartWithLoop blocks on start_event_ until Init is done, while Stop posts a quit
 * task and joins. A thread-local record lets code on the thread find its FrameworkThread.
 */
#include "base/framework/framework_thread.h"

#include "base/framework/lazy_tls_slot.h"

namespace vbase {

namespace {

// The running framework thread's FrameworkThreadTlsData.
LazyTlsSlot g_framework_thread_slot;

}  // namespace

FrameworkThread::FrameworkThread(const char* name)
    : start_event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)), name_(name ? name : "") {}

FrameworkThread::~FrameworkThread() {
  Stop();
  ::CloseHandle(start_event_);
  factory_.reset();
}

DWORD FrameworkThread::GetTlsSlot() { return g_framework_thread_slot.index(); }

FrameworkThreadTlsData* FrameworkThread::GetTlsData() {
  return static_cast<FrameworkThreadTlsData*>(g_framework_thread_slot.Get());
}

FrameworkThread* FrameworkThread::current() {
  FrameworkThreadTlsData* tls = GetTlsData();
  return tls ? tls->self : nullptr;
}

bool FrameworkThread::Start() { return StartWithLoop(kDefaultMessageLoop); }

bool FrameworkThread::StartWithLoop(int loop_type) {
  // A loop that still exists means an earlier run has not finished.
  if (message_loop_)
    return false;
  loop_type_ = loop_type;
  if (!Create())
    return false;
  // Returns only after Init has run on the new thread.
  ::WaitForSingleObject(start_event_, INFINITE);
  running_ = true;
  return true;
}

void FrameworkThread::RunOnCurrentThreadWithLoop(int loop_type) {
  loop_type_ = loop_type;
  running_ = true;
  Run();
}

void FrameworkThread::Run() {
  FrameworkThreadTlsData* tls = GetTlsData();
  bool own_tls = false;
  // An existing record belongs to a framework thread already running here. It is kept, so
  // current() still names that outer one, and only the Run that created a record frees it.
  if (!tls) {
    tls = new FrameworkThreadTlsData;
    tls->self = this;
    tls->managed = 0;
    tls->managed_thread_id = -1;
    g_framework_thread_slot.Set(tls);
    own_tls = true;
  }
  set_thread_id(::GetCurrentThreadId());

  switch (loop_type_) {
    case kCustomMessageLoop:
      message_loop_ = factory_ ? factory_->CreateMessageLoop() : new MessageLoop;
      break;
    case kIOMessageLoop:
      message_loop_ = new IOMessageLoop;
      break;
    case kUIMessageLoop:
      message_loop_ = new UIMessageLoop;
      break;
    default:
      message_loop_ = new MessageLoop;
      break;
  }

  Init();
  ::SetEvent(start_event_);
  message_loop_->Run();
  Cleanup();

  delete message_loop_;
  // The factory serves one run; a later custom start without a new one gets a plain MessageLoop.
  if (loop_type_ == kCustomMessageLoop)
    factory_.reset();
  message_loop_ = nullptr;
  set_thread_id(0);

  if (own_tls) {
    g_framework_thread_slot.Set(nullptr);
    delete tls;
  }
}

void FrameworkThread::StopSoon() {
  if (stopping_ || !message_loop_)
    return;
  // Further requests are ignored until Stop clears this flag. The task is non-nestable so that it
  // runs at depth 1 and ends the outermost run, not a nested one.
  stopping_ = true;
  // A weak callback: it does nothing should the thread object be gone.
  message_loop_->PostNonNestableTask(ToWeakCallback([]() {
    MessageLoop* loop = MessageLoop::current();
    if (loop)
      loop->QuitWhenIdle();
  }));
}

void FrameworkThread::Stop() {
  if (!running_)
    return;
  StopSoon();
  // A thread run on the caller's own thread has no handle to wait for.
  JoinAndCloseHandle();
  running_ = false;
  stopping_ = false;
}

}  // namespace vbase
